#include "snippets/SnippetExpansion.h"

#include "platform/GlobalEventMonitor.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/Scheduler.h"
#include "snippets/Graphemes.h"

namespace sw {

struct SnippetExpansion::Run
{
    PasteboardContent earlier;
    qint64 ownChangeCount = -1;
    bool minimumPassed = false;
    bool read = false;
    bool restored = false;
    QMetaObject::Connection readConnection;
};

SnippetExpansion::SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard,
                                   KeystrokePoster *keystrokes, GlobalEventMonitor *monitor,
                                   QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_pasteboard(pasteboard)
    , m_keystrokes(keystrokes)
    , m_monitor(monitor)
{
}

void SnippetExpansion::expand(const Snippet &snippet)
{
    const qsizetype characters = graphemeCount(snippet.trigger);
    const QString content = snippet.content;
    // The erasing starts after the key that completed the trigger has been handled.
    m_scheduler.post(this, [this, characters, content] {
        erase(characters);
        auto run = std::make_shared<Run>();
        m_scheduler.after(PasteDelay, this, [this, run, content] { paste(run, content); });
    });
}

void SnippetExpansion::erase(qsizetype characters)
{
    if (!m_keystrokes)
        return;
    for (qsizetype i = 0; i < characters; ++i)
        m_keystrokes->postKey(CarbonKey::Delete);
}

void SnippetExpansion::paste(const std::shared_ptr<Run> &run, const QString &content)
{
    run->earlier = m_pasteboard.content();
    PasteboardContent written;
    written.setString(PasteboardType::String, content);
    written.setString(PasteboardType::Transient, QString());
    m_pasteboard.write(written);
    run->ownChangeCount = m_pasteboard.changeCount();
    notifyWrite();
    if (m_monitor) {
        run->readConnection =
            connect(m_monitor, &GlobalEventMonitor::clipboardRead, this, [this, run] {
                run->read = true;
                // Let the owner answer the request first.
                if (run->minimumPassed)
                    m_scheduler.post(this, [this, run] { restore(run); });
            });
    }
    if (m_callbacks.willSimulatePaste)
        m_callbacks.willSimulatePaste();
    if (m_keystrokes)
        m_keystrokes->postPaste();
    m_scheduler.after(MinRestoreDelay, this, [this, run] {
        run->minimumPassed = true;
        if (run->read || !m_monitor)
            restore(run);
    });
    m_scheduler.after(MaxRestoreDelay, this, [this, run] { restore(run); });
}

void SnippetExpansion::restore(const std::shared_ptr<Run> &run)
{
    if (run->restored)
        return;
    run->restored = true;
    disconnect(run->readConnection);
    // A copy made meanwhile is the user's: it is never overwritten.
    if (run->earlier.isEmpty() || m_pasteboard.changeCount() != run->ownChangeCount)
        return;
    m_pasteboard.write(run->earlier);
    notifyWrite();
}

void SnippetExpansion::notifyWrite()
{
    if (m_callbacks.didWritePasteboard)
        m_callbacks.didWritePasteboard();
}

} // namespace sw
