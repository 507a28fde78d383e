#pragma once

#include "platform/GlobalKeyEvent.h"
#include "platform/PasswordFieldProbe.h"
#include "platform/PasteboardContent.h"
#include "snippets/Snippet.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sw {

class GlobalEventMonitor;
class KeystrokePoster;
class Pasteboard;
class Scheduler;

// Replaces a just-typed trigger by a snippet's content: erases the trigger with one Backspace per
// character, puts the content on the clipboard (marked transient), types the focused window's
// paste, then gives the clipboard back what it held before, every format of it.
//
// Nothing happens where no paste is known to work (the trigger stays as typed), in a field
// that says it is a password field, or in one whose kind is not told within FieldKindTimeout
// (the expansion waits for the answer, holding what the user types meanwhile). Keys typed after the
// trigger before they could be held reached the window already: plain characters are erased with
// the trigger and typed again after the content; any other key leaves the trigger as typed. What
// the user types from the trigger on is held back and typed after the content, once the target has
// read it; past MaxRestoreDelay without a read, once the target has handled the paste key without
// asking (it will not read), at the latest after MaxKeyHold: a key typed before a busy program has
// even asked for the content would land before it. The earlier content comes back only while our
// own write is still on the clipboard, once the target has read it (or after MaxRestoreDelay, when
// it never does), never before MinRestoreDelay: only the program the trigger was typed into counts,
// so another program reading the clipboard meanwhile never brings the earlier content (which may be
// a secret) back before the target has taken the snippet. Until the target has read it (or for
// TargetServedFor), the target's requests get the snippet, also after the restore. An expansion
// that starts while an earlier one's write is still the clipboard's content takes over what that
// one kept, so the user's content comes back however close together they are. Main thread only.
class SnippetExpansion : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds MinRestoreDelay{200};
    static constexpr std::chrono::milliseconds MaxRestoreDelay{5000};
    // Held keys are typed at the latest this long after the paste, before the keyboard hold's
    // own end (8 s).
    static constexpr std::chrono::milliseconds MaxKeyHold{7000};
    // Until the target has read the snippet, its requests get the snippet, even once the
    // earlier content is back (a busy program asks late), for at most this long.
    static constexpr std::chrono::milliseconds TargetServedFor{60000};
    // How long a field may take to tell whether it is a password field.
    static constexpr std::chrono::milliseconds FieldKindTimeout{2000};

    struct Callbacks
    {
        // After each clipboard write (the content, the restore).
        std::function<void()> didWritePasteboard;
        // Right before the paste is posted.
        std::function<void()> willSimulatePaste;
    };

    // `monitor` may be null: the earlier content then comes back after MinRestoreDelay.
    // `passwordFields` may be null: every field counts as an ordinary one.
    SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard, KeystrokePoster *keystrokes,
                     GlobalEventMonitor *monitor, PasswordFieldProbe *passwordFields,
                     QObject *parent = nullptr);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // `trigger` is the key that completed the snippet's trigger.
    void expand(const Snippet &snippet, const GlobalKeyEvent &trigger);
    // While true, what the user types is held back and comes again afterwards.
    bool isHoldingKeys() const;

private:
    struct Run;
    using FieldKind = PasswordFieldProbe::FieldKind;
    void countKeysThenStart(const std::shared_ptr<Run> &run, const GlobalKeyEvent &trigger,
                            const std::shared_ptr<QList<GlobalKeyEvent>> &later,
                            const QMetaObject::Connection &watching);
    void start(const std::shared_ptr<Run> &run);
    void erase(qsizetype characters);
    void paste(const std::shared_ptr<Run> &run);
    void contentWasRead(const std::shared_ptr<Run> &run);
    void releaseKeys(const std::shared_ptr<Run> &run);
    void restore(const std::shared_ptr<Run> &run);
    void serveTarget(const std::shared_ptr<Run> &run, const PasteboardContent &written);
    void stopServing(const std::shared_ptr<Run> &run);
    void notifyWrite();
    // The `count` keys after the key numbered `after`, when each typed one plain character.
    static std::optional<QList<GlobalKeyEvent>> retypableKeys(const QList<GlobalKeyEvent> &seen,
                                                              quint64 after, quint64 count);

    Scheduler &m_scheduler;
    Pasteboard &m_pasteboard;
    KeystrokePoster *m_keystrokes;
    GlobalEventMonitor *m_monitor;
    PasswordFieldProbe *m_passwordFields;
    Callbacks m_callbacks;
    // The latest expansion that wrote the clipboard, until it has put the earlier content back.
    std::weak_ptr<Run> m_awaitingRestore;
    // The expansion whose target's requests get its snippet.
    std::weak_ptr<Run> m_servingTarget;
};

} // namespace sw
