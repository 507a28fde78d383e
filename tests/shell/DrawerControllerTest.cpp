/*
 * Feeds key and mouse events straight to DrawerController::handleDrawerEvent() and checks the
 * commands it raises in NavigationState, when the drawer opens and closes, where the focus goes
 * back to and when a paste is sent. The hooks read the fixture's flags and count or time the
 * calls, so a test plays the preview, the editors and the other windows by setting members. A true
 * result means the controller used the event up; false lets it go on to the window. Slides, holds
 * and waits run on the virtual scheduler; the last test alone also needs real window focus.
 */
#include "shell/DrawerController.h"

#include "drawer/drag/DragState.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "support/CoreFixture.h"
#include "support/FakeActiveWindow.h"
#include "ui/NavigationState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Command = NavigationState::Command;

using test::FakeActiveWindow;

// A German keyboard: the key at the US "Z" position prints y.
class FakeLayout : public KeyboardLayout
{
public:
    // send() passes this as the event's scan code. Codes other than this one, among them the 0
    // that press() sends, have no position in this layout.
    static constexpr quint32 ZPosition = 52;
    std::optional<quint32> carbonKeyCode(quint32 native) const override
    {
        return native == ZPosition ? std::optional<quint32>(CarbonKey::Z) : std::nullopt;
    }
    std::optional<quint32> nativeKeyCode(quint32) const override { return std::nullopt; }
};

constexpr ActiveWindow::WindowId TargetWindow = 0x2a00007;

class DrawerControllerTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        clock.scheduler = &scheduler;
        startManager();
        // The application and the window in front when the drawer opens become the paste target,
        // so both are in place before a test opens it.
        RunningApplication editor;
        editor.localizedName = QStringLiteral("Editor");
        workspace.setFrontmost(editor);
        active.active = TargetWindow;

        DrawerHooks hooks;
        hooks.isWelcomeVisible = [this] { return welcomeVisible; };
        hooks.companions = [this] { return companions; };
        hooks.isPreviewVisible = [this] { return previewVisible; };
        hooks.isPreviewEditing = [this] { return previewEditing; };
        hooks.cancelPreviewEditing = [this] { ++cancelledEditing; };
        // Clears the flag too, as a real preview would vanish: the next question about it must
        // find it closed, or a cascade of Escapes would stop here.
        hooks.closePreview = [this] {
            ++closedPreview;
            previewVisible = false;
        };
        hooks.editSelectedItem = [this] { ++edits; };
        hooks.isSharingPickerOpen = [this] { return sharingPickerOpen; };
        hooks.simulatePaste = [this] { pastes.append(scheduler.now()); };
        hooks.screen = [] { return QGuiApplication::primaryScreen(); };
        // Scheduler and clock are separate services here, so a test can set the wall clock back
        // without moving a timer.
        controller = std::make_unique<DrawerController>(
            DrawerServices{scheduler, clock, *settings,
                           [this]() -> ClipboardManager & { return *manager; }, nullptr, &active,
                           &workspace, &layout},
            std::move(hooks));
    }

    void TearDown() override
    {
        controller.reset();
        // The drag state is shared by the whole process; a test that stops in mid-drag must not
        // leave its item to the next one.
        DragState::shared().setDraggedItemId(std::nullopt);
        CoreFixture::TearDown();
    }

    // Opens the drawer and lets 200 ms pass for the slide. The reference lasts as long as this
    // drawer does; one opened later may be another panel.
    ContentPanel &open()
    {
        controller->showDrawer();
        scheduler.advance(200ms);
        closedPreview = 0; // opening closes any preview first
        return *controller->contentWindow();
    }
    // Looked up at each call because the panel changes with the drawer. After a close
    // contentWindow() is null, so this must not be used then.
    NavigationState &nav() { return controller->contentWindow()->navigationState(); }
    QWindow *panelWindow() { return controller->contentWindow()->windowHandle(); }

    // Calls the handler directly instead of posting the event, so the result shows whether the
    // controller consumed it. A release and a press given the same time form a repeat pair; repeat
    // sets Qt's own auto-repeat mark.
    bool send(QEvent::Type type, int key, Qt::KeyboardModifiers mods = {}, const QString &text = {},
              bool repeat = false, quint64 time = 0, quint32 native = 0)
    {
        QKeyEvent event(type, key, mods, native, 0, 0, text, repeat);
        event.setTimestamp(time);
        return controller->handleDrawerEvent(panelWindow(), &event);
    }
    bool press(int key, Qt::KeyboardModifiers mods = {}, const QString &text = {})
    {
        return send(QEvent::KeyPress, key, mods, text);
    }
    bool click(QWindow *window)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, {});
        return controller->handleDrawerEvent(window, &event);
    }

    // Lists the raised commands in the order of the enumeration, not in the order they were
    // raised.
    QList<Command> raised()
    {
        QList<Command> result;
        for (int i = 0; i < NavigationState::commandCount; ++i) {
            if (nav().isRaised(Command(i)))
                result.append(Command(i));
        }
        return result;
    }

    // Puts a text and an image item in the history; returns their ids.
    std::pair<QUuid, QUuid> addItems()
    {
        ClipboardItem text;
        text.content = QStringLiteral("hello");
        ClipboardItem image;
        // Of type File although the path names a picture: the tests use it as the card whose
        // preview opens at key-down, while the text card waits for the release.
        image.type = ClipboardItem::ClipboardType::File;
        image.content = QStringLiteral("/tmp/picture.png");
        manager->importItems({text, image});
        return {text.id, image.id};
    }

    // The scheduler's virtual time, which a test may set back like a wall clock.
    struct SteppingClock : Clock
    {
        const ManualScheduler *scheduler = nullptr;
        // Added to the scheduler's time and to nothing else: a negative value turns the clock back
        // while timers run on.
        qint64 offsetMs = 0;
        QDateTime now() const override { return scheduler->now().addMSecs(offsetMs); }
    } clock;
    FakeActiveWindow active;
    FakeLayout layout;
    std::unique_ptr<DrawerController> controller;

    bool welcomeVisible = false;
    bool previewVisible = false;
    bool previewEditing = false;
    bool sharingPickerOpen = false;
    int cancelledEditing = 0;
    int closedPreview = 0;
    int edits = 0;
    QList<QDateTime> pastes;
    DrawerCompanions companions;
};

TEST_F(DrawerControllerTest, KeyTableTurnsKeysIntoCommands)
{
    const auto ctrl = Qt::ControlModifier;
    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool searching;
        bool fieldFocused;
        // The one command the key must raise, or none. A key can be consumed without a command, as
        // a letter typed while the search is open but its field is not focused.
        std::optional<Command> command;
        bool consumed;
    } rows[] = {
        {"Return", Qt::Key_Return, {}, "\r", false, false, Command::SelectAndDismiss, true},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "\r", false, false,
         Command::PastePlainAndDismiss, true},
        {"Ctrl+C", Qt::Key_C, ctrl, "\x03", false, false, Command::CopyCurrent, true},
        {"Ctrl+C in the field copies its text", Qt::Key_C, ctrl, "\x03", true, true, {}, false},
        {"slash", Qt::Key_Slash, {}, "/", false, false, Command::FocusSearch, true},
        {"slash in the field", Qt::Key_Slash, {}, "/", true, true, {}, false},
        {"Ctrl+Left", Qt::Key_Left, ctrl, {}, false, false, Command::MovePinboardLeft, true},
        {"Ctrl+Right", Qt::Key_Right, ctrl, {}, false, false, Command::MovePinboardRight, true},
        {"Up while searching", Qt::Key_Up, {}, {}, true, true, Command::CloseSearch, true},
        {"Right while searching", Qt::Key_Right, {}, {}, true, false, Command::CloseSearch, true},
        {"letter", Qt::Key_A, {}, "a", false, false, Command::FocusSearch, true},
        {"letter while searching", Qt::Key_A, {}, "a", true, false, {}, true},
        {"z starts a search", Qt::Key_Z, {}, "z", false, false, Command::FocusSearch, true},
        {"letter in the field", Qt::Key_A, {}, "a", true, true, {}, false},
        {"punctuation", Qt::Key_Exclam, Qt::ShiftModifier, "!", false, false, {}, false},
        {"Alt+letter", Qt::Key_A, Qt::AltModifier, "a", false, false, {}, false},
        {"Backspace", Qt::Key_Backspace, {}, "\b", false, false, Command::DeleteCurrent, true},
        {"Linux Delete", Qt::Key_Delete, {}, {}, false, false, Command::DeleteCurrent, true},
        {"Backspace while searching", Qt::Key_Backspace, {}, "\b", true, false, {}, false},
        {"Escape while searching",
         Qt::Key_Escape,
         {},
         {},
         true,
         true,
         Command::ClearAndCloseSearch,
         true},
        {"F5", Qt::Key_F5, {}, {}, false, false, {}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Opened anew for each row; the flags raised by the row before would otherwise still be
        // up.
        ContentPanel &panel = open();
        panel.setSearching(row.searching);
        panel.setSearchFieldFocused(row.fieldFocused);
        EXPECT_EQ(press(row.key, row.mods, row.text), row.consumed);
        scheduler.runPending();
        const QList<Command> expected =
            row.command ? QList<Command>{*row.command} : QList<Command>{};
        EXPECT_EQ(raised(), expected);
    }
}

TEST_F(DrawerControllerTest, CtrlDigitChoosesOnlyExistingCards)
{
    open();
    nav().setItemCount(3);
    // With three cards there is no fifth: the key is used up, but the selection stays and no
    // command is raised.
    EXPECT_TRUE(press(Qt::Key_5, Qt::ControlModifier, QStringLiteral("5")));
    EXPECT_EQ(nav().selectedIndex(), 0);
    EXPECT_TRUE(raised().isEmpty());
    EXPECT_TRUE(press(Qt::Key_2, Qt::ControlModifier, QStringLiteral("2")));
    EXPECT_EQ(nav().selectedIndex(), 1);
    EXPECT_EQ(raised(), QList<Command>{Command::SelectAndDismiss});

    nav().setShouldSelectAndDismiss(false);
    nav().setItemCount(12);
    EXPECT_TRUE(press(Qt::Key_0, Qt::ControlModifier, QStringLiteral("0")));
    EXPECT_EQ(nav().selectedIndex(), 9);
}

TEST_F(DrawerControllerTest, KeysAreRecognisedByPosition)
{
    ContentPanel &panel = open();
    ClipboardItem item;
    item.content = QStringLiteral("gone");
    manager->importItems({item});
    // Gives undo something to bring back. The history is empty before the key press, so the item
    // found afterwards comes from it.
    manager->deleteItem(manager->history().first());
    scheduler.runPending();
    ASSERT_TRUE(manager->history().isEmpty());
    // Ctrl and the key at the Z position, which prints y on this keyboard, undoes.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier, QStringLiteral("\x19"),
                     false, 0, FakeLayout::ZPosition));
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 1);
    EXPECT_FALSE(panel.isSearching());
}

TEST_F(DrawerControllerTest, TypingCollectsTheSearchText)
{
    open();
    // The key code stays A while the text changes, so "abc" shows that the search collects the
    // event's text and not its key.
    for (const char *letter : {"a", "b", "c"})
        EXPECT_TRUE(press(Qt::Key_A, {}, QString::fromLatin1(letter)));
    EXPECT_EQ(nav().pendingSearchText(), QStringLiteral("abc"));
    EXPECT_TRUE(nav().shouldFocusSearch());
}

TEST_F(DrawerControllerTest, ArrowsMoveWithinTheCards)
{
    open();
    nav().setItemCount(3);
    // Four presses on three cards: the index goes to 1, then 2, and stays at 2 for the last two,
    // with no wrap to the first.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(nav().selectedIndex(), 2);
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(nav().selectedIndex(), 1);
    // A held Ctrl+Right does not run through the pinboards.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier, {}, true));
    EXPECT_TRUE(raised().isEmpty());
    EXPECT_EQ(nav().selectedIndex(), 1);
}

TEST_F(DrawerControllerTest, EditingAPinboardNameGetsEveryKey)
{
    ContentPanel &panel = open();
    panel.setEditingPinboard(true);
    // False for each key, so the name field gets them: Escape must not close the drawer and Return
    // must not choose a card.
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Left, Qt::Key_A})
        EXPECT_FALSE(press(key, {}, QStringLiteral("a")));
    scheduler.runPending();
    EXPECT_TRUE(raised().isEmpty());
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(DrawerControllerTest, CtrlKeyIsTheCommandKey)
{
    open();
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Control));
    EXPECT_TRUE(nav().isCommandHeld());
    // The release of Ctrl still carries the Ctrl modifier, so the controller has to go by the key;
    // the modifiers would say it is held.
    EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_FALSE(nav().isCommandHeld());
}

TEST_F(DrawerControllerTest, EscapeCascade)
{
    ContentPanel &panel = open();
    QSignalSpy closed(controller.get(), &DrawerController::drawerClosed);
    // Three layers are open over the drawer at once, and each Escape may close just one: first the
    // editing, then the search, then the preview, then the drawer.
    previewEditing = true;
    previewVisible = true;
    panel.setSearching(true);
    const auto escape = [&] {
        EXPECT_TRUE(press(Qt::Key_Escape));
        scheduler.runPending();
    };
    escape();
    EXPECT_EQ(cancelledEditing, 1);
    // The hook merely counts, so the test ends the editing itself; with the flag still up the next
    // Escape would go to the editing again. The search is likewise ended by hand below.
    previewEditing = false;
    escape();
    EXPECT_TRUE(nav().shouldClearAndCloseSearch());
    panel.setSearching(false);
    escape();
    EXPECT_EQ(closedPreview, 1);
    EXPECT_EQ(closed.count(), 0);
    escape();
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(controller->contentWindow(), nullptr);
}

TEST_F(DrawerControllerTest, HoldingSpaceOnTextOpensTheEditorThroughAutoRepeat)
{
    open();
    const auto [textId, fileId] = addItems();
    nav().setSelectedItemId(textId);
    // The stamps given to send() are not tied to the scheduler. What matters is that a repeat's
    // release and the press after it share one.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 1000));
    EXPECT_TRUE(nav().isHoldingSpace());
    scheduler.advance(250ms);
    // 250 ms of a 500 ms hold is one half; the tolerance allows for progress that moves in steps.
    EXPECT_NEAR(nav().holdProgress(), 0.5, 0.05);
    // Auto-repeat: Qt marks the pair, or it is only told by the shared time stamp.
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), true, 1300));
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), true, 1300));
    scheduler.advance(30ms);
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 1340));
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 1340));
    scheduler.runPending();
    EXPECT_TRUE(nav().isHoldingSpace());
    EXPECT_EQ(edits, 0);

    // 250 + 30 + 250 = 530 ms since the key went down, just past the 500 ms. Had the last repeat
    // restarted the hold, it would stand at 250 ms and no editor would open.
    scheduler.advance(250ms);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(closedPreview, 1);
    EXPECT_FALSE(nav().isHoldingSpace());
    EXPECT_EQ(nav().holdProgress(), 0);
    EXPECT_TRUE(controller->isHoldCompleted());
    // The release after the editor opened does nothing more.
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 1600));
    // After this gap with no press of the same stamp the release counts as real. It ends the
    // completed hold, and does not show the preview as a short press would.
    scheduler.advance(SpaceHoldGesture::RepeatGap);
    EXPECT_FALSE(nav().shouldShowPreview());
    EXPECT_FALSE(controller->isHoldCompleted());
}

// X11 sends a held key's repeats as release/press pairs sharing a time stamp, and Qt leaves some
// of them unmarked (the press may even come a turn after its release). Until the key is really
// up, none of them starts a hold or toggles the preview again.
TEST_F(DrawerControllerTest, UnmarkedAutoRepeatPairsDoNotStartAgain)
{
    open();
    const auto [textId, fileId] = addItems();
    const auto repeatPairs = [this](quint64 from) {
        for (quint64 t = from; t < from + 200; t += 40) {
            send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, t);
            // Lets a turn pass between the halves of a pair, so the release is seen before the
            // press that takes it back.
            scheduler.runPending();
            EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, t));
            scheduler.advance(40ms);
            EXPECT_FALSE(nav().isHoldingSpace()) << t;
        }
    };
    nav().setSelectedItemId(textId);
    send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 1000);
    scheduler.advance(500ms);
    ASSERT_EQ(edits, 1);
    repeatPairs(1660);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(closedPreview, 1);
    send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 2000);
    scheduler.advance(100ms);
    EXPECT_FALSE(controller->isHoldCompleted());
    EXPECT_FALSE(nav().shouldShowPreview());

    // A file card's preview opens once at key-down and stays while the key is held.
    nav().setSelectedItemId(fileId);
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 3000));
    EXPECT_TRUE(nav().shouldShowPreview());
    // Raising the command shows nothing by itself here; the flag plays the preview that has
    // opened. A repeat taken for a new press would now close it and be counted.
    previewVisible = true;
    closedPreview = 0;
    repeatPairs(3660);
    EXPECT_EQ(closedPreview, 0);
    send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 4000);
    scheduler.advance(100ms);
    EXPECT_EQ(closedPreview, 0);
    // The next real press closes it.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 4500));
    EXPECT_EQ(closedPreview, 1);
}

TEST_F(DrawerControllerTest, ShortSpacePressTogglesThePreview)
{
    open();
    const auto [textId, fileId] = addItems();
    nav().setSelectedItemId(textId);
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 10));
    scheduler.advance(300ms);
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 310));
    // The preview has to wait for the gap, since until then the release could be the first half of
    // a repeat pair.
    scheduler.advance(SpaceHoldGesture::RepeatGap);
    EXPECT_TRUE(nav().shouldShowPreview());
    EXPECT_FALSE(nav().isHoldingSpace());
    // Past the 500 ms mark counted from the press: a hold timer that was still running would have
    // opened the editor by now.
    scheduler.advance(500ms);
    EXPECT_EQ(edits, 0);

    // A file card previews at key-down; its release goes on.
    nav().setShouldShowPreview(false);
    nav().setSelectedItemId(fileId);
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 900));
    EXPECT_TRUE(nav().shouldShowPreview());
    EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "), false, 950));

    previewVisible = true;
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "), false, 990));
    EXPECT_EQ(closedPreview, 1);
}

TEST_F(DrawerControllerTest, SpaceInTheSearchFieldIsTyped)
{
    ContentPanel &panel = open();
    const auto [textId, fileId] = addItems();
    nav().setSelectedItemId(fileId);
    panel.setSearching(true);
    EXPECT_FALSE(press(Qt::Key_Space, {}, QStringLiteral(" ")));
    // Moving to the cards ends the typing, and from then on Space is the preview key again,
    // although the panel is still marked as searching.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(panel.hasNavigatedFromSearch());
    nav().setShouldCloseSearch(false);
    EXPECT_TRUE(press(Qt::Key_Space, {}, QStringLiteral(" ")));
    EXPECT_TRUE(nav().shouldShowPreview());
}

TEST_F(DrawerControllerTest, ClicksOutsideTheProgramsCompanionsHide)
{
    open();
    QWidget settingsWindow;
    QWidget guide;
    settingsWindow.show();
    guide.show();
    // Set after the opening, so the companions have to be asked for at the click and not
    // remembered from the start.
    companions.settings = &settingsWindow;
    QSignalSpy closed(controller.get(), &DrawerController::drawerClosed);

    EXPECT_FALSE(click(panelWindow()));
    EXPECT_FALSE(click(settingsWindow.windowHandle()));
    // A popup of a companion (a menu, a combo box's list) counts as that companion.
    QMenu menu(&settingsWindow);
    menu.addAction(QStringLiteral("Entry"));
    menu.popup(QPoint(10, 10));
    ASSERT_NE(menu.windowHandle(), nullptr);
    EXPECT_FALSE(click(menu.windowHandle()));
    menu.hide();
    sharingPickerOpen = true;
    // guide is no companion; the open picker is what keeps this click from hiding the drawer. The
    // same click does hide it below, once the flag is down.
    EXPECT_FALSE(click(guide.windowHandle()));
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 0);

    sharingPickerOpen = false;
    EXPECT_FALSE(click(guide.windowHandle())); // the click still reaches its window
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(DrawerControllerTest, ToggleOpensAndClosesAndGivesTheFocusBack)
{
    QSignalSpy closed(controller.get(), &DrawerController::drawerClosed);
    controller->toggleDrawer();
    ContentPanel *panel = controller->contentWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(controller->pasteTargetWindow(), TargetWindow);
    EXPECT_EQ(controller->pasteTargetName(), QStringLiteral("Editor"));
    // A second press before the slide ends finds the drawer open.
    controller->toggleDrawer();
    EXPECT_TRUE(active.activations.isEmpty());
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(controller->contentWindow(), nullptr);
    EXPECT_EQ(active.activations, QList<ActiveWindow::WindowId>{TargetWindow});
    EXPECT_TRUE(pastes.isEmpty());
}

// With our own window in front (the first-run guide asks for that) there is nothing to paste
// into, so the card menu names no target.
TEST_F(DrawerControllerTest, OwnWindowInFrontIsNoPasteTarget)
{
    RunningApplication own;
    own.localizedName = QStringLiteral("Stashwell");
    own.bundleIdentifier = Workspace::OwnBundleIdentifier;
    workspace.setFrontmost(own);
    open();
    EXPECT_EQ(controller->pasteTargetName(), QString());
    controller->hideDrawer();
    scheduler.advance(300ms);
    workspace.setFrontmost(std::nullopt);
    open();
    EXPECT_EQ(controller->pasteTargetName(), QString());
}

TEST_F(DrawerControllerTest, PasteWaitsUntilTheTargetIsActive)
{
    open();
    // An id other than the target's will do; the paste has to be held back while it is the active
    // one.
    active.active = 0x999; // the drawer has the focus
    controller->hideDrawer(true);
    scheduler.advance(ContentPanel::SlideDuration + 20ms);
    // The target has been asked to come forward, once, but is not active yet. A paste now would go
    // to the wrong window.
    ASSERT_EQ(active.activations, QList<ActiveWindow::WindowId>{TargetWindow});
    EXPECT_TRUE(pastes.isEmpty());
    scheduler.advance(50ms);
    EXPECT_TRUE(pastes.isEmpty());
    const QDateTime activatedAt = scheduler.now();
    active.active = TargetWindow;
    scheduler.advance(20ms);
    ASSERT_EQ(pastes.size(), 1);
    EXPECT_LE(activatedAt.msecsTo(pastes.first()), 20);
    scheduler.advance(1s);
    EXPECT_EQ(pastes.size(), 1);
}

TEST_F(DrawerControllerTest, PasteGivesUpWaitingAfter300Milliseconds)
{
    open();
    active.active = 0x999;
    controller->hideDrawer(true);
    scheduler.advance(ContentPanel::SlideDuration + 20ms);
    const QDateTime closedAt = scheduler.now();
    // closedAt is read up to 20 ms after the wait began, so 280 ms more stay within its 300.
    scheduler.advance(280ms);
    EXPECT_TRUE(pastes.isEmpty());
    scheduler.advance(100ms);
    ASSERT_EQ(pastes.size(), 1);
    // 280 + 100 ms have passed, yet the paste must have come at 320 ms at the latest: 300 ms of
    // waiting and 20 ms for the last look.
    EXPECT_LE(closedAt.msecsTo(pastes.first()), 320);

    // A wall clock set back an hour during the wait does not hold the paste for that hour.
    pastes.clear();
    open();
    controller->hideDrawer(true);
    scheduler.advance(ContentPanel::SlideDuration + 20ms);
    clock.offsetMs = -3600 * 1000;
    scheduler.advance(400ms);
    EXPECT_EQ(pastes.size(), 1);
}

TEST_F(DrawerControllerTest, ReopeningDuringTheSlideKeepsTheNewDrawer)
{
    open();
    ContentPanel *first = controller->contentWindow();
    controller->hideDrawer(true);
    scheduler.advance(40ms);
    // The sliding panel still has the focus when the drawer opens again.
    active.active = ActiveWindow::WindowId(first->windowHandle()->winId());
    // The window in front is now the leaving panel. Taking it as the target would paste into our
    // own window, so the earlier target has to be kept.
    controller->showDrawer();
    ContentPanel *second = controller->contentWindow();
    ASSERT_NE(second, first);
    // The first panel's slide ends in this time. Its end must not remove the second drawer,
    // activate the target or send the paste it was asked for.
    scheduler.advance(300ms);
    EXPECT_EQ(controller->contentWindow(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(controller->pasteTargetWindow(), TargetWindow);
    EXPECT_TRUE(active.activations.isEmpty()); // the new drawer keeps the focus
    EXPECT_TRUE(pastes.isEmpty());
}

// The shortcut pressed while the drawer slides out (just after an editor opened from it took
// over) brings a drawer back rather than hiding the leaving one again.
TEST_F(DrawerControllerTest, AShortcutPressWhileTheDrawerSlidesOutOpensItAgain)
{
    ContentPanel *first = &open();
    controller->hideDrawer(false);
    scheduler.advance(40ms);
    controller->toggleDrawer();
    ContentPanel *second = controller->contentWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    scheduler.advance(300ms);
    EXPECT_EQ(controller->contentWindow(), second);
    EXPECT_TRUE(second->isVisible());

    // Once it is in, the next press hides it.
    controller->toggleDrawer();
    scheduler.advance(300ms);
    EXPECT_EQ(controller->contentWindow(), nullptr);
}

TEST_F(DrawerControllerTest, TheGuideHearsTheShortcut)
{
    welcomeVisible = true;
    QSignalSpy heard(controller.get(), &DrawerController::onboardingHotkeyPressed);
    controller->toggleDrawer(); // toggle, then the show it runs
    EXPECT_EQ(heard.count(), 2);
    controller->hideDrawer(false);
    scheduler.advance(200ms);
    // Hiding is not heard; a direct show adds one to the two from the toggle.
    controller->showDrawer();
    EXPECT_EQ(heard.count(), 3);
}

TEST_F(DrawerControllerTest, LosingTheFocusHidesUnlessACompanionHasIt)
{
    QWidget preview;
    QWidget editor;
    companions.preview = &preview;
    companions.richTextEditors = {&editor};
    QSignalSpy closed(controller.get(), &DrawerController::drawerClosed);
    // Waits in real time for the window system to move the focus; the scheduler's 200 ms below
    // then give a hide the time to finish.
    const auto focus = [](QWidget &w) {
        w.show();
        w.activateWindow();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle(); });
    };
    ContentPanel &panel = open();
    ASSERT_TRUE(focus(panel));
    ASSERT_TRUE(focus(preview));
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 0);

    // During a card drag nothing hides.
    ASSERT_TRUE(focus(panel));
    DragState::shared().setDraggedItemId(QUuid::createUuid());
    ASSERT_TRUE(focus(editor));
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 0);
    DragState::shared().setDraggedItemId(std::nullopt);

    // The editor keeps the drawer by the wider check, but the panel's own check hides it.
    ASSERT_TRUE(focus(panel));
    ASSERT_TRUE(focus(editor));
    // The same move as in the drag step, but with the drag ended, so the drag was what held the
    // drawer open.
    scheduler.advance(200ms);
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
} // namespace sw
