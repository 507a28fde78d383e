/*
 * Finds the browser's name and shares it through one process-wide cache. ask() queues the caller;
 * the first in the queue starts the worker, whose result comes back to the main thread, is turned
 * into a name by entryForFile() and nameFor(), and is stored before the queue is answered. The
 * cache has no lock, so the worker function must not touch it.
 */
#include "preview/DefaultBrowser.h"

#include "platform/DesktopEntryIndex.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <utility>
#include <vector>

namespace sw {

namespace {

// The pointer turns null when the asker is destroyed, and its answer is then skipped. A null
// context counts as gone too.
struct Waiting
{
    QPointer<const QObject> context;
    std::function<void(const QString &)> answer;
};

struct Cache
{
    DefaultBrowser::Lookup lookup;
    std::optional<QString> name;
    // Those who asked while the lookup runs; the lookup is under way while this is not empty.
    std::vector<Waiting> waiting;
    // Moves with each setLookup(), so that a lookup started before does not answer.
    quint64 generation = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

QString cleaned(QString name)
{
    name.remove(QStringLiteral(" Helper"));
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

} // namespace

std::optional<QString> DefaultBrowser::knownName()
{
    return cache().name;
}

void DefaultBrowser::ask(Scheduler &scheduler, const QObject *context,
                         std::function<void(const QString &)> answer)
{
    Cache &c = cache();
    if (c.name) {
        answer(*c.name);
        return;
    }
    c.waiting.push_back({context, std::move(answer)});
    // More than one entry means that an earlier caller has already started the lookup.
    if (c.waiting.size() > 1)
        return;
    // Read here because the worker may not read the cache. With a replaced lookup the worker does
    // nothing and the lookup runs in the answer below.
    const bool system = !c.lookup;
    // The answer outlives whoever asked first: the cache is filled for the next one.
    scheduler.background([system] { return system ? defaultBrowserFile() : QString(); },
                         QCoreApplication::instance(),
                         [generation = c.generation](const QString &file) {
                             Cache &c = cache();
                             if (generation != c.generation)
                                 return;
                             c.name = nameFor(c.lookup ? c.lookup() : entryForFile(file));
                             // The queue is emptied and the name stored before the answers run, so
                             // one that calls ask() again is served at once and does not change
                             // the list being walked.
                             for (Waiting &waiting : std::exchange(c.waiting, {})) {
                                 if (waiting.context)
                                     waiting.answer(*c.name);
                             }
                         });
}

void DefaultBrowser::setLookup(Lookup lookup)
{
    Cache &c = cache();
    c.lookup = std::move(lookup);
    c.name.reset();
    // Callers still waiting are dropped without an answer.
    c.waiting.clear();
    ++c.generation;
}

QString DefaultBrowser::nameFor(const std::optional<Entry> &entry)
{
    if (!entry || (entry->id.isEmpty() && entry->name.isEmpty()))
        return QStringLiteral("Browser");
    static const QHash<QString, QString> known{
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Edge")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave")},
        {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi")},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")},
        {QStringLiteral("com.arc.browser"), QStringLiteral("Arc")},
    };
    // An exact id wins over the entry's Name: "org.mozilla.firefox" gives "Firefox" whatever the
    // Name says.
    if (const auto hit = known.constFind(entry->id); hit != known.constEnd())
        return *hit;
    if (!entry->name.isEmpty())
        return cleaned(entry->name);
    return cleaned(entry->id);
}

QString DefaultBrowser::nameFromFile(const QString &fileName)
{
    // A dot in first place is not taken for an extension: "firefox.desktop" gives "Firefox", but
    // ".foo" stays whole.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return cleaned(dot > 0 ? fileName.left(dot) : fileName);
}

QString DefaultBrowser::defaultBrowserFile()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // Blocks for up to 2 seconds, and half a second more after a kill, so it belongs on a worker.
    // A tool that fails to start also ends here.
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(500);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<DefaultBrowser::Entry> DefaultBrowser::entryForFile(const QString &file)
{
    if (file.isEmpty())
        return std::nullopt;
    Entry entry;
    // 8 is the length of ".desktop". If the index has no name for the id, the file name serves
    // instead.
    entry.id = file.endsWith(QStringLiteral(".desktop")) ? file.chopped(8) : file;
    if (const auto desktop = DesktopEntryIndex().findById(entry.id))
        entry.name = desktop->name;
    if (entry.name.isEmpty())
        entry.name = nameFromFile(file);
    return entry;
}

} // namespace sw
