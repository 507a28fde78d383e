#include "SnippetFixture.h"

#include "platform/Log.h"
#include "snippets/SnippetExpansion.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::SnippetFixture;

class SnippetExpansionTest : public SnippetFixture
{
protected:
    void SetUp() override
    {
        SnippetFixture::SetUp();
        store({snippet(QStringLiteral(";;em"), QStringLiteral("me@example.com"))});
        startManager();
        manager->willSimulatePaste = [this] {
            EXPECT_EQ(keystrokes.pastes(), pastesAnnounced) << "announced before the paste";
            ++pastesAnnounced;
        };
        PasteboardContent earlier;
        earlier.setString(PasteboardType::String, QStringLiteral("before"));
        earlier.setData(PasteboardType::HTML, "<b>before</b>");
        pasteboard.simulateCopy(earlier);
    }

    // The clipboard writes marked as our own since the start (the history leaves them out).
    int ownWrites()
    {
        for (const PasteboardSnapshot &snapshot : pasteboard.takeSnapshots())
            ownWritesSeen += snapshot.ownWrite ? 1 : 0;
        return ownWritesSeen;
    }

    int ownWritesSeen = 0;
    int pastesAnnounced = 0;
};

// The expansion's events in virtual time, a row for each race met so far. Each row types the
// trigger into the target at 0 ms, plays what the target, the user and the system do, and tells
// when the held keys were typed (the last hold's end) and when the earlier content came back.
// Whenever the target asks before it has read the latest paste, it gets the snippet, never the
// earlier content: a stop of the program does not count as waiting. In timed rows keys and
// requests carry the window system's time (a toolkit stamps its paste's requests with the paste
// key's): there the target's requests for our paste get the snippet however late they come, and
// the user's own paste after the earlier content is back gets that content. Where the target's
// program is not known and its requests carry no time, they get the snippet or nothing.
TEST_F(SnippetExpansionTest, TheExpansionsEventsInVirtualTime)
{
    using namespace std::chrono;
    using State = SnippetExpansion::State;
    constexpr quint32 Target = 7;
    constexpr quint32 Other = 9;
    // The window system's time at the row's start, in timed rows.
    constexpr quint32 Epoch = 100000;
    enum class Event {
        TargetAsks,
        TargetRead,
        OtherRead,
        PingAnswer,
        FieldOrdinary,
        FieldPassword,
        Click,
        CopyMeanwhile,
        Trigger,
        Stop70s,
        // The user's own Ctrl+V into the target's program; its request, and its read.
        UserPasteKey,
        UserRequest,
    };
    struct Step
    {
        milliseconds at;
        Event event;
    };
    struct Row
    {
        const char *name;
        QList<Step> steps;
        std::optional<milliseconds> keysTypedAt;
        std::optional<milliseconds> earlierBackAt;
        int pastes = 1;
        milliseconds horizon = 8s;
        State endState = State::Idle;
        bool fieldTellsLate = false;
        bool windowAnswersPings = false;
        bool canHold = true;
        // The program the trigger was seen typed into (0: it could not be told).
        quint32 target = Target;
        bool timed = false;
        // The target stamps its requests with the newest event it has seen (Qt), not with its
        // paste key's time.
        bool stampsNewest = false;
        // How many of the user's own first requests get nothing (not the earlier content).
        int userGetsNothing = 0;
    };
    const Row rows[] = {
        {"the target reads at once", {{0ms, Event::TargetRead}}, 0ms, 200ms},
        {"another program's reads do not count",
         {{50ms, Event::OtherRead}, {100ms, Event::OtherRead}, {1000ms, Event::TargetRead}},
         1000ms,
         1000ms},
        {"never reads and its window cannot be asked",
         {{5500ms, Event::TargetAsks}},
         5000ms,
         5000ms,
         1,
         6s,
         State::ServingLate},
        {"never reads: its requests get the snippet for a minute",
         {{30000ms, Event::TargetAsks}, {59999ms, Event::TargetAsks}},
         5000ms,
         5000ms,
         1,
         61s},
        {"reads once the earlier content is back", {{5500ms, Event::TargetRead}}, 5000ms, 5000ms},
        {"still on its way to the paste at 5 s: its window answers at 6 s",
         {{6000ms, Event::PingAnswer}},
         6200ms,
         5000ms,
         1,
         8s,
         State::ServingLate,
         false,
         true},
        {"reads before its window answers",
         {{6500ms, Event::TargetRead}},
         6500ms,
         5000ms,
         1,
         8s,
         State::Idle,
         false,
         true},
        {"its window never answers", {}, 7000ms, 5000ms, 1, 8s, State::ServingLate, false, true},
        {"it has asked when its window answers, and reads late",
         {{5900ms, Event::TargetAsks}, {6000ms, Event::PingAnswer}, {6600ms, Event::TargetRead}},
         6600ms,
         5000ms,
         1,
         8s,
         State::Idle,
         false,
         true},
        {"a password field",
         {{100ms, Event::FieldPassword}},
         100ms,
         std::nullopt,
         0,
         3s,
         State::Idle,
         true},
        {"the field tells late",
         {{1900ms, Event::FieldOrdinary}, {1900ms, Event::TargetRead}},
         1900ms,
         2100ms,
         1,
         3s,
         State::Idle,
         true},
        {"the field never tells", {}, 2000ms, std::nullopt, 0, 3s, State::Idle, true},
        {"a click before the trigger is erased",
         {{100ms, Event::Click}, {500ms, Event::FieldOrdinary}},
         100ms,
         std::nullopt,
         0,
         3s,
         State::Idle,
         true},
        {"a copy made meanwhile stays",
         {{100ms, Event::CopyMeanwhile}, {150ms, Event::TargetRead}},
         150ms,
         std::nullopt},
        {"a second trigger while the first one settles",
         {{0ms, Event::TargetRead}, {100ms, Event::Trigger}, {150ms, Event::TargetRead}},
         150ms,
         300ms,
         2},
        {"a trigger while one is under way without a hold stays as typed",
         {{100ms, Event::Trigger}, {150ms, Event::TargetRead}},
         std::nullopt,
         200ms,
         1,
         8s,
         State::Idle,
         false,
         false,
         false},
        {"stopped for 70 s after the paste: the read that queued up comes first",
         {{10ms, Event::Stop70s}, {70011ms, Event::TargetRead}},
         70011ms,
         70210ms,
         1,
         71s},
        {"its program not known, it reads once the earlier content is back",
         {{5500ms, Event::TargetRead}},
         5000ms,
         5000ms,
         1,
         8s,
         State::ServingLate,
         false,
         false,
         true,
         0},
        {"its program not known, it reads late with the paste's time",
         {{5500ms, Event::TargetRead}},
         5000ms,
         5000ms,
         1,
         8s,
         State::ServingLate,
         false,
         false,
         true,
         0,
         true},
        {"its program not known, another program reads first",
         {{50ms, Event::OtherRead}, {1000ms, Event::TargetRead}},
         50ms,
         200ms,
         1,
         2s,
         State::ServingLate,
         false,
         false,
         true,
         0,
         true},
        {"the target alone stopped for a minute reads at 61 s",
         {{61000ms, Event::TargetRead}},
         5000ms,
         5000ms,
         1,
         62s,
         State::Idle,
         false,
         false,
         true,
         Target,
         true},
        {"the user's own paste once the earlier content is back, then the target's late read",
         {{5500ms, Event::TargetAsks},
          {6000ms, Event::UserPasteKey},
          {6000ms, Event::UserRequest},
          {7000ms, Event::TargetRead}},
         5000ms,
         5000ms,
         1,
         8s,
         State::Idle,
         false,
         false,
         true,
         Target,
         true},
        {"its program not known: the user's own paste once the earlier content is back",
         {{6000ms, Event::UserPasteKey}, {6000ms, Event::UserRequest}, {7000ms, Event::TargetRead}},
         5000ms,
         5000ms,
         1,
         8s,
         State::ServingLate,
         false,
         false,
         true,
         0,
         true},
        {"the user pastes before the target has asked, which stamps with the newest event",
         {{6000ms, Event::UserPasteKey}, {6500ms, Event::TargetRead}, {6600ms, Event::UserRequest}},
         5000ms,
         5000ms,
         1,
         8s,
         State::Idle,
         false,
         false,
         true,
         Target,
         true,
         true},
        {"the target never asks: past a minute the user's first paste there gets nothing",
         {{62000ms, Event::UserPasteKey},
          {62000ms, Event::UserRequest},
          {62001ms, Event::UserRequest}},
         5000ms,
         5000ms,
         1,
         63s,
         State::ServingLate,
         false,
         false,
         true,
         Target,
         true,
         false,
         1},
    };
    PasteboardContent copied;
    copied.setString(PasteboardType::String, QStringLiteral("copied meanwhile"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh expansion, keys and field for each row.
        keystrokes = {};
        keystrokes.setCanHold(row.canHold);
        keystrokes.setAnswersPings(row.windowAnswersPings);
        passwordFields = {};
        if (row.fieldTellsLate)
            passwordFields.holdAnswers();
        manager.reset();
        startManager();
        PasteboardContent earlier;
        earlier.setString(PasteboardType::String, QStringLiteral("before"));
        pasteboard.simulateCopy(earlier);

        milliseconds now = 0ms;
        milliseconds stopped = 0ms;
        milliseconds pastedAt = 0ms;
        int pastes = 0;
        bool readSincePaste = false;
        bool wasHolding = false;
        std::optional<milliseconds> keysTypedAt;
        std::optional<milliseconds> earlierBackAt;
        const auto notePastes = [&] {
            if (keystrokes.pastes() > pastes) {
                pastes = keystrokes.pastes();
                pastedAt = now;
                readSincePaste = false;
            }
        };
        const auto serverTime = [&](milliseconds at) {
            return row.timed ? Epoch + quint32(at.count()) : 0;
        };
        quint32 userKeyTime = 0;
        int userRequests = 0;
        const auto typeTrigger = [&] {
            for (const QChar c : QStringLiteral(";;em"))
                monitor.press(std::nullopt, QString(c), {}, serverTime(now), row.target);
        };
        typeTrigger();
        // Held from the trigger's own turn.
        wasHolding = keystrokes.isHoldingKeys();
        scheduler.runPending();
        for (;;) {
            for (const Step &step : row.steps) {
                if (step.at != now)
                    continue;
                notePastes();
                // What the target gets when it asks, also right before it reads.
                // The target stamps its requests with the paste key's time.
                quint32 stamp = row.timed ? serverTime(pastedAt) : 1;
                if (row.stampsNewest && userKeyTime != 0)
                    stamp = userKeyTime;
                const ClipboardRequest targets{Target, stamp};
                if (step.event == Event::TargetAsks || step.event == Event::TargetRead) {
                    const QString got = pasteboard.contentFor(targets)
                                            .stringForType(PasteboardType::String)
                                            .value_or(QString());
                    if (pastes > 0 && !readSincePaste &&
                        (row.timed ||
                         now - pastedAt - stopped < SnippetExpansion::TargetServedFor)) {
                        if (row.target == 0 && !row.timed)
                            EXPECT_NE(got.toStdString(), "before")
                                << "asked at " << now.count() << " ms";
                        else
                            EXPECT_EQ(got.toStdString(), "me@example.com")
                                << "asked at " << now.count() << " ms";
                    }
                }
                switch (step.event) {
                case Event::TargetAsks:
                    break;
                case Event::TargetRead:
                    monitor.readClipboard(targets);
                    readSincePaste = true;
                    break;
                case Event::UserPasteKey:
                    userKeyTime = serverTime(now);
                    monitor.press(CarbonKey::V, QStringLiteral("\x16"), Qt::ControlModifier,
                                  userKeyTime, row.target);
                    break;
                case Event::UserRequest: {
                    const ClipboardRequest users{row.target == 0 ? Other : Target, userKeyTime};
                    EXPECT_EQ(pasteboard.contentFor(users)
                                  .stringForType(PasteboardType::String)
                                  .value_or(QString())
                                  .toStdString(),
                              userRequests++ < row.userGetsNothing ? "" : "before");
                    monitor.readClipboard(users);
                    break;
                }
                case Event::OtherRead:
                    monitor.readClipboard({Other, 1});
                    break;
                case Event::PingAnswer:
                    keystrokes.answerPings();
                    break;
                case Event::FieldOrdinary:
                    passwordFields.answer(PasswordFieldProbe::FieldKind::Ordinary);
                    break;
                case Event::FieldPassword:
                    passwordFields.answer(PasswordFieldProbe::FieldKind::Password);
                    break;
                case Event::Click:
                    monitor.click();
                    break;
                case Event::CopyMeanwhile:
                    pasteboard.simulateCopy(copied);
                    break;
                case Event::Trigger:
                    typeTrigger();
                    break;
                case Event::Stop70s:
                    scheduler.stop(70s);
                    now += 70s;
                    stopped += 70s;
                    break;
                }
            }
            scheduler.runPending();
            notePastes();
            const bool holding = keystrokes.isHoldingKeys();
            if (wasHolding && !holding)
                keysTypedAt = now;
            wasHolding = holding;
            if (!earlierBackAt && pastes > 0 && clipboardText() == QStringLiteral("before"))
                earlierBackAt = now;
            if (now >= row.horizon)
                break;
            scheduler.advance(1ms);
            now += 1ms;
        }
        EXPECT_EQ(keysTypedAt, row.keysTypedAt);
        EXPECT_EQ(earlierBackAt, row.earlierBackAt);
        EXPECT_EQ(pastes, row.pastes);
        EXPECT_EQ(manager->expansionState(), row.endState);
    }
}

TEST_F(SnippetExpansionTest, ErasesTheTriggerPastesAndRestoresOnceRead)
{
    type(QStringLiteral(";;em"));
    EXPECT_TRUE(keystrokes.keys().isEmpty()) << "nothing happens inside the key's own turn";
    // The paste follows the Backspaces at once: keys from one connection arrive in order.
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.keys(), QList<quint32>(4, CarbonKey::Delete));
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(pasteboard.content().hasType(PasteboardType::Transient));
    EXPECT_EQ(keystrokes.pastes(), 1);
    EXPECT_EQ(ownWrites(), 1);
    EXPECT_EQ(pastesAnnounced, 1);

    // The target reads at once, but the earlier content waits for the minimum delay.
    monitor.readClipboard();
    scheduler.advance(190ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    scheduler.advance(10ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(pasteboard.content().dataForType(PasteboardType::HTML), "<b>before</b>");
    EXPECT_EQ(ownWrites(), 2);
}

TEST_F(SnippetExpansionTest, RestoresWhenReadLateOrAfterTheLongestWait)
{
    type(QStringLiteral(";;em"));
    scheduler.advance(500ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    monitor.readClipboard();
    scheduler.advance(0ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    type(QStringLiteral(";;em"));
    scheduler.advance(SnippetExpansion::MaxRestoreDelay - 1ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    scheduler.advance(1ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

// A clipboard tool or a remote-desktop bridge reading meanwhile has not taken the snippet for
// the target: the earlier content (maybe a secret) waits for the target's own read.
TEST_F(SnippetExpansionTest, OnlyTheTargetsReadBringsTheEarlierContentBack)
{
    constexpr quint32 Target = 7;
    constexpr quint32 Other = 9;
    type(QStringLiteral(";;em"), Target);
    scheduler.advance(0ms);
    for (int i = 0; i < 20; ++i) {
        monitor.readClipboard({Other, 0});
        scheduler.advance(50ms);
    }
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    monitor.readClipboard({Target, 1234});
    scheduler.advance(0ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

// A target too busy to read within the longest wait gets the earlier content back on the
// clipboard, but its own late request still gets the snippet, until it has read it.
TEST_F(SnippetExpansionTest, ATargetThatReadsLateStillGetsTheSnippet)
{
    constexpr quint32 Target = 7;
    constexpr quint32 Other = 9;
    const auto served = [this](quint32 client) {
        return pasteboard.contentFor({client, 1234})
            .stringForType(PasteboardType::String)
            .value_or(QString());
    };
    type(QStringLiteral(";;em"), Target);
    scheduler.advance(SnippetExpansion::MaxRestoreDelay);
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_EQ(served(Target), QStringLiteral("me@example.com"));
    EXPECT_EQ(served(Other), QStringLiteral("before"));
    monitor.readClipboard({Target, 1234});
    scheduler.advance(0ms);
    EXPECT_EQ(served(Target), QStringLiteral("before"));

    // Nor for ever, when it never reads.
    type(QStringLiteral(";;em"), Target);
    scheduler.advance(SnippetExpansion::TargetServedFor);
    EXPECT_EQ(served(Target), QStringLiteral("before"));
}

TEST_F(SnippetExpansionTest, ACopyMadeMeanwhileIsNeverOverwritten)
{
    type(QStringLiteral(";;em"));
    scheduler.advance(0ms);
    PasteboardContent copy;
    copy.setString(PasteboardType::String, QStringLiteral("copied meanwhile"));
    pasteboard.simulateCopy(copy);
    monitor.readClipboard();
    scheduler.advance(2s);
    EXPECT_EQ(clipboardText(), QStringLiteral("copied meanwhile"));
    EXPECT_EQ(ownWrites(), 1);
}

TEST_F(SnippetExpansionTest, TwoExpansionsCloseTogetherGiveTheUsersClipboardBack)
{
    // The second trigger completes while the first one's snippet is still on the clipboard, at
    // each point of the first one's wait.
    for (const auto gap : {0ms, 50ms, 150ms}) {
        SCOPED_TRACE(gap.count());
        type(QStringLiteral(";;em"));
        scheduler.advance(0ms);
        monitor.readClipboard();
        scheduler.advance(gap);
        type(QStringLiteral(";;em"));
        scheduler.advance(0ms);
        EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
        monitor.readClipboard();
        scheduler.advance(2s);
        EXPECT_EQ(clipboardText(), QStringLiteral("before"));
        EXPECT_EQ(pasteboard.content().dataForType(PasteboardType::HTML), "<b>before</b>");
    }
}

// Keys that reached the window after the trigger, before the hold began (a busy moment, a tool
// typing with no pause).
TEST_F(SnippetExpansionTest, KeysBeforeTheHoldAreErasedAndTypedAgainOrLeaveTheTrigger)
{
    const struct
    {
        const char *name;
        QStringList later;
        Qt::KeyboardModifiers modifiers;
        bool expands;
    } cases[] = {
        {"characters", {QStringLiteral("a"), QStringLiteral(" ")}, {}, true},
        {"shifted", {QStringLiteral("A")}, Qt::ShiftModifier, true},
        {"backspace", {QStringLiteral("\b")}, {}, false},
        {"chord", {QStringLiteral("a")}, Qt::ControlModifier, false},
        {"return", {QStringLiteral("\r")}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keystrokes = {};
        pastesAnnounced = 0;
        monitor.holdCounts();
        for (const QChar ch : QStringLiteral(";;em"))
            monitor.pressNumbered(QString(ch));
        for (const QString &key : c.later)
            monitor.pressNumbered(key, c.modifiers);
        // The keys are counted once the field is known to be an ordinary one.
        scheduler.runPending();
        monitor.answerCount();
        // The target never reads here: the keys come after the longest wait.
        scheduler.advance(SnippetExpansion::MaxRestoreDelay);
        if (c.expands) {
            EXPECT_EQ(keystrokes.keys().size(), 4 + c.later.size());
            EXPECT_EQ(keystrokes.pastes(), 1);
            EXPECT_EQ(keystrokes.retyped(), c.later.join(QString()));
        } else {
            EXPECT_TRUE(keystrokes.keys().isEmpty());
            EXPECT_EQ(keystrokes.pastes(), 0);
        }
        EXPECT_FALSE(keystrokes.isHoldingKeys());
    }
}

TEST_F(SnippetExpansionTest, AnEmptyClipboardKeepsTheSnippetWithTheTransientMark)
{
    pasteboard.simulateCopy({});
    type(QStringLiteral(";;em"));
    scheduler.advance(2s);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(pasteboard.content().hasType(PasteboardType::Transient));
}

TEST_F(SnippetExpansionTest, OurOwnKeysAndClicksLeaveNothingBehind)
{
    type(QStringLiteral(";;e"));
    monitor.click();
    type(QStringLiteral("m"));
    monitor.activateOtherApplication();
    scheduler.advance(2s);
    EXPECT_EQ(keystrokes.pastes(), 0);

    type(QStringLiteral(";;em"));
    scheduler.advance(2s);
    // The posted Backspaces and Ctrl+V come back through the monitor harmlessly.
    for (int i = 0; i < 4; ++i)
        monitor.press(CarbonKey::Delete, QStringLiteral("\b"));
    monitor.press(CarbonKey::V, QStringLiteral("\x16"), Qt::ControlModifier);
    type(QStringLiteral("m"));
    scheduler.advance(2s);
    EXPECT_EQ(keystrokes.pastes(), 1);
}

TEST_F(SnippetExpansionTest, MultiCharacterTriggersEraseOneKeyPerCharacter)
{
    manager->setSnippets({snippet(QStringLiteral("\U0001F1E9\U0001F1EA!"), QStringLiteral("x"))});
    monitor.press(std::nullopt, QStringLiteral("\U0001F1E9\U0001F1EA"));
    monitor.press(std::nullopt, QStringLiteral("!"));
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.keys().size(), 2);
}

TEST_F(SnippetExpansionTest, KeysTypedMeanwhileAreHeldUntilTheTargetHasReadTheContent)
{
    type(QStringLiteral(";;em"));
    // Held from the trigger's own turn, before anything is posted.
    EXPECT_TRUE(keystrokes.isHoldingKeys());
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.pastes(), 1);
    // Held keys come again once released and are counted then, not twice.
    type(QStringLiteral(";;em"));
    scheduler.advance(100ms);
    EXPECT_TRUE(keystrokes.isHoldingKeys());
    EXPECT_EQ(keystrokes.pastes(), 1);
    monitor.readClipboard();
    scheduler.advance(0ms);
    EXPECT_FALSE(keystrokes.isHoldingKeys());
    EXPECT_EQ(keystrokes.releases(), 1);
    // A paste read in time never has its target's process looked up.
    EXPECT_EQ(keystrokes.watches(), 0);

    // A busy target that has not read after a second still gets the keys after the content; one
    // that never reads, and whose window cannot be asked, gets them after the longest wait.
    type(QStringLiteral(";;em"));
    scheduler.advance(SnippetExpansion::MaxRestoreDelay - 1ms);
    EXPECT_TRUE(keystrokes.isHoldingKeys());
    EXPECT_EQ(keystrokes.watches(), 0);
    scheduler.advance(1ms);
    EXPECT_FALSE(keystrokes.isHoldingKeys());
    EXPECT_EQ(keystrokes.releases(), 2);
}

// Past the longest wait for a read, a window that can be asked keeps the keys held until its
// program has handled the paste key (an answer without a read: it will not read), or reads, or
// the hold reaches its bound: MaxKeyHold, or while the program is still given processor time
// (busy on its way to the paste), up to MaxBusyKeyHold.
TEST_F(SnippetExpansionTest, KeysWaitPastTheLongestWaitForATargetStillOnItsWayToThePaste)
{
    using namespace std::chrono;
    struct Case
    {
        const char *name;
        milliseconds answerAt; // after the paste; 0: never
        milliseconds readAt;   // after the paste; 0: never
        milliseconds releasedAt;
        milliseconds runsUntil = 0ms; // after the paste, the target's program is given time
    };
    const milliseconds ping = SnippetExpansion::MaxRestoreDelay;
    const milliseconds hold = SnippetExpansion::MaxKeyHold;
    const Case cases[] = {
        {"handles the paste key without reading", ping + 1000ms, 0ms,
         ping + 1000ms + SnippetExpansion::MinRestoreDelay},
        {"reads before it answers", 0ms, ping + 1500ms, ping + 1500ms},
        {"reads right after it answers", ping + 1000ms, ping + 1100ms, ping + 1100ms},
        {"never answers", 0ms, 0ms, hold},
        // A busy target takes the paste key after the hold's first bound: the keys would land
        // before the snippet it has not read yet.
        {"busy: handles the paste key past the bound and reads", hold + 3000ms, hold + 3100ms,
         hold + 3100ms, hold + 4000ms},
        {"busy past the bound, then stopped", 0ms, 0ms, hold + 2 * SnippetExpansion::BusyCheck,
         hold + 1500ms},
        {"busy for ever", 0ms, 0ms, SnippetExpansion::MaxBusyKeyHold, 3600s},
    };
    keystrokes.setAnswersPings(true);
    // The target is known (as on X11): its read counts however late it comes.
    constexpr quint32 target = 7;
    int releases = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type(QStringLiteral(";;em"), target);
        scheduler.advance(0ms);
        ASSERT_TRUE(keystrokes.isHoldingKeys());
        // What the target does, in order of time since the paste.
        std::vector<std::pair<milliseconds, std::function<void()>>> steps;
        if (c.answerAt > 0ms)
            steps.emplace_back(c.answerAt, [&] { keystrokes.answerPings(); });
        if (c.readAt > 0ms)
            steps.emplace_back(c.readAt, [&] { monitor.readClipboard({target, 0}); });
        keystrokes.setTargetRuns(c.runsUntil > 0ms);
        if (c.runsUntil > 0ms)
            steps.emplace_back(c.runsUntil, [&] { keystrokes.setTargetRuns(false); });
        std::sort(steps.begin(), steps.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        milliseconds now = 0ms;
        const auto runUntil = [&](milliseconds until) {
            for (const auto &[when, step] : steps) {
                if (when <= now || when > until)
                    continue;
                scheduler.advance(when - now);
                now = when;
                step();
            }
            scheduler.advance(until - now);
            now = until;
        };
        runUntil(ping);
        EXPECT_EQ(keystrokes.pendingPings(), 1);
        runUntil(c.releasedAt - 1ms);
        EXPECT_TRUE(keystrokes.isHoldingKeys());
        runUntil(c.releasedAt);
        EXPECT_FALSE(keystrokes.isHoldingKeys());
        EXPECT_EQ(keystrokes.releases(), ++releases);
        // Nothing later ends another hold.
        runUntil(SnippetExpansion::MaxBusyKeyHold + 1s);
        keystrokes.answerPings();
        scheduler.advance(1s);
        EXPECT_EQ(keystrokes.releases(), releases);
    }
}

TEST_F(SnippetExpansionTest, TheTriggerStaysWhereNothingWouldPasteOrInPasswordFields)
{
    struct Case
    {
        const char *name;
        KeystrokePoster::PasteKeys keys;
        bool passwordField;
    };
    const Case cases[] = {
        {"no paste known", KeystrokePoster::PasteKeys::None, false},
        {"password field", KeystrokePoster::PasteKeys::ControlV, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keystrokes.setPasteKeys(c.keys);
        passwordFields.setPasswordField(c.passwordField);
        type(QStringLiteral(";;em"));
        scheduler.advance(2s);
        EXPECT_TRUE(keystrokes.keys().isEmpty());
        EXPECT_EQ(keystrokes.pastes(), 0);
        EXPECT_FALSE(keystrokes.isHoldingKeys());
        EXPECT_EQ(clipboardText(), QStringLiteral("before"));
        EXPECT_EQ(ownWrites(), 0);
    }
    // A terminal's paste is a paste too.
    keystrokes.setPasteKeys(KeystrokePoster::PasteKeys::ShiftInsert);
    passwordFields.setPasswordField(false);
    type(QStringLiteral(";;em"));
    scheduler.advance(0ms);
    EXPECT_EQ(keystrokes.pastes(), 1);
}

// A busy program tells late whether its field is a password field; until it does, the trigger
// stays as typed and what the user types is held.
TEST_F(SnippetExpansionTest, AFieldThatTellsItsKindLateIsDecidedByItsAnswer)
{
    using Kind = PasswordFieldProbe::FieldKind;
    const struct
    {
        const char *name;
        std::optional<Kind> answer; // after 1.9 s; none: never
        bool canHold;
        QString typedMeanwhile;
        bool expands;
    } cases[] = {
        {"ordinary", Kind::Ordinary, true, QString(), true},
        {"ordinary, keys typed meanwhile are held", Kind::Ordinary, true, QStringLiteral("ab"),
         true},
        {"password", Kind::Password, true, QString(), false},
        {"cannot tell", Kind::Unknown, true, QString(), false},
        {"never answers", std::nullopt, true, QString(), false},
        // Without a hold the keys reached the field: it no longer ends with the trigger.
        {"ordinary, keys typed meanwhile without a hold", Kind::Ordinary, false,
         QStringLiteral("ab"), false},
        {"ordinary, nothing typed meanwhile without a hold", Kind::Ordinary, false, QString(),
         true},
    };
    QStringList logged;
    setLogSink([&](const QString &line) { logged.append(line); });
    passwordFields.holdAnswers();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keystrokes = {};
        keystrokes.setCanHold(c.canHold);
        pastesAnnounced = 0;
        logged.clear();
        for (const QChar ch : QStringLiteral(";;em"))
            monitor.pressNumbered(QString(ch));
        scheduler.advance(1000ms);
        for (const QChar ch : c.typedMeanwhile) {
            // Held keys never reach the field, and the count (up to the hold) leaves them out.
            if (c.canHold)
                monitor.press(std::nullopt, QString(ch));
            else
                monitor.pressNumbered(QString(ch));
        }
        scheduler.advance(900ms);
        EXPECT_TRUE(keystrokes.keys().isEmpty());
        EXPECT_EQ(keystrokes.pastes(), 0);
        EXPECT_EQ(keystrokes.isHoldingKeys(), c.canHold);
        if (c.answer)
            passwordFields.answer(*c.answer);
        scheduler.advance(100ms);
        // A late answer changes nothing.
        passwordFields.answer(Kind::Ordinary);
        // The target never reads here: the keys come after the longest wait.
        scheduler.advance(SnippetExpansion::MaxRestoreDelay);
        EXPECT_EQ(keystrokes.pastes(), c.expands ? 1 : 0);
        EXPECT_EQ(keystrokes.keys().size(), c.expands ? 4 : 0);
        EXPECT_FALSE(keystrokes.isHoldingKeys());
        if (!c.expands) {
            EXPECT_EQ(clipboardText(), QStringLiteral("before"));
        }
        // One line when the field could not tell, without what was typed.
        const bool told = c.answer && *c.answer != Kind::Unknown;
        EXPECT_EQ(logged.size(), told ? 0 : 1) << logged.join(u'\n').toStdString();
        for (const QString &line : std::as_const(logged))
            EXPECT_FALSE(line.contains(QStringLiteral(";;em")) || line.contains(u'@'));
    }
    setLogSink(nullptr);
}

TEST_F(SnippetExpansionTest, EveryFormatOfTheEarlierClipboardComesBack)
{
    PasteboardContent earlier;
    earlier.setString(PasteboardType::String, QStringLiteral("before"));
    earlier.nativeFormats = {{"application/x-foo", QByteArray::fromHex("0001ff") + "private"},
                             {"UTF8_STRING", "before"}};
    pasteboard.simulateCopy(earlier);
    type(QStringLiteral(";;em"));
    scheduler.advance(0ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    scheduler.advance(SnippetExpansion::MaxRestoreDelay);
    EXPECT_EQ(pasteboard.content().nativeFormats, earlier.nativeFormats);

    // Only formats we do not know are still something to put back.
    PasteboardContent privateOnly;
    privateOnly.nativeFormats = {{"application/x-foo", "bytes"}};
    pasteboard.simulateCopy(privateOnly);
    type(QStringLiteral(";;em"));
    scheduler.advance(SnippetExpansion::MaxRestoreDelay);
    EXPECT_EQ(pasteboard.content().nativeFormats, privateOnly.nativeFormats);
}

} // namespace
} // namespace sw
