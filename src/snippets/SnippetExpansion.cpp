#include "snippets/SnippetExpansion.h"

#include "platform/Clock.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/Log.h"
#include "platform/PasswordFieldProbe.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardTypes.h"
#include "snippets/Graphemes.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace sw {

// Each state entered and each release of held keys, with the milliseconds since the trigger:
// enough to tell from a log which wait ended an expansion on a loaded machine.
Q_LOGGING_CATEGORY(lcExpansion, "stashwell.snippets.expansion", QtWarningMsg)

namespace {

// Monotonic milliseconds since the trigger was taken, for the trace only.
QElapsedTimer &sinceTrigger()
{
    static QElapsedTimer timer;
    return timer;
}

const char *stateName(SnippetExpansion::State state)
{
    using State = SnippetExpansion::State;
    switch (state) {
    case State::Idle:
        return "Idle";
    case State::CheckingField:
        return "CheckingField";
    case State::CountingKeys:
        return "CountingKeys";
    case State::ReadingClipboard:
        return "ReadingClipboard";
    case State::Pasted:
        return "Pasted";
    case State::Settling:
        return "Settling";
    case State::WaitingForRead:
        return "WaitingForRead";
    case State::WaitingForPing:
        return "WaitingForPing";
    case State::PingAnswered:
        return "PingAnswered";
    case State::ServingLate:
        return "ServingLate";
    }
    return "?";
}

// The states in which the target's requests get the snippet: it has not read it yet.
bool servesTarget(SnippetExpansion::State state)
{
    using State = SnippetExpansion::State;
    return state == State::Pasted || state == State::WaitingForRead ||
           state == State::WaitingForPing || state == State::PingAnswered ||
           state == State::ServingLate;
}

// The Carbon position of Insert (Help on a Mac keyboard).
constexpr quint32 InsertKey = 114;

bool isPasteKey(const GlobalKeyEvent &key)
{
    const bool control = key.hasModifier(Qt::ControlModifier);
    return (control && key.keyCode == CarbonKey::V) ||
           (!control && key.hasModifier(Qt::ShiftModifier) && key.keyCode == InsertKey);
}

} // namespace

SnippetExpansion::SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard,
                                   KeystrokePoster *keystrokes, GlobalEventMonitor *monitor,
                                   PasswordFieldProbe *passwordFields, const Clock *clock,
                                   QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_pasteboard(pasteboard)
    , m_keystrokes(keystrokes)
    , m_monitor(monitor)
    , m_passwordFields(passwordFields)
    , m_clock(clock)
{
}

SnippetExpansion::~SnippetExpansion()
{
    // The pasteboard may outlive us: its server must not call into a destroyed object.
    m_pasteboard.setRequestServer(this, {});
}

bool SnippetExpansion::isHoldingKeys() const
{
    return m_keystrokes && m_keystrokes->isHoldingKeys();
}

void SnippetExpansion::expand(const Snippet &snippet, const GlobalKeyEvent &trigger)
{
    std::optional<PasteboardContent> inherited;
    qint64 inheritedChangeCount = -1;
    switch (m_state) {
    case State::Idle:
        break;
    case State::Settling:
        // The target took the previous snippet, which is still the clipboard's content: what
        // that expansion kept is what the user had, and this one puts it back instead.
        if (!m_restored && stillOurWrite()) {
            inherited = m_earlier;
            inheritedChangeCount = m_ownChangeCount;
        }
        finish();
        break;
    case State::ServingLate:
        finish();
        break;
    default:
        // Only without a hold can a trigger complete while the previous one is under way: the
        // previous one's erasing and paste would mix with this one's. It stays as typed.
        return;
    }
    const quint64 generation = ++m_generation;
    m_trigger = trigger;
    m_characters = graphemeCount(snippet.trigger);
    m_content = snippet.content;
    m_inherited = std::move(inherited);
    m_inheritedChangeCount = inheritedChangeCount;
    // First of all, inside the trigger key's own turn: keys typed from now on land after the
    // content.
    m_holdingKeys = m_keystrokes && m_keystrokes->holdTypedKeys();
    sinceTrigger().start();
    qCDebug(lcExpansion) << "trigger; keys held:" << m_holdingKeys;
    enter(State::CheckingField);
    // Erasing the trigger where nothing pastes would only lose what the user typed.
    if (m_keystrokes &&
        m_keystrokes->pasteKeysForFocusedWindow() == KeystrokePoster::PasteKeys::None) {
        abandon();
        return;
    }
    if (m_monitor) {
        m_watching = {
            connect(m_monitor, &GlobalEventMonitor::keyDown, this, &SnippetExpansion::keyTyped),
            connect(m_monitor, &GlobalEventMonitor::mouseDown, this, &SnippetExpansion::focusMoved),
            connect(m_monitor, &GlobalEventMonitor::otherApplicationActivated, this,
                    &SnippetExpansion::focusMoved),
        };
    }
    m_scheduler.post(this, [this, generation] {
        if (generation != m_generation || m_state != State::CheckingField)
            return;
        if (!m_passwordFields) {
            fieldKindTold(FieldKind::Ordinary);
            return;
        }
        // A field whose kind is not known yet gets no snippet: wait for the answer, up to a
        // bound.
        arm(Timer::FieldKind, FieldKindTimeout, {State::CheckingField});
        m_passwordFields->askFocusedField(this, [this, generation](FieldKind kind) {
            if (generation == m_generation && m_state == State::CheckingField)
                fieldKindTold(kind);
        });
    });
}

void SnippetExpansion::fieldKindTold(FieldKind kind)
{
    if (kind == FieldKind::Ordinary) {
        if (!m_monitor) {
            startErasing();
            return;
        }
        enter(State::CountingKeys);
        const quint64 generation = m_generation;
        m_monitor->countKeysSince(m_trigger, this, [this, generation](quint64 keysSince) {
            if (generation == m_generation && m_state == State::CountingKeys)
                keysCounted(keysSince);
        });
        return;
    }
    if (kind == FieldKind::Unknown)
        logLine(QStringLiteral("[SnippetExpansion] The field could not tell whether it is a "
                               "password field; the trigger stays as typed"));
    abandon();
}

void SnippetExpansion::keysCounted(quint64 keysSince)
{
    // Keys typed between the trigger and the hold (a busy moment, a tool typing with no pause),
    // or, without a hold, until now, went on to the window. Plain characters are erased with the
    // trigger and typed again after the content; anything else (a Backspace, a chord, a key
    // typing nothing) leaves the trigger as typed.
    if (keysSince > 0) {
        const std::optional<QList<GlobalKeyEvent>> typed =
            retypableKeys(m_keysAfterTrigger, m_trigger.sequence, keysSince);
        if (!typed || !m_holdingKeys) {
            abandon();
            return;
        }
        m_characters += typed->size();
        m_keystrokes->retypeFirst(*typed);
    }
    startErasing();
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

void SnippetExpansion::startErasing()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    if (m_keystrokes) {
        for (qsizetype i = 0; i < m_characters; ++i)
            m_keystrokes->postKey(CarbonKey::Delete);
    }
    enter(State::ReadingClipboard);
    if (m_inherited && m_pasteboard.changeCount() == m_inheritedChangeCount) {
        earlierContentRead(*std::exchange(m_inherited, std::nullopt));
        return;
    }
    m_inherited.reset();
    const quint64 generation = m_generation;
    m_pasteboard.readEverything(this, [this, generation](PasteboardContent earlier) {
        if (generation == m_generation && m_state == State::ReadingClipboard)
            earlierContentRead(std::move(earlier));
    });
}

void SnippetExpansion::earlierContentRead(PasteboardContent earlier)
{
    m_earlier = std::move(earlier);
    paste();
}

void SnippetExpansion::paste()
{
    PasteboardContent written;
    written.setString(PasteboardType::String, m_content);
    written.setString(PasteboardType::Transient, QString());
    m_pasteboard.write(written);
    m_ownChangeCount = m_pasteboard.changeCount();
    m_restored = false;
    const quint64 generation = m_generation;
    m_pasteboard.setRequestServer(this,
                                  [this, generation, written](const ClipboardRequest &request)
                                      -> std::optional<PasteboardContent> {
                                      if (generation != m_generation)
                                          return std::nullopt;
                                      return serve(request, written);
                                  });
    if (m_monitor) {
        m_watching.append(connect(m_monitor, &GlobalEventMonitor::clipboardRead, this,
                                  &SnippetExpansion::clipboardRead));
        m_watching.append(
            connect(m_monitor, &GlobalEventMonitor::keyDown, this, &SnippetExpansion::keyTyped));
    }
    m_watching.append(
        connect(&m_pasteboard, &Pasteboard::changed, this, &SnippetExpansion::clipboardChanged));
    enter(State::Pasted);
    arm(Timer::Minimum, MinRestoreDelay, {State::Pasted, State::Settling});
    arm(Timer::LongestWait, MaxRestoreDelay, {State::Pasted, State::WaitingForRead});
    m_keysHeldFor = MaxKeyHold;
    arm(Timer::KeyHold, MaxKeyHold, keyHoldStates());
    if (m_monitor)
        arm(Timer::Serving, TargetServedFor,
            {State::Pasted, State::WaitingForRead, State::WaitingForPing, State::PingAnswered,
             State::ServingLate});
    if (m_callbacks.willSimulatePaste)
        m_callbacks.willSimulatePaste();
    if (m_keystrokes)
        m_keystrokes->postPaste();
}

SnippetExpansion::Requester SnippetExpansion::whose(const ClipboardRequest &request) const
{
    // A toolkit stamps a paste's request with its key's time (or a later event's of the same
    // program), however late it asks.
    if (request.time == 0 || m_trigger.time == 0 || !isAtOrAfter(request.time, m_trigger.time))
        return Requester::Unknown;
    if (!m_userPasteTime || !isAtOrAfter(request.time, *m_userPasteTime))
        return Requester::OurPaste;
    // A program handles its keys in order: the target's first request may be our paste's,
    // stamped with the user's later key (Qt stamps with the newest event it has seen).
    return m_trigger.targetClient == 0 || m_targetAsked ? Requester::UsersOwn : Requester::Either;
}

std::optional<PasteboardContent> SnippetExpansion::serve(const ClipboardRequest &request,
                                                         const PasteboardContent &written)
{
    if (!servesTarget(m_state))
        return std::nullopt;
    const quint32 target = m_trigger.targetClient;
    // Another program's request gets the clipboard's content.
    if (target != 0 && request.client != target)
        return std::nullopt;
    if (!m_restored) {
        // Our write is still the clipboard's content.
        if (target == 0)
            return std::nullopt;
        m_targetAsked = true;
        return written;
    }
    // The earlier content is back: it goes to the user's own pastes only, never to our paste.
    const Requester requester = whose(request);
    switch (requester) {
    case Requester::OurPaste:
    case Requester::Either:
        m_targetAsked = true;
        // Past TargetServedFor the target may have ignored our paste: nothing then, rather than
        // the earlier content to our paste or the snippet to the user's own.
        if (requester == Requester::Either && !m_servingUntimed)
            return PasteboardContent();
        if (!m_servedTimes.contains(request.time)) {
            // A few suffice: a paste makes a few requests, all with one time.
            if (m_servedTimes.size() >= 8)
                m_servedTimes.removeFirst();
            m_servedTimes.append(request.time);
        }
        return written;
    case Requester::UsersOwn:
        return std::nullopt;
    case Requester::Unknown:
        break;
    }
    if (!m_servingUntimed)
        return std::nullopt;
    if (target != 0) {
        m_targetAsked = true;
        return written;
    }
    // Any program's, maybe the field our paste went to: nothing rather than the earlier content.
    return PasteboardContent();
}

void SnippetExpansion::clipboardRead(const ClipboardRequest &read)
{
    // Another program's read (a clipboard tool, a remote-desktop bridge) says nothing about the
    // target.
    const quint32 target = m_trigger.targetClient;
    if (target != 0 && read.client != 0 && read.client != target)
        return;
    // A read is of what its request got: the snippet, when we answered its time with it.
    const bool servedOurs = read.time != 0 && m_servedTimes.contains(read.time);
    // The user's own paste of the earlier content is not the target's read of ours.
    if (m_restored && whose(read) == Requester::UsersOwn && !servedOurs)
        return;
    // Where the target's program is not known, no read is surely its (a clipboard tool's
    // may carry any time): reads move the keys on, but our paste's requests go on getting the
    // snippet.
    const bool targetRead = target != 0;
    // Let the owner answer the request first.
    const quint64 generation = m_generation;
    m_scheduler.post(this, [this, generation, targetRead] {
        if (generation != m_generation)
            return;
        qCDebug(lcExpansion) << sinceTrigger().elapsed() << "ms: read in" << stateName(m_state)
                             << "target's:" << targetRead;
        switch (m_state) {
        case State::Pasted:
            releaseKeys();
            m_settledOnTargetsRead = targetRead;
            enter(State::Settling);
            break;
        case State::WaitingForRead:
        case State::WaitingForPing:
        case State::PingAnswered:
        case State::ServingLate:
            endWait(targetRead);
            break;
        default:
            break;
        }
    });
}

QList<SnippetExpansion::State> SnippetExpansion::keyHoldStates()
{
    return {State::Pasted, State::WaitingForRead, State::WaitingForPing, State::PingAnswered};
}

void SnippetExpansion::pingAnswered(bool handled)
{
    qCDebug(lcExpansion) << sinceTrigger().elapsed() << "ms: ping answered, handled:" << handled;
    if (!handled) {
        releaseKeys();
        enter(State::ServingLate);
        return;
    }
    // It has handled the paste key, and asked while doing so if it ever will: a moment more for
    // its read to reach us.
    enter(State::PingAnswered);
    arm(Timer::PingGrace, MinRestoreDelay, {State::PingAnswered});
}

void SnippetExpansion::timerFired(Timer timer)
{
    qCDebug(lcExpansion) << sinceTrigger().elapsed() << "ms: timer" << int(timer) << "in"
                         << stateName(m_state) << "asked:" << m_targetAsked;
    switch (timer) {
    case Timer::FieldKind:
        logLine(QStringLiteral("[SnippetExpansion] The field did not say in time whether it is a "
                               "password field; the trigger stays as typed"));
        abandon();
        return;
    case Timer::Minimum:
        if (m_state == State::Settling || !m_monitor) {
            endWait(m_settledOnTargetsRead);
        } else {
            enter(State::WaitingForRead);
        }
        return;
    case Timer::LongestWait: {
        restore();
        if (!m_holdingKeys) {
            enter(State::ServingLate);
            return;
        }
        // A target that has not read may not have got to the paste key yet (a busy program, one
        // at nice 19): what the user typed after the trigger waits until it has handled that
        // key. One that cannot be asked gets the keys now.
        enter(State::WaitingForPing);
        // From here on, whether its program is given processor time tells a target on its way to
        // the paste from one stopped or idle (Timer::KeyHold); a paste read in time never needs
        // its process looked up.
        m_keystrokes->watchPasteTarget();
        const quint64 generation = m_generation;
        m_keystrokes->whenPasteHandled(this, [this, generation](bool handled) {
            if (generation == m_generation && m_state == State::WaitingForPing)
                pingAnswered(handled);
        });
        return;
    }
    case Timer::PingGrace:
        // It has asked (a loaded machine may take longer than the moment to bring its read):
        // the keys wait for the read, up to the hold's bound.
        if (m_targetAsked)
            return;
        releaseKeys();
        enter(State::ServingLate);
        return;
    case Timer::KeyHold:
        // A target still working its way to the paste (a busy program, one at nice 19 on a
        // loaded machine) would take the keys before the snippet: they wait while it is given
        // processor time, up to MaxBusyKeyHold. One stopped, blocked or gone gets them now.
        if (m_holdingKeys && m_keysHeldFor + BusyCheck <= MaxBusyKeyHold &&
            m_keystrokes->pasteTargetRan()) {
            m_keysHeldFor += BusyCheck;
            arm(Timer::KeyHold, BusyCheck, keyHoldStates());
            return;
        }
        releaseKeys();
        enter(State::ServingLate);
        return;
    case Timer::Serving:
        // Requests stamped with a time are still told apart, however late they come.
        if (m_trigger.time == 0) {
            finish();
            return;
        }
        m_servingUntimed = false;
        return;
    }
}

void SnippetExpansion::focusMoved()
{
    // Before the trigger is erased, the keys would go to another field: it stays as typed.
    if (m_state == State::CheckingField || m_state == State::CountingKeys)
        abandon();
}

void SnippetExpansion::keyTyped(const GlobalKeyEvent &key)
{
    if (m_state == State::CheckingField || m_state == State::CountingKeys) {
        m_keysAfterTrigger.append(key);
        return;
    }
    // The user's own paste, once the earlier content is back, pastes that content: requests
    // stamped from its key on are not our paste's.
    const quint32 target = m_trigger.targetClient;
    if (m_restored && !m_userPasteTime && isPasteKey(key) && key.time != 0 && m_trigger.time != 0 &&
        isAtOrAfter(key.time, m_trigger.time) && (target == 0 || key.targetClient == target))
        m_userPasteTime = key.time;
}

void SnippetExpansion::clipboardChanged()
{
    // Once the earlier content is no longer on the clipboard, no request can get it from us.
    if (m_state == State::ServingLate && m_restoreChangeCount >= 0 &&
        m_pasteboard.changeCount() != m_restoreChangeCount)
        finish();
}

void SnippetExpansion::enter(State state)
{
    // Once the earlier content is back and the keys are typed, only a target still to read keeps
    // the expansion alive.
    if (state == State::ServingLate && !m_monitor) {
        finish();
        return;
    }
    m_state = state;
    qCDebug(lcExpansion) << sinceTrigger().elapsed() << "ms:" << stateName(state);
    for (qsizetype i = m_timers.size() - 1; i >= 0; --i) {
        if (!m_timers.at(i).states.contains(state))
            m_timers.takeAt(i).handle.cancel();
    }
}

void SnippetExpansion::arm(Timer timer, std::chrono::milliseconds duration, QList<State> states)
{
    const quint64 generation = m_generation;
    ArmedTimer armed{timer, duration, std::move(states), {}, {}};
    if (m_clock)
        armed.due = m_clock->now().addMSecs(duration.count());
    armed.handle = m_scheduler.after(duration, this, [this, generation, timer] {
        if (generation != m_generation)
            return;
        const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                     [timer](const ArmedTimer &t) { return t.timer == timer; });
        if (it == m_timers.end())
            return;
        if (m_clock && it->due.isValid() &&
            it->due.msecsTo(m_clock->now()) > qint64(StoppedAfter.count())) {
            resumedAfterStop();
            return;
        }
        m_timers.erase(it);
        timerFired(timer);
    });
    m_timers.append(std::move(armed));
}

void SnippetExpansion::resumedAfterStop()
{
    // Every wait starts again: the target's reads and answers that queued up while the program
    // was stopped are heard before any wait may end without them.
    const QList<ArmedTimer> timers = std::exchange(m_timers, {});
    for (const ArmedTimer &timer : timers) {
        TaskHandle(timer.handle).cancel();
        arm(timer.timer, timer.duration, timer.states);
    }
}

void SnippetExpansion::abandon()
{
    releaseKeys();
    // What the expansion before kept goes back, as that one would have put it back.
    if (m_inherited && m_pasteboard.changeCount() == m_inheritedChangeCount)
        m_pasteboard.write(*m_inherited);
    finish();
}

void SnippetExpansion::releaseKeys()
{
    if (!m_holdingKeys)
        return;
    qCDebug(lcExpansion) << sinceTrigger().elapsed() << "ms: held keys released in"
                         << stateName(m_state);
    m_holdingKeys = false;
    m_keystrokes->releaseHeldKeys();
}

void SnippetExpansion::endWait(bool targetRead)
{
    releaseKeys();
    restore();
    if (targetRead || !m_monitor)
        finish();
    else if (m_state != State::ServingLate)
        enter(State::ServingLate);
}

bool SnippetExpansion::stillOurWrite() const
{
    return m_ownChangeCount >= 0 && m_pasteboard.changeCount() == m_ownChangeCount;
}

void SnippetExpansion::restore()
{
    if (std::exchange(m_restored, true))
        return;
    // A copy made meanwhile is the user's: it is never overwritten.
    if (m_earlier.isEmpty() || !stillOurWrite())
        return;
    m_pasteboard.write(m_earlier);
    m_restoreChangeCount = m_pasteboard.changeCount();
}

void SnippetExpansion::stopServing()
{
    m_pasteboard.setRequestServer(this, {});
}

void SnippetExpansion::finish()
{
    releaseKeys();
    stopServing();
    for (ArmedTimer &timer : m_timers)
        timer.handle.cancel();
    m_timers.clear();
    for (const QMetaObject::Connection &connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    ++m_generation;
    m_state = State::Idle;
    m_trigger = {};
    m_characters = 0;
    m_content.clear();
    m_keysAfterTrigger.clear();
    m_earlier = {};
    m_inherited.reset();
    m_inheritedChangeCount = -1;
    m_ownChangeCount = -1;
    m_restored = false;
    m_restoreChangeCount = -1;
    m_userPasteTime.reset();
    m_servedTimes.clear();
    m_servingUntimed = true;
    m_targetAsked = false;
    m_settledOnTargetsRead = false;
    m_keysHeldFor = {};
}

} // namespace sw
