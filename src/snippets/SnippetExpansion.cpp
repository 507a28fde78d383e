#include "snippets/SnippetExpansion.h"

#include "platform/GlobalEventMonitor.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/Log.h"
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
    // The program the trigger was typed into (0: unknown, any reader counts).
    quint32 targetClient = 0;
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
    run->targetClient = trigger.targetClient;
    // First of all, inside the trigger key's own turn: keys typed from now on land after the
    // content.
    run->holdingKeys = m_keystrokes && m_keystrokes->holdTypedKeys();
    // Erasing the trigger where nothing pastes would only lose what the user typed.
    if (m_keystrokes &&
        m_keystrokes->pasteKeysForFocusedWindow() == KeystrokePoster::PasteKeys::None) {
        releaseKeys(run);
        return;
    }
    // Keys typed after the trigger, for the count below.
    auto later = std::make_shared<QList<GlobalKeyEvent>>();
    QMetaObject::Connection watching;
    if (m_monitor)
        watching = connect(m_monitor, &GlobalEventMonitor::keyDown, this,
                           [later](const GlobalKeyEvent &e) { later->append(e); });
    const auto ordinaryField = [this, run, later, watching, trigger] {
        if (!m_monitor) {
            start(run);
            return;
        }
        countKeysThenStart(run, trigger, later, watching);
    };
    m_scheduler.post(this, [this, run, ordinaryField, watching] {
        if (!m_passwordFields) {
            ordinaryField();
            return;
        }
        // A field whose kind is not known yet gets no snippet: wait for the answer, up to a
        // bound.
        auto decided = std::make_shared<bool>(false);
        const TaskHandle deadline =
            m_scheduler.after(FieldKindTimeout, this, [this, run, decided, watching] {
                if (std::exchange(*decided, true))
                    return;
                disconnect(watching);
                logLine(QStringLiteral("[SnippetExpansion] The field did not say in time whether "
                                       "it is a password field; the trigger stays as typed"));
                releaseKeys(run);
            });
        m_passwordFields->askFocusedField(
            this, [this, run, decided, deadline, ordinaryField, watching](FieldKind kind) {
                if (std::exchange(*decided, true))
                    return;
                TaskHandle(deadline).cancel();
                if (kind == FieldKind::Ordinary) {
                    ordinaryField();
                    return;
                }
                disconnect(watching);
                if (kind == FieldKind::Unknown)
                    logLine(QStringLiteral("[SnippetExpansion] The field could not tell whether "
                                           "it is a password field; the trigger stays as typed"));
                releaseKeys(run);
            });
    });
}

void SnippetExpansion::countKeysThenStart(const std::shared_ptr<Run> &run,
                                          const GlobalKeyEvent &trigger,
                                          const std::shared_ptr<QList<GlobalKeyEvent>> &later,
                                          const QMetaObject::Connection &watching)
{
    // Keys typed between the trigger and the hold (a busy moment, a tool typing with no pause),
    // or, without a hold, until now, went on to the window. Plain characters are erased with the
    // trigger and typed again after the content; anything else (a Backspace, a chord, a key
    // typing nothing) leaves the trigger as typed.
    m_monitor->countKeysSince(trigger, this,
                              [this, run, later, watching, trigger](quint64 keysSince) {
                                  disconnect(watching);
                                  if (keysSince == 0) {
                                      start(run);
                                      return;
                                  }
                                  const std::optional<QList<GlobalKeyEvent>> typed =
                                      retypableKeys(*later, trigger.sequence, keysSince);
                                  if (!typed || !run->holdingKeys) {
                                      releaseKeys(run);
                                      return;
                                  }
                                  run->characters += typed->size();
                                  m_keystrokes->retypeFirst(*typed);
                                  start(run);
                              });
}

std::optional<QList<GlobalKeyEvent>>
SnippetExpansion::retypableKeys(const QList<GlobalKeyEvent> &seen, quint64 after, quint64 count)
{
    constexpr quint64 MaxRetyped = 8;
    if (count > MaxRetyped)
        return std::nullopt;
    QList<GlobalKeyEvent> keys;
    quint64 last = after;
    for (const GlobalKeyEvent &key : seen) {
        // Modifier keys carry the number of the key before them.
        if (key.sequence <= last || key.sequence > after + count)
            continue;
        last = key.sequence;
        const bool plain = !key.hasModifier(Qt::ControlModifier) &&
                           !key.hasModifier(Qt::AltModifier) && !key.hasModifier(Qt::MetaModifier);
        if (!plain || key.nativeKeyCode == 0 || graphemeCount(key.text) != 1 ||
            !key.text.at(0).isPrint())
            return std::nullopt;
        keys.append(key);
    }
    if (quint64(keys.size()) != count)
        return std::nullopt;
    return keys;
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
    serveTarget(run, written);
    if (m_monitor) {
        run->readConnection = connect(
            m_monitor, &GlobalEventMonitor::clipboardRead, this,
            [this, run](const ClipboardRequest &read) {
                // Another program's read (a clipboard tool, a remote-desktop bridge)
                // says nothing about the target.
                if (run->targetClient != 0 && read.client != 0 && read.client != run->targetClient)
                    return;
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
        restore(run);
        if (run->read || !run->holdingKeys)
            return;
        // A target that has not read may not have got to the paste key yet (a busy program, one
        // at nice 19): what the user typed after the trigger waits until it has handled that
        // key, and a moment more for its read to reach us (it asks while handling the key), or
        // until MaxKeyHold. One that cannot be asked gets the keys now.
        m_keystrokes->whenPasteHandled(this, [this, run](bool handled) {
            if (!handled)
                releaseKeys(run);
            else
                m_scheduler.after(MinRestoreDelay, this, [this, run] { releaseKeys(run); });
        });
    });
    m_scheduler.after(MaxKeyHold, this, [this, run] { releaseKeys(run); });
}

void SnippetExpansion::serveTarget(const std::shared_ptr<Run> &run,
                                   const PasteboardContent &written)
{
    if (run->targetClient == 0)
        return;
    m_servingTarget = run;
    m_pasteboard.setRequestServer(
        this, [run, written](const ClipboardRequest &request) -> std::optional<PasteboardContent> {
            if (run->read || request.client != run->targetClient)
                return std::nullopt;
            return written;
        });
    m_scheduler.after(TargetServedFor, this, [this, run] { stopServing(run); });
}

void SnippetExpansion::stopServing(const std::shared_ptr<Run> &run)
{
    if (m_servingTarget.lock() != run)
        return;
    m_servingTarget.reset();
    m_pasteboard.setRequestServer(this, {});
    if (run->restored)
        disconnect(run->readConnection);
}

void SnippetExpansion::contentWasRead(const std::shared_ptr<Run> &run)
{
    run->read = true;
    stopServing(run);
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
    // A target that has not read yet is still watched: its late read ends the serving.
    if (m_servingTarget.lock() != run)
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
