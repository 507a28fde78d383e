#pragma once

#include "platform/GlobalKeyEvent.h"
#include "platform/PasswordFieldProbe.h"
#include "platform/PasteboardContent.h"
#include "platform/Scheduler.h"
#include "snippets/Snippet.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace sw {

class Clock;
class GlobalEventMonitor;
class KeystrokePoster;
class Pasteboard;
struct ClipboardRequest;

// Replaces a just-typed trigger by a snippet's content: erases the trigger with one Backspace per
// character, puts the content on the clipboard (marked transient), types the focused window's
// paste, then gives the clipboard back what it held before, every format of it.
//
// One expansion runs at a time, as one explicit state (State below); every event that moves it is
// a method here, and every timer belongs to the states it serves: entering any other state
// cancels it. What the user types from the trigger on waits in the keystroke poster's one ordered
// queue (the hold) and is typed after the content.
//
// Nothing happens where no paste is known to work (the trigger stays as typed), in a field that
// says it is a password field, in one whose kind is not told within FieldKindTimeout, or when
// the focus moves before the trigger is erased. Keys typed after the trigger before they could be
// held reached the window already: plain characters are erased with the trigger and typed again
// after the content; any other key leaves the trigger as typed. Held keys are typed once the
// target has read the content; past MaxRestoreDelay without a read, once the target has handled
// the paste key without asking (it will not read), or after its read where it has asked; at the
// latest after MaxKeyHold, or MaxBusyKeyHold for a target whose program is still running on its
// way to the paste. The earlier
// content comes back only while our own write is still on the clipboard, once the target has
// read it (or after MaxRestoreDelay, when it never does), never before MinRestoreDelay; it only
// goes back to the clipboard, never to our paste: until the target has read, requests stamped for
// our paste get the snippet however late they come, the user's own later pastes the earlier
// content. Only the program the trigger was typed into counts. A trigger that
// completes while the previous expansion waits to put the earlier content back takes that
// content over. A timer that fires far too late means the program was stopped meanwhile: the
// waits start again, so that what the target did meanwhile is heard first. Main thread only.
class SnippetExpansion : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds MinRestoreDelay{200};
    static constexpr std::chrono::milliseconds MaxRestoreDelay{5000};
    // Held keys are typed at the latest this long after the paste, unless the target's program
    // is still given processor time: then they wait on, looked at again every BusyCheck, up to
    // MaxBusyKeyHold; all before the keyboard hold's own end (32 s).
    static constexpr std::chrono::milliseconds MaxKeyHold{7000};
    static constexpr std::chrono::milliseconds BusyCheck{1000};
    static constexpr std::chrono::milliseconds MaxBusyKeyHold{30000};
    // Until the target has read the snippet, its requests get the snippet, even once the
    // earlier content is back (a busy program asks late). Those whose time does not tie them to
    // our paste only for this long; past it they get the clipboard's content (with no key times
    // at all, the expansion ends).
    static constexpr std::chrono::milliseconds TargetServedFor{60000};
    // How long a field may take to tell whether it is a password field.
    static constexpr std::chrono::milliseconds FieldKindTimeout{2000};
    // A timer this late was held up by a stop of the whole program, not by load.
    static constexpr std::chrono::milliseconds StoppedAfter{3000};

    enum class State {
        Idle,
        // The trigger is seen and keys are held; the field tells whether it takes a snippet.
        CheckingField,
        // An ordinary field: the keys that beat the hold are counted.
        CountingKeys,
        // The trigger is erased; the clipboard's content is read whole to put back later.
        ReadingClipboard,
        // The snippet is written and the paste sent; the target has not read yet.
        Pasted,
        // The target read before MinRestoreDelay: held keys are typed; the earlier content waits.
        Settling,
        // MinRestoreDelay passed without a read.
        WaitingForRead,
        // MaxRestoreDelay passed without a read: the earlier content is back, the keys still held
        // while the target's window is asked whether it has handled the paste key.
        WaitingForPing,
        // It has: a moment more for its read to reach us, or, once it has asked, until it has
        // read.
        PingAnswered,
        // Keys typed and the earlier content back, but the target has not read: its requests
        // still get the snippet.
        ServingLate,
    };
    Q_ENUM(State)

    struct Callbacks
    {
        // Right before the paste is posted.
        std::function<void()> willSimulatePaste;
    };

    // `monitor` may be null: the earlier content then comes back after MinRestoreDelay.
    // `passwordFields` may be null: every field counts as an ordinary one. `clock` may be null:
    // a stop of the program is then not told from a long wait.
    SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard, KeystrokePoster *keystrokes,
                     GlobalEventMonitor *monitor, PasswordFieldProbe *passwordFields,
                     const Clock *clock = nullptr, QObject *parent = nullptr);
    ~SnippetExpansion() override;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // A trigger was typed; `trigger` is the key that completed it.
    void expand(const Snippet &snippet, const GlobalKeyEvent &trigger);
    // While true, what the user types is held back and comes again afterwards.
    bool isHoldingKeys() const;
    State state() const { return m_state; }

private:
    using FieldKind = PasswordFieldProbe::FieldKind;
    enum class Timer { FieldKind, Minimum, LongestWait, KeyHold, PingGrace, Serving };
    struct ArmedTimer
    {
        Timer timer;
        std::chrono::milliseconds duration;
        QList<State> states;
        TaskHandle handle;
        QDateTime due;
    };

    // The events.
    void fieldKindTold(FieldKind kind);
    void keysCounted(quint64 keysSince);
    void earlierContentRead(PasteboardContent earlier);
    void clipboardRead(const ClipboardRequest &read);
    void pingAnswered(bool handled);
    // The states that the key hold's timer serves.
    static QList<State> keyHoldStates();
    void timerFired(Timer timer);
    void focusMoved();
    void keyTyped(const GlobalKeyEvent &key);

    // Whose a clipboard request is, by the time it carries: our paste's (stamped from the
    // trigger on, before the user's own next paste key), the user's own later paste, either
    // (the target's first, stamped after the user's paste key), or not to be told (no time).
    enum class Requester { OurPaste, UsersOwn, Either, Unknown };
    Requester whose(const ClipboardRequest &request) const;
    std::optional<PasteboardContent> serve(const ClipboardRequest &request,
                                           const PasteboardContent &written);
    void clipboardChanged();

    void enter(State state);
    void arm(Timer timer, std::chrono::milliseconds duration, QList<State> states);
    void resumedAfterStop();
    void startErasing();
    void paste();
    // Leaves the trigger as typed.
    void abandon();
    void releaseKeys();
    // The target has read (or never will): keys typed, the earlier content back, and the
    // expansion ends, or goes on serving our paste's requests where the read may not have been
    // the target's.
    void endWait(bool targetRead);
    void restore();
    void stopServing();
    void finish();
    bool stillOurWrite() const;
    // The `count` keys after the key numbered `after`, when each typed one plain character.
    static std::optional<QList<GlobalKeyEvent>> retypableKeys(const QList<GlobalKeyEvent> &seen,
                                                              quint64 after, quint64 count);

    Scheduler &m_scheduler;
    Pasteboard &m_pasteboard;
    KeystrokePoster *m_keystrokes;
    GlobalEventMonitor *m_monitor;
    PasswordFieldProbe *m_passwordFields;
    const Clock *m_clock;
    Callbacks m_callbacks;

    State m_state = State::Idle;
    // Each expansion's number: an answer meant for an earlier one is dropped.
    quint64 m_generation = 0;
    QList<ArmedTimer> m_timers;
    QList<QMetaObject::Connection> m_watching;

    // The expansion under way.
    GlobalKeyEvent m_trigger;
    qsizetype m_characters = 0;
    QString m_content;
    bool m_holdingKeys = false;
    // Keys seen after the trigger, for the count of those that beat the hold.
    QList<GlobalKeyEvent> m_keysAfterTrigger;
    PasteboardContent m_earlier;
    // Taken over from the expansion before, whose snippet is still the clipboard's content.
    std::optional<PasteboardContent> m_inherited;
    qint64 m_inheritedChangeCount = -1;
    qint64 m_ownChangeCount = -1;
    bool m_restored = false;
    // The change count of the earlier content's return (-1: not written back).
    qint64 m_restoreChangeCount = -1;
    // The time of the user's first paste key after the earlier content came back, into the
    // target's program (any, where that is unknown): requests from then on are the user's own.
    std::optional<quint32> m_userPasteTime;
    // The times of the requests answered with the snippet once the earlier content was back.
    QList<quint32> m_servedTimes;
    // Requests that carry no time may still be the target's (TargetServedFor).
    bool m_servingUntimed = true;
    // The target asked for the snippet (it may not have taken it yet).
    bool m_targetAsked = false;
    // A read by the target itself moved the expansion to Settling (not merely some program's,
    // where the target's program is unknown).
    bool m_settledOnTargetsRead = false;
    // How long after the paste the key hold's timer ends now.
    std::chrono::milliseconds m_keysHeldFor{};
};

} // namespace sw
