/*
 * Checks the state object that turns raised flags into commands and announces its changes to
 * observers. A table pairs each command with its getter and setter, so the same checks run over
 * the whole set. Setting a flag runs the registered handler inside the setter call, after the flag
 * has been lowered; without a living handler the flag stays up. Other tests pin which writes emit
 * objectWillChange, that it comes before the new value is visible, and that hold progress is
 * published on its own object instead.
 */
#include "ui/NavigationState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using sw::NavigationState;
using Command = NavigationState::Command;

namespace {

// Ties a command to its flag's getter and setter through member pointers, so that a loop can treat
// the flags alike. The name serves to label failures.
struct NamedFlag
{
    const char *name;
    Command command;
    bool (NavigationState::*get)() const;
    void (NavigationState::*set)(bool);
};

const NamedFlag namedFlags[] = {
    {"shouldSelectAndDismiss", Command::SelectAndDismiss, &NavigationState::shouldSelectAndDismiss,
     &NavigationState::setShouldSelectAndDismiss},
    {"shouldFocusSearch", Command::FocusSearch, &NavigationState::shouldFocusSearch,
     &NavigationState::setShouldFocusSearch},
    {"shouldShowPreview", Command::ShowPreview, &NavigationState::shouldShowPreview,
     &NavigationState::setShouldShowPreview},
    {"shouldDeleteCurrent", Command::DeleteCurrent, &NavigationState::shouldDeleteCurrent,
     &NavigationState::setShouldDeleteCurrent},
    {"shouldPastePlainAndDismiss", Command::PastePlainAndDismiss,
     &NavigationState::shouldPastePlainAndDismiss, &NavigationState::setShouldPastePlainAndDismiss},
    {"shouldCopyCurrent", Command::CopyCurrent, &NavigationState::shouldCopyCurrent,
     &NavigationState::setShouldCopyCurrent},
    {"shouldCloseSearch", Command::CloseSearch, &NavigationState::shouldCloseSearch,
     &NavigationState::setShouldCloseSearch},
    {"shouldClearAndCloseSearch", Command::ClearAndCloseSearch,
     &NavigationState::shouldClearAndCloseSearch, &NavigationState::setShouldClearAndCloseSearch},
    {"shouldMovePinboardLeft", Command::MovePinboardLeft, &NavigationState::shouldMovePinboardLeft,
     &NavigationState::setShouldMovePinboardLeft},
    {"shouldMovePinboardRight", Command::MovePinboardRight,
     &NavigationState::shouldMovePinboardRight, &NavigationState::setShouldMovePinboardRight},
};
// A command added without a row here stops the build, so the loops below cannot silently pass over
// it.
static_assert(std::size(namedFlags) == NavigationState::commandCount);

TEST(NavigationStateTest, NewStateIsAtRest)
{
    NavigationState state;
    for (const NamedFlag &flag : namedFlags)
        EXPECT_FALSE((state.*flag.get)()) << flag.name;
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_TRUE(state.pendingSearchText().isEmpty());
    EXPECT_EQ(state.itemCount(), 0);
    EXPECT_FALSE(state.selectedItemId().has_value());
    EXPECT_FALSE(state.isCommandHeld());
    EXPECT_FALSE(state.isHoldingSpace());
    EXPECT_FALSE(state.isPreviewVisible());
    // The hold object must exist before any progress is set, so that a view can connect to it from
    // the start.
    ASSERT_NE(state.hold(), nullptr);
    EXPECT_EQ(state.holdProgress(), 0.0);
}

// Each flag is consumed once per raise: the command runs once, sees its flag lowered already,
// and runs again on the next raise.
TEST(NavigationStateTest, RaisedCommandRunsOnceWithItsFlagLowered)
{
    for (const NamedFlag &flag : namedFlags) {
        SCOPED_TRACE(flag.name);
        NavigationState state;
        QObject view;
        int runs = 0;
        bool loweredWhileRunning = false;
        // The handler reads its own flag while it runs, which proves that the flag is lowered
        // before the call and not after it.
        state.onCommand(flag.command, &view, [&] {
            ++runs;
            loweredWhileRunning = !(state.*flag.get)();
        });
        // Handlers for the other commands catch a setter that reaches the wrong command.
        int otherRuns = 0;
        for (const NamedFlag &other : namedFlags) {
            if (other.command != flag.command)
                state.onCommand(other.command, &view, [&] { ++otherRuns; });
        }

        (state.*flag.set)(true);
        // No event loop runs between the setter and this check, so the handler must have been
        // called directly and not queued.
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(loweredWhileRunning);
        EXPECT_FALSE((state.*flag.get)());

        (state.*flag.set)(true);
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(otherRuns, 0);
    }
}

// Only the step from lowered to raised counts. The flag is first raised with no consumer and stays
// up, so raising it again after a handler is registered runs nothing; it has to be lowered and
// raised once more.
TEST(NavigationStateTest, RaisingARaisedFlagOrLoweringRunsNothing)
{
    NavigationState state;
    QSignalSpy changes(&state, &NavigationState::commandChanged);
    state.setShouldCopyCurrent(true);
    state.setShouldCopyCurrent(true);
    ASSERT_EQ(changes.size(), 1);

    QObject view;
    int runs = 0;
    // Registering while the flag is already up does not run the handler for the earlier raise.
    state.onCommand(Command::CopyCurrent, &view, [&] { ++runs; });
    state.setShouldCopyCurrent(true);
    state.setShouldCopyCurrent(false);
    EXPECT_EQ(runs, 0);
    state.setShouldCopyCurrent(true);
    EXPECT_EQ(runs, 1);
}

TEST(NavigationStateTest, ConsumerGoneRunsNothing)
{
    NavigationState state;
    int runs = 0;
    {
        // The inner scope destroys the view before the raise. The view is the handler's context,
        // so its end also ends the registration, and with nobody to consume it the flag stays
        // raised.
        QObject view;
        state.onCommand(Command::ShowPreview, &view, [&] { ++runs; });
    }
    state.setShouldShowPreview(true);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(state.shouldShowPreview());
}

// One move from a start index in a list of a given length. Whether the move is published is listed
// apart from the expected index, because a move that stays in place is still announced.
struct MoveCase
{
    const char *name;
    int itemCount;
    int start;
    bool down;
    int expected;
    bool published;
};

// Moves publish even when the index stays; only moveDown on an empty list does nothing at all.
TEST(NavigationStateTest, MovesClampToTheList)
{
    // Down clamps to the last index: from 7 in a list of 3, the next index 8 becomes 2. Up clamps
    // at 0 alone and ignores the count: from 6 in a list of 2 it gives 5, not 1.
    const MoveCase cases[] = {
        {"down within list", 5, 1, true, 2, true},
        {"down at last card stays", 5, 4, true, 4, true},
        {"down past the end comes back to last", 3, 7, true, 2, true},
        {"down on empty list", 0, 3, true, 3, false},
        {"down on negative count", -1, 0, true, 0, false},
        {"up within list", 5, 3, false, 2, true},
        {"up at first card stays", 5, 0, false, 0, true},
        {"up on empty list still clamps", 0, 0, false, 0, true},
        {"up from past the end ignores count", 2, 6, false, 5, true},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        NavigationState state;
        state.setItemCount(c.itemCount);
        // The start index is stored as given, even past the end, which the rows that begin outside
        // the list rely on. The spies are made after this setup, so they count the move alone.
        state.setSelectedIndex(c.start);
        QSignalSpy willChange(&state, &NavigationState::objectWillChange);
        QSignalSpy indexChanged(&state, &NavigationState::selectedIndexChanged);
        if (c.down)
            state.moveDown();
        else
            state.moveUp();
        EXPECT_EQ(state.selectedIndex(), c.expected);
        EXPECT_EQ(willChange.size(), c.published ? 1 : 0);
        EXPECT_EQ(indexChanged.size(), c.expected != c.start ? 1 : 0);
    }
}

TEST(NavigationStateTest, PublishedWriteAnnouncesBeforeTheValueChanges)
{
    NavigationState state;
    // A write to one published property, with a test that tells whether the new value is already
    // visible.
    struct Write
    {
        const char *name;
        std::function<void()> write;
        std::function<bool()> changed;
    };
    const Write writes[] = {
        {"selectedIndex", [&] { state.setSelectedIndex(3); },
         [&] { return state.selectedIndex() == 3; }},
        {"flag", [&] { state.setShouldFocusSearch(true); },
         [&] { return state.shouldFocusSearch(); }},
        {"isCommandHeld", [&] { state.setCommandHeld(true); },
         [&] { return state.isCommandHeld(); }},
        {"isHoldingSpace", [&] { state.setHoldingSpace(true); },
         [&] { return state.isHoldingSpace(); }},
        {"pendingSearchText", [&] { state.setPendingSearchText(QStringLiteral("ab")); },
         [&] { return state.pendingSearchText() == QStringLiteral("ab"); }},
        {"isPreviewVisible", [&] { state.setPreviewVisible(true); },
         [&] { return state.isPreviewVisible(); }},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.name);
        int announced = 0;
        bool changedBeforeAnnouncement = false;
        // The slot runs in the middle of the write, so it sees the value as an observer would at
        // the moment of the announcement.
        auto connection = QObject::connect(&state, &NavigationState::objectWillChange, [&] {
            ++announced;
            changedBeforeAnnouncement = changedBeforeAnnouncement || w.changed();
        });
        w.write();
        EXPECT_TRUE(w.changed());
        // This must be checked before the second write, whose announcement finds the value already
        // in place and would set the variable to true.
        EXPECT_FALSE(changedBeforeAnnouncement);
        w.write(); // the same value again is still a write
        EXPECT_EQ(announced, 2);
        // The lambda refers to variables of this loop pass while the state outlives it. Left
        // connected, it would be called by the next row's write with references to variables that
        // are gone.
        QObject::disconnect(connection);
    }
}

// The item count and the selected id are stored without objectWillChange, so an observer is not
// told when they are set.
TEST(NavigationStateTest, PlainFieldsAnnounceNothing)
{
    NavigationState state;
    QSignalSpy willChange(&state, &NavigationState::objectWillChange);
    state.setItemCount(12);
    const QUuid id = QUuid::createUuid();
    state.setSelectedItemId(id);
    EXPECT_EQ(willChange.size(), 0);
    EXPECT_EQ(state.itemCount(), 12);
    EXPECT_EQ(state.selectedItemId(), id);
}

// Progress ticks about 60 times a second; only a new value reaches the hold ring, and none
// re-renders the views that observe the navigation state.
TEST(NavigationStateTest, HoldProgressPublishesOnlyNewValuesAndOnlyOnHold)
{
    NavigationState state;
    sw::HoldProgress *hold = state.hold();
    QSignalSpy holdWillChange(hold, &sw::HoldProgress::objectWillChange);
    QSignalSpy holdChanged(hold, &sw::HoldProgress::valueChanged);
    QSignalSpy stateWillChange(&state, &NavigationState::objectWillChange);

    // Progress starts at 0.0, so writing 0.0 brings no new value and must stay silent.
    state.setHoldProgress(0.0);
    EXPECT_EQ(holdWillChange.size(), 0);

    state.setHoldProgress(0.25);
    EXPECT_EQ(holdWillChange.size(), 1);
    ASSERT_EQ(holdChanged.size(), 1);
    // A quarter is exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(holdChanged.at(0).at(0).toDouble(), 0.25);
    EXPECT_EQ(state.holdProgress(), 0.25);

    state.setHoldProgress(0.25);
    EXPECT_EQ(holdWillChange.size(), 1);
    EXPECT_EQ(stateWillChange.size(), 0);
    // The hold object stays the same one through the updates, so connections made to it early keep
    // working.
    EXPECT_EQ(state.hold(), hold);
}

} // namespace
