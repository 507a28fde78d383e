/*
 * Checks the paste stack panel from its size arithmetic up to keyboard focus, fades and scrolling.
 * Two plain tests call the static height and placement functions; the others build a panel over a
 * live PasteStackManager through the shared fixture. Copies go in through the fixture's clipboard
 * helpers, and the results are read back from the panel's view, its navigation state and the close
 * and paste counters. Height changes, fades, scrolls and the delayed paste run on the scheduler,
 * so a test must advance it before it looks at the settled state.
 */
#include "pastestack/PasteStackPanel.h"
#include "pastestack/PasteStackGridTile.h"
#include "pastestack/PasteStackItemRow.h"
#include "pastestack/PasteStackManager.h"
#include "pastestack/PasteStackView.h"
#include "platform/memory/MemoryWindowServices.h"
#include "support/AccessibleEvents.h"
#include "support/CoreFixture.h"
#include "ui/Announcer.h"
#include "ui/NavigationState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The expected numbers fit a simple rule. An empty stack is 194 high in both modes. A list is 60
// plus 50 for each entry, at least 150 and at most 600: 4 entries give 260, 1 entry is raised from
// 110 to 150, and 11 are cut from 610 to 600. A grid is 60 plus 102 for each started row of three
// tiles, with the same ceiling: 4 entries need two rows, so 264, and 16 need six rows, so 672 is
// cut to 600.
TEST(PasteStackPanelHeight, FollowsTheStackInListAndGrid)
{
    struct Row
    {
        qsizetype count;
        int list;
        int grid;
    };
    const Row rows[] = {{0, 194, 194},  {1, 150, 162},  {2, 160, 162},  {3, 210, 162},
                        {4, 260, 264},  {7, 410, 366},  {10, 560, 468}, {11, 600, 468},
                        {13, 600, 570}, {16, 600, 600}, {100, 600, 600}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(PasteStackPanel::heightFor(row.count, false), row.list);
        EXPECT_EQ(PasteStackPanel::heightFor(row.count, true), row.grid);
    }
}

// An x of 0 stands for a panel that has not been placed: it goes 16 pixels from the right edge,
// 1920 - 320 - 16 = 1584. The vertical offset is half the spare height, (1050 - 194) / 2 = 428,
// added to the work area's own top of 30.
TEST(PasteStackPanelPlacement, RightEdgeFirstThenKeepsXAndRecentresY)
{
    const QRect workArea(0, 30, 1920, 1050);
    EXPECT_EQ(PasteStackPanel::frameFor(workArea, 0, 194), QRect(1584, 30 + 428, 320, 194));
    // A dragged panel keeps its x, but y is centred again.
    EXPECT_EQ(PasteStackPanel::frameFor(workArea, 700, 600), QRect(700, 30 + 225, 320, 600));
}

class PasteStackViewTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the stack is built from *manager, so startManager() has to run first,
        // and the base SetUp before that.
        CoreFixture::SetUp();
        startManager();
        stack = std::make_unique<PasteStackManager>(*manager, scheduler);
        stack->start();
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order of construction. The panel was given *stack and
        // the stack was given *manager, so each goes while the object it was built on still
        // exists.
        panel.reset();
        stack.reset();
        CoreFixture::TearDown();
    }

    // Tests call this themselves, so that they can start listening for accessibility events before
    // the panel appears. The callbacks only count, which lets a test tell that a paste was asked
    // for without any key reaching another program.
    void openPanel()
    {
        PasteStackPanel::Callbacks callbacks;
        callbacks.onClose = [this] { ++closes; };
        callbacks.simulatePaste = [this] { ++pastes; };
        panel = std::make_unique<PasteStackPanel>(*stack, StackItemContext{scheduler, images.get()},
                                                  &windows, std::move(callbacks));
        panel->show();
    }
    // The seed changes the picture's dimensions, pngBytes(5, 4) for seed 1 and pngBytes(6, 4) for
    // seed 2, so successive copies are different images and not repeats of one.
    void copyImage(int seed)
    {
        PasteboardContent c;
        c.setData(PasteboardType::PNG, test::pngBytes(4 + seed, 4));
        copy(c);
        scheduler.advance(0ms);
    }
    // Reads the view's display order, which changes with toggleOrder(), and not the order in which
    // the manager stores the items.
    QStringList shownContents() const
    {
        QStringList out;
        for (const ClipboardItem &item : panel->view()->displayItems())
            out.append(item.content.whole().text());
        return out;
    }

    MemoryWindowServices windows;
    std::unique_ptr<PasteStackManager> stack;
    std::unique_ptr<PasteStackPanel> panel;
    int closes = 0;
    int pastes = 0;
};

TEST_F(PasteStackViewTest, EmptyPanelSitsAtTheRightEdgeAndShowsItsHelp)
{
    // Has to exist before the panel opens, or the opening announcement would go unheard.
    test::AccessibleEvents heard;
    openPanel();
    // It opens without the focus: the opening is told.
    EXPECT_EQ(heard.announcements(), QStringList{QStringLiteral("Paste stack open, 0 items")});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(), PasteStackPanel::frameFor(area, 0, 194));
    // A paste is meant for the program the user is working in, so opening the panel must not pull
    // the focus away from it.
    EXPECT_TRUE(windows.isNoFocusPanel(panel.get()));
    EXPECT_TRUE(panel->view()->showsEmptyState());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(PasteStackViewTest, EntriesFollowThePasteOrderAndTheCount)
{
    openPanel();
    copyText(QStringLiteral("A"));
    EXPECT_EQ(panel->view()->countText(), QStringLiteral("1 item"));
    // Each new count is told to a screen reader, the focus being in another program.
    EXPECT_EQ(panel->view()->announcer()->message(), QStringLiteral("1 item"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    EXPECT_EQ(panel->view()->countText(), QStringLiteral("3 items"));
    EXPECT_EQ(panel->view()->announcer()->message(), QStringLiteral("3 items"));
    EXPECT_FALSE(panel->view()->announcer()->isHidden());
    EXPECT_EQ(shownContents(), (QStringList{"A", "B", "C"}));
    // The height is read after the clock has moved 300 ms. Three entries in a list then give 60 +
    // 3 * 50 = 210.
    scheduler.advance(300ms);
    EXPECT_EQ(panel->height(), 210);

    // C is at index 2 in A, B, C and at index 0 once the order is turned round, so the selection
    // is still on the same entry after the toggle.
    panel->navigationState()->setSelectedIndex(2);
    panel->view()->toggleOrder();
    EXPECT_EQ(shownContents(), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(panel->navigationState()->selectedIndex(), 0);
    auto *first = qobject_cast<PasteStackItemRow *>(panel->view()->entries().first());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->item().content, QStringLiteral("C"));
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(first->showsDeleteButton());
}

TEST_F(PasteStackViewTest, ClickingAnEntryPastesItAndKeepsTheSelectionInRange)
{
    openPanel();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    // Clicking C takes it off the stack at once. Index 2 is then past the end of A, B, and the
    // selection has to land on 1, the last valid index.
    qobject_cast<QAbstractButton *>(panel->view()->entries().at(2))->click();
    EXPECT_EQ(shownContents(), (QStringList{"A", "B"}));
    EXPECT_EQ(panel->navigationState()->selectedIndex(), 1);
    // The entry goes first and the simulated paste follows later: the counter is still 0 right
    // after the click and reaches 1 only when the scheduler has run.
    EXPECT_EQ(pastes, 0);
    scheduler.advance(100ms);
    scheduler.runPending();
    EXPECT_EQ(pastes, 1);
    EXPECT_TRUE(panel->isVisible());
}

// The switch to the grid happens by itself when the third image arrives. After the user has
// toggled back to the list, a fourth image must not override that choice.
TEST_F(PasteStackViewTest, ThreeImagesSwitchToTheGridOnceUntilTheUserChooses)
{
    openPanel();
    copyImage(1);
    copyImage(2);
    EXPECT_EQ(panel->view()->viewMode(), PasteStackViewMode::List);
    copyImage(3);
    EXPECT_EQ(panel->view()->viewMode(), PasteStackViewMode::Grid);
    EXPECT_TRUE(panel->isGrid());
    EXPECT_TRUE(qobject_cast<PasteStackGridTile *>(panel->view()->entries().first()));
    // Three tiles fill a single grid row, so the height settles at 60 + 102 = 162, where a list of
    // three would take 210.
    scheduler.advance(300ms);
    EXPECT_EQ(panel->height(), 162);

    panel->view()->toggleViewMode();
    copyImage(4);
    EXPECT_EQ(panel->view()->viewMode(), PasteStackViewMode::List);
}

TEST_F(PasteStackViewTest, ClearShowsTheEmptyStateAndDeleteRemovesOneEntry)
{
    openPanel();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    auto *row = qobject_cast<PasteStackItemRow *>(panel->view()->entries().at(1));
    // Emits the row's own signal, so what is tested is the way from the signal to the stack,
    // without depending on where the delete button is drawn. Index 1 is B, which leaves A.
    Q_EMIT row->deleteRequested();
    EXPECT_EQ(shownContents(), QStringList{"A"});
    panel->view()->clearStack();
    EXPECT_TRUE(panel->view()->showsEmptyState());
    // Clearing empties the stack without ending it: it stays active, ready to collect the next
    // copies.
    EXPECT_TRUE(stack->isActive());
    scheduler.advance(300ms);
    EXPECT_EQ(panel->height(), 194);
}

// With the keyboard in the stack, a Delete or a paste made from an entry leaves the focus on
// the entries (the next Space pastes again rather than closing the stack), and every Tab stop
// is named.
TEST_F(PasteStackViewTest, TheKeyboardStaysOnTheEntriesAndEveryStopIsNamed)
{
    openPanel();
    for (const char *text : {"A", "B", "C", "D"})
        copyText(QString::fromLatin1(text));
    test::AccessibleEvents heard;
    panel->takeKeyboard();
    // Qt reports a focus widget only for the active window, so the focus checks below mean nothing
    // until the window system has activated the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    // Asks for the entries anew at each call, because a delete or a paste changes them. The result
    // is -1 when the focus is on something other than an entry.
    const auto focusedEntry = [&] {
        return panel->view()->entries().indexOf(QApplication::focusWidget());
    };
    ASSERT_EQ(focusedEntry(), 0);

    struct Step
    {
        const char *what;
        Qt::Key key;
        QStringList left;
    };
    // The steps build on each other: Delete removes A, then Space pastes B, the entry that has
    // moved to the front.
    const Step steps[] = {{"Delete", Qt::Key_Delete, {"B", "C", "D"}},
                          {"a paste", Qt::Key_Space, {"C", "D"}}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Drops what the previous step recorded, so the close button check covers this step alone.
        // It also catches a focus that touches the button in passing and comes back, which the
        // final focus position would not show.
        heard.clear();
        QTest::keyClick(panel->windowHandle(), step.key);
        scheduler.runPending();
        EXPECT_EQ(shownContents(), step.left);
        EXPECT_EQ(focusedEntry(), 0);
        EXPECT_FALSE(heard.focused().contains(panel->view()->closeButton()));
    }

    QStringList stops;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(panel->windowHandle(), Qt::Key_Tab);
        stops.append(QApplication::focusWidget()->accessibleName());
    }
    // A null QString compares equal to an empty one, so this finds a stop whose accessible name is
    // blank. The joined names show where in the Tab order it sits.
    EXPECT_FALSE(stops.contains(QString())) << stops.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(stops.contains(QStringLiteral("Clear stack")));
}

TEST_F(PasteStackViewTest, NewModeFadesInAndAChangeMidWayStartsFromWhatShows)
{
    openPanel();
    copyImage(1);
    copyImage(2);
    EXPECT_EQ(panel->view()->contentOpacity(), 1);
    // Stacked directly, as a copy runs the clock past the whole fade.
    const auto stackAnotherImage = [this] {
        QList<ClipboardItem> items = stack->stackItems();
        ClipboardItem another = items.last();
        // The copy needs an id of its own to count as a separate entry. It keeps the image
        // content, so the first call brings the stack to three images and sets off the automatic
        // grid.
        another.id = QUuid::createUuid();
        items.append(another);
        stack->setStackItems(items);
    };
    stackAnotherImage();
    // The automatic grid: 0.25 s from the list's picture to the tiles.
    EXPECT_EQ(panel->view()->viewMode(), PasteStackViewMode::Grid);
    EXPECT_EQ(panel->view()->contentOpacity(), 0);
    EXPECT_TRUE(panel->view()->showsOutgoingContent());
    // 128 ms is just over half of the 250 ms fade, so the opacity must be somewhere in the middle.
    // The second 128 ms brings the total to 256 ms, just past the end.
    scheduler.advance(128ms);
    const double middle = panel->view()->contentOpacity();
    EXPECT_GT(middle, 0.3);
    EXPECT_LT(middle, 0.7);
    // Entries rebuilt mid-way take the fade's opacity instead of popping in.
    stackAnotherImage();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(
        panel->view()->entries().first()->parentWidget()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), panel->view()->contentOpacity());
    scheduler.advance(128ms);
    EXPECT_EQ(panel->view()->contentOpacity(), 1);
    EXPECT_FALSE(panel->view()->showsOutgoingContent());
    // The opacity effect exists only while the fade runs; once it is over, the content is drawn
    // without one.
    EXPECT_FALSE(panel->view()->entries().first()->parentWidget()->graphicsEffect());

    // The toggle (0.2 s), changed back mid-way: a fresh fade over the picture shown then.
    panel->view()->toggleViewMode();
    scheduler.advance(96ms);
    panel->view()->toggleViewMode();
    EXPECT_EQ(panel->view()->viewMode(), PasteStackViewMode::Grid);
    EXPECT_EQ(panel->view()->contentOpacity(), 0);
    EXPECT_TRUE(panel->view()->showsOutgoingContent());
    // 96 ms after the second toggle the 200 ms fade is not finished, though 192 ms have gone by
    // since the first. The next 112 ms make 208 ms from the restart, which completes it.
    scheduler.advance(96ms);
    EXPECT_LT(panel->view()->contentOpacity(), 1);
    scheduler.advance(112ms);
    EXPECT_EQ(panel->view()->contentOpacity(), 1);
    EXPECT_FALSE(panel->view()->showsOutgoingContent());
}

TEST_F(PasteStackViewTest, SelectionScrollsToTheMiddleOverAFifteenthOfASecond)
{
    openPanel();
    // Twenty entries would need 60 + 20 * 50 = 1060 pixels and the panel stops at 600, so the list
    // has something to scroll.
    for (int i = 0; i < 20; ++i)
        copyText(QStringLiteral("item %1").arg(i));
    scheduler.advance(300ms);
    // Qt delivers layout requests as posted events. They have to be handled here, so that the
    // entries have their final geometry before a scroll target is worked out from it.
    QCoreApplication::sendPostedEvents();
    PasteStackView *view = panel->view();
    EXPECT_EQ(view->scrollPosition(), 0);

    panel->navigationState()->setSelectedIndex(10);
    // Selecting only starts the scroll; the position moves with the clock. It is under way at 80
    // ms and over by 160 ms.
    EXPECT_EQ(view->scrollPosition(), 0);
    EXPECT_TRUE(view->isScrolling());
    scheduler.advance(80ms);
    const int middle = view->scrollPosition();
    EXPECT_GT(middle, 0);
    scheduler.advance(80ms);
    EXPECT_FALSE(view->isScrolling());
    const int end = view->scrollPosition();
    EXPECT_GT(end, middle);
    // The selected entry sits in the middle of what shows.
    QWidget *entry = view->entries().at(10);
    // The entries' parent is the scrolled content and its parent is the viewport. mapTo() requires
    // an ancestor, and measuring against the viewport gives the position as shown, with the scroll
    // included.
    QWidget *viewport = entry->parentWidget()->parentWidget();
    const int centre = entry->mapTo(viewport, entry->rect().center()).y();
    EXPECT_NEAR(centre, viewport->height() / 2, 2);

    // A new selection mid-way turns from where the scroll is, without jumping.
    panel->navigationState()->setSelectedIndex(1);
    scheduler.advance(48ms);
    const int turning = view->scrollPosition();
    panel->navigationState()->setSelectedIndex(18);
    EXPECT_EQ(view->scrollPosition(), turning);
    scheduler.advance(16ms);
    // One 16 ms step may move the list by 60 pixels at most. A scroll that restarted from its old
    // origin or went straight to the new target would show up here as a larger jump.
    EXPECT_LE(std::abs(view->scrollPosition() - turning), 60);
    scheduler.advance(150ms);
    EXPECT_GT(view->scrollPosition(), end);
}

} // namespace
} // namespace sw
