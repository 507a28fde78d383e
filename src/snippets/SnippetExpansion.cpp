#include "snippets/SnippetExpansion.h"

#include "platform/GlobalEventMonitor.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/PasswordFieldProbe.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "platform/Scheduler.h"
#include "snippets/Graphemes.h"

namespace sw {

struct SnippetExpansion::Run
{
    qsizetype characters = 0;
    QString content;
    bool holdingKeys = false;
    PasteboardContent earlier;
    qint64 ownChangeCount = -1;
    bool minimumPassed = false;
    bool read = false;
    bool restored = false;
    // A later expansion wrote over ours and puts the earlier content back itself.
    bool handedOver = false;
    QMetaObject::Connection readConnection;
};

SnippetExpansion::SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard,
                                   KeystrokePoster *keystrokes, GlobalEventMonitor *monitor,
                                   PasswordFieldProbe *passwordFields, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_pasteboard(pasteboard)
    , m_keystrokes(keystrokes)
    , m_monitor(monitor)
    , m_passwordFields(passwordFields)
{
}

bool SnippetExpansion::isHoldingKeys() const
{
    return m_keystrokes && m_keystrokes->isHoldingKeys();
}

void SnippetExpansion::expand(const Snippet &snippet, const GlobalKeyEvent &trigger)
{
    auto run = std::make_shared<Run>();
    run->characters = graphemeCount(snippet.trigger);
    run->content = snippet.content;
    // First of all, inside the trigger key's own turn: keys typed from now on land after the
    // content.
    run->holdingKeys = m_keystrokes && m_keystrokes->holdTypedKeys();
    // Erasing the trigger where nothing pastes would only lose what the user typed.
    if (m_keystrokes &&
        m_keystrokes->pasteKeysForFocusedWindow() == KeystrokePoster::PasteKeys::None) {
        releaseKeys(run);
        return;
    }
    const auto proceed = [this, run] {
        m_scheduler.post(this, [this, run] {
            if (!m_passwordFields) {
                start(run);
                return;
            }
            m_passwordFields->askFocusedField(this, [this, run](bool isPassword) {
                if (isPassword)
                    releaseKeys(run);
                else
                    start(run);
            });
        });
    };
    if (!m_monitor) {
        proceed();
        return;
    }
    // Keys typed between the trigger and the hold (a tool typing with no pause) went on to the
    // window: the Backspaces would erase them instead of the trigger, so the trigger stays.
    m_monitor->countKeysSince(trigger, this, [this, run, proceed](quint64 keysSince) {
        if (keysSince > 0)
            releaseKeys(run);
        else
            proceed();
    });
}

void SnippetExpansion::start(const std::shared_ptr<Run> &run)
{
    erase(run->characters);
    // An expansion whose own write is still on the clipboard: what it keeps is what the user had,
    // and this expansion puts that back instead (the clipboard now holds only a snippet).
    if (const std::shared_ptr<Run> previous = m_awaitingRestore.lock();
        previous && !previous->restored && m_pasteboard.changeCount() == previous->ownChangeCount) {
        previous->handedOver = true;
        run->earlier = previous->earlier;
        paste(run);
        return;
    }
    m_pasteboard.readEverything(this, [this, run](PasteboardContent earlier) {
        run->earlier = std::move(earlier);
        paste(run);
    });
}

void SnippetExpansion::erase(qsizetype characters)
{
    if (!m_keystrokes)
        return;
    for (qsizetype i = 0; i < characters; ++i)
        m_keystrokes->postKey(CarbonKey::Delete);
}

void SnippetExpansion::paste(const std::shared_ptr<Run> &run)
{
    PasteboardContent written;
    written.setString(PasteboardType::String, run->content);
    written.setString(PasteboardType::Transient, QString());
    m_pasteboard.write(written);
    run->ownChangeCount = m_pasteboard.changeCount();
    m_awaitingRestore = run;
    notifyWrite();
    if (m_monitor) {
        run->readConnection =
            connect(m_monitor, &GlobalEventMonitor::clipboardRead, this, [this, run] {
                // Let the owner answer the request first.
                m_scheduler.post(this, [this, run] { contentWasRead(run); });
            });
    }
    if (m_callbacks.willSimulatePaste)
        m_callbacks.willSimulatePaste();
    if (m_keystrokes)
        m_keystrokes->postPaste();
    m_scheduler.after(MinRestoreDelay, this, [this, run] {
        run->minimumPassed = true;
        if (run->read || !m_monitor) {
            releaseKeys(run);
            restore(run);
        }
    });
    m_scheduler.after(MaxRestoreDelay, this, [this, run] {
        releaseKeys(run);
        restore(run);
    });
}

void SnippetExpansion::contentWasRead(const std::shared_ptr<Run> &run)
{
    run->read = true;
    releaseKeys(run);
    if (run->minimumPassed)
        restore(run);
}

void SnippetExpansion::releaseKeys(const std::shared_ptr<Run> &run)
{
    if (!run->holdingKeys)
        return;
    run->holdingKeys = false;
    m_keystrokes->releaseHeldKeys();
}

void SnippetExpansion::restore(const std::shared_ptr<Run> &run)
{
    if (run->restored)
        return;
    run->restored = true;
    disconnect(run->readConnection);
    if (run->handedOver)
        return;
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
