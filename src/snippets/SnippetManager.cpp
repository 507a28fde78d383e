/*
 * Keeps the snippet list, its stored form and the key watch in step. Editing methods change a copy
 * of the list and hand it to setSnippets, which refreshes the typed buffer, starts or stops the
 * watch and emits snippetsChanged; saving is a separate call that follows. While the watch runs,
 * keys go through handleKeyEvent to the typed buffer, and a snippet it returns goes to the
 * expansion.
 */
#include "snippets/SnippetManager.h"

#include "platform/UserDefaults.h"
#include "snippets/Graphemes.h"
#include "snippets/SnippetExpansion.h"

namespace sw {

SnippetManager::SnippetManager(const SnippetServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_expansion(new SnippetExpansion(services.scheduler, services.pasteboard, services.keystrokes,
                                       services.monitor, services.passwordFields, services.clock,
                                       this))
{
    // The member is looked up when the paste happens, so it may be assigned after construction;
    // while it is empty, nothing is called.
    m_expansion->setCallbacks({[this] {
        if (willSimulatePaste)
            willSimulatePaste();
    }});
    loadSnippets();
    applyMonitoringRule();
}

SnippetManager::~SnippetManager()
{
    stopMonitoring();
}

void SnippetManager::setSnippets(QList<Snippet> snippets)
{
    m_snippets = std::move(snippets);
    m_buffer.setSnippets(m_snippets);
    applyMonitoringRule();
    // Emitted last, so a slot that reads the list, the enabled count or isMonitoring() sees the
    // new state.
    Q_EMIT snippetsChanged();
}

void SnippetManager::loadSnippets()
{
    const QVariant stored = m_services.defaults.value(StorageKey);
    std::optional<QList<Snippet>> decoded;
    if (const std::optional<QByteArray> bytes = m_services.defaults.dataForKey(StorageKey))
        decoded = decodeSnippets(*bytes);
    // A missing key simply means no snippets; a value that is there but is not bytes, or does not
    // decode, is remembered for saveSnippets.
    if (!decoded && stored.isValid())
        m_unreadable = stored;
    setSnippets(decoded.value_or(QList<Snippet>()));
}

void SnippetManager::saveSnippets()
{
    // The copy is written before StorageKey is overwritten, and forgotten then, so a later save
    // does not write it again.
    if (m_unreadable) {
        m_services.defaults.setValue(CorruptKey, *m_unreadable);
        m_unreadable.reset();
    }
    m_services.defaults.setValue(StorageKey, encodeSnippets(m_snippets));
}

void SnippetManager::updateSnippet(const Snippet &snippet)
{
    QList<Snippet> list = m_snippets;
    for (Snippet &existing : list) {
        if (existing.id == snippet.id) {
            existing = snippet;
            // The list is moved from here, so the loop must not go on: hence the return below. An
            // unknown id changes, saves and signals nothing.
            setSnippets(std::move(list));
            saveSnippets();
            return;
        }
    }
}

// Unlike removeSnippet, this reports the id through onSnippetsDeleted, and it saves and reports
// even when no snippet had that id.
void SnippetManager::deleteSnippet(const QUuid &id)
{
    QList<Snippet> list = m_snippets;
    list.removeIf([&id](const Snippet &s) { return s.id == id; });
    setSnippets(std::move(list));
    saveSnippets();
    if (onSnippetsDeleted)
        onSnippetsDeleted({id});
}

void SnippetManager::upsertRemoteSnippet(const Snippet &snippet)
{
    QList<Snippet> list = m_snippets;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&snippet](const Snippet &s) { return s.id == snippet.id; });
    if (it != list.end())
        *it = snippet;
    else
        list.append(snippet);
    setSnippets(std::move(list));
    saveSnippets();
}

void SnippetManager::removeSnippet(const QUuid &id)
{
    QList<Snippet> list = m_snippets;
    if (list.removeIf([&id](const Snippet &s) { return s.id == id; }) == 0)
        return;
    setSnippets(std::move(list));
    saveSnippets();
}

void SnippetManager::toggleSnippet(const QUuid &id)
{
    QList<Snippet> list = m_snippets;
    for (Snippet &snippet : list) {
        if (snippet.id == id) {
            snippet.isEnabled = !snippet.isEnabled;
            setSnippets(std::move(list));
            saveSnippets();
            return;
        }
    }
}

int SnippetManager::mergeImportedSnippets(const QList<Snippet> &imported)
{
    int added = 0;
    for (const Snippet &snippet : imported) {
        const bool known = std::any_of(m_snippets.cbegin(), m_snippets.cend(),
                                       [&snippet](const Snippet &s) { return s.id == snippet.id; });
        // Checked against m_snippets as it grows, so imported snippets are also compared with each
        // other: of ";;a" and then ";;ab", only the first is added.
        if (known || isTriggerTaken(snippet.trigger) || clashingTrigger(snippet.trigger))
            continue;
        QList<Snippet> list = m_snippets;
        list.append(snippet);
        setSnippets(std::move(list));
        ++added;
    }
    if (added > 0)
        saveSnippets();
    return added;
}

bool SnippetManager::isTriggerTaken(const QString &trigger, std::optional<QUuid> excluding) const
{
    const QString wanted = comparableText(trigger);
    return std::any_of(m_snippets.cbegin(), m_snippets.cend(), [&](const Snippet &s) {
        // With no id to exclude, the comparison with an empty optional is always unequal, so every
        // snippet is looked at.
        return s.id != excluding && comparableText(s.trigger) == wanted;
    });
}

std::optional<QString> SnippetManager::clashingTrigger(const QString &trigger,
                                                       std::optional<QUuid> excluding) const
{
    // An empty trigger is a prefix of every other one and would clash with them all.
    if (trigger.isEmpty())
        return std::nullopt;
    const QString wanted = comparableText(trigger);
    for (const Snippet &snippet : m_snippets) {
        if (snippet.id == excluding || snippet.trigger.isEmpty())
            continue;
        // Equal triggers are left to isTriggerTaken, so callers need both checks.
        if (comparableText(snippet.trigger) == wanted)
            continue;
        if (startsWithCharacters(snippet.trigger, trigger) ||
            startsWithCharacters(trigger, snippet.trigger))
            return snippet.trigger;
    }
    return std::nullopt;
}

int SnippetManager::enabledSnippetCount() const
{
    return int(std::count_if(m_snippets.cbegin(), m_snippets.cend(),
                             [](const Snippet &s) { return s.isEnabled; }));
}

SnippetExpansion::State SnippetManager::expansionState() const
{
    return m_expansion->state();
}

void SnippetManager::handleKeyEvent(const GlobalKeyEvent &event)
{
    // Keys held back during an expansion are typed again afterwards and counted then.
    if (m_expansion->isHoldingKeys())
        return;
    if (const std::optional<Snippet> chosen = m_buffer.handleKey(event))
        m_expansion->expand(*chosen, event);
}

void SnippetManager::applyMonitoringRule()
{
    if (enabledSnippetCount() > 0) {
        startMonitoring();
    } else {
        stopMonitoring();
        // Keys go unseen from here on; without this, text typed before the stop could join text
        // typed after the next start into a trigger.
        m_buffer.clear();
    }
}

void SnippetManager::startMonitoring()
{
    // setSnippets comes here on every list change, so a running watch must not be connected twice.
    if (m_watch.isActive() || !m_services.monitor)
        return;
    GlobalEventMonitor *monitor = m_services.monitor;
    m_watch = monitor->watch();
    m_monitorConnections = {
        connect(monitor, &GlobalEventMonitor::keyDown, this, &SnippetManager::handleKeyEvent),
        connect(monitor, &GlobalEventMonitor::mouseDown, this, [this] { m_buffer.clear(); }),
        connect(monitor, &GlobalEventMonitor::otherApplicationActivated, this,
                [this] { m_buffer.clear(); }),
    };
}

void SnippetManager::stopMonitoring()
{
    // The monitor lives on, so connections left in place would add to those of the next start and
    // each key would be handled twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_monitorConnections))
        disconnect(connection);
    m_monitorConnections.clear();
    m_watch.reset();
}

} // namespace sw
