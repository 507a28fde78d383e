/*
 * Checks the drawer's window: its height on opening, the slides in and out, resizing, the frame of
 * the editor above it, and the hiding on loss of focus. The fixture builds real settings on a
 * temporary file and gives the panel a manual scheduler, so a slide moves only when a test
 * advances virtual time. Most tests follow one order: store a height if needed, make the panel,
 * call setupAndShow() with the primary screen, finish the slide, then compare geometry with the
 * screen's work area. Focus is the exception, as it comes from the window system and is waited for
 * in real time.
 */
#include "drawer/panel/ContentPanel.h"

#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "ui/NavigationState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

class ContentPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings work on this store by reference, and the store on a file in the temporary
        // directory. The members are declared in that order so that each is destroyed before what
        // it depends on.
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, nullptr);
        screen = QGuiApplication::primaryScreen();
        // A fatal failure here keeps the tests from running with a null screen, which the next
        // line would dereference.
        ASSERT_NE(screen, nullptr);
        area = screen->availableGeometry();
    }

    std::unique_ptr<ContentPanel> makePanel()
    {
        // The same scheduler fills both scheduler arguments, so one call to advance() moves
        // everything the panel has timed.
        return std::make_unique<ContentPanel>(nullptr, nullptr, *settings, scheduler, scheduler);
    }

    // Runs the slide to its end on virtual time.
    void finishSlide() { scheduler.advance(ContentPanel::SlideDuration + 20ms); }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    ManualScheduler scheduler;
    QScreen *screen = nullptr;
    QRect area;
};

TEST_F(ContentPanelTest, OpensAcrossTheWorkAreaBottomWithTheStoredHeight)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Heights outside [220, 450] open unchanged; a damaged value opens at the default, and one
    // taller than the work area (-1 below) at the work area's height.
    const struct
    {
        double stored;
        int expected;
    } rows[] = {{308, 308}, {100, 100},  {500, 500},    {0, 308},   {-40, 308}, {nan, 308},
                {inf, 308}, {-inf, 308}, {1e-300, 308}, {5000, -1}, {1e10, -1}};
    // Each row is copied, not bound by reference, because the -1 mark is replaced below by the
    // work area's height, known only at run time. The rows need a work area at least 500 and at
    // most 5000 points high. The value 1e-300 is positive but far below one pixel, and so counts
    // as damaged.
    for (auto row : rows) {
        SCOPED_TRACE(row.stored);
        if (row.expected < 0)
            row.expected = area.height();
        settings->setDrawerHeight(row.stored);
        // A new panel for each row, so that every opening starts from the height just stored.
        auto panel = makePanel();
        ASSERT_TRUE(panel->setupAndShow(screen));
        finishSlide();
        // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 is the edge below
        // it. On a work area with rows 0 to 799, a height of 308 puts the top at 800 - 308 = 492.
        const QRect expected(area.left(), area.bottom() + 1 - row.expected, area.width(),
                             row.expected);
        EXPECT_EQ(panel->restingFrame(), expected);
        EXPECT_EQ(panel->geometry(), expected);
        EXPECT_EQ(panel->contentWidget()->geometry(), QRect(0, 0, area.width(), row.expected));
    }
}

TEST_F(ContentPanelTest, SlidesStayInsideTheWorkAreaWithTheBottomEdgeFixed)
{
    auto panel = makePanel();
    ASSERT_TRUE(panel->setupAndShow(screen));
    EXPECT_TRUE(panel->isVisible()); // at once, so a second hot-key press finds it open
    EXPECT_TRUE(panel->isSliding());
    int lastHeight = 0;
    // The first round looks at the frame before any time has passed; later ones follow at 16 ms.
    // Heights may repeat but never shrink, so the loop also holds if the slide ends before its
    // tenth step.
    for (int step = 0; step < 10; ++step) {
        const QRect frame = panel->geometry();
        EXPECT_TRUE(area.contains(frame)) << step;
        EXPECT_EQ(frame.bottom(), area.bottom());
        EXPECT_GE(frame.height(), lastHeight);
        // The content rises with the top edge at its full height: the top rows X keeps of the
        // window on each resize are what belongs there, never a stale header.
        EXPECT_EQ(panel->contentWidget()->geometry(), QRect(0, 0, frame.width(), 308)) << step;
        lastHeight = frame.height();
        scheduler.advance(16ms);
    }
    finishSlide();
    EXPECT_FALSE(panel->isSliding());
    EXPECT_EQ(panel->geometry().height(), 308);

    int completions = 0;
    panel->animateSlideOut([&] { ++completions; });
    // Part of the way down: the window has begun to shrink, but the completion must wait for the
    // end.
    scheduler.advance(60ms);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(area.contains(panel->geometry()));
    EXPECT_LT(panel->geometry().height(), 308);
    finishSlide();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(panel->geometry().bottom(), area.bottom());
    EXPECT_LE(panel->geometry().height(), 1);
}

TEST_F(ContentPanelTest, SlideOutInterruptingTheSlideInEndsOnce)
{
    auto panel = makePanel();
    ASSERT_TRUE(panel->setupAndShow(screen));
    // Stops the opening part of the way, so that the slide out has to start from an unfinished
    // height.
    scheduler.advance(48ms);
    int first = 0;
    int second = 0;
    panel->animateSlideOut([&] { ++first; });
    panel->animateSlideOut([&] { ++second; }); // a second hide only replaces the completion
    finishSlide();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_LE(panel->geometry().height(), 1);
}

TEST_F(ContentPanelTest, WithoutScreenStaysHiddenAndClosesAtOnce)
{
    auto panel = makePanel();
    EXPECT_FALSE(panel->setupAndShow(nullptr));
    EXPECT_FALSE(panel->isVisible());
    bool done = false;
    // There is no slide to wait for without a screen, so the completion runs inside the call and
    // no time is advanced before the check.
    panel->animateSlideOut([&] { done = true; });
    EXPECT_TRUE(done);
    panel->resize(300.0);
    // Still the default: a resize without a screen must not overwrite the stored height.
    EXPECT_EQ(settings->drawerHeight(), 308);
}

TEST_F(ContentPanelTest, ResizeLimitsTheHeight)
{
    // requested, work-area height, result
    const struct
    {
        // The upper limit is the smaller of 450 and 0.4 of the work area, the lower one 220, and
        // the upper limit wins when they cross. So 900 gives 360, 2000 gives 800 cut to 450, and
        // 500 gives 200, which holds even for a request of 100.
        double requested, workArea, expected;
    } rows[] = {{100, 900, 220}, {600, 900, 360}, {300, 900, 300}, {2000, 2000, 450},
                {100, 500, 200}, {300, 500, 200}, {-1e9, 900, 220}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.requested << " on " << row.workArea);
        EXPECT_DOUBLE_EQ(ContentPanel::clampedHeight(row.requested, row.workArea), row.expected);
    }
}

TEST_F(ContentPanelTest, ResizeMovesTheTopEdgeAndStoresTheHeight)
{
    settings->setDrawerHeight(600); // used as stored until the first drag
    auto panel = makePanel();
    ASSERT_TRUE(panel->setupAndShow(screen));
    finishSlide();
    const double limit = std::min(0.4 * area.height(), 450.0);
    panel->resize(1000.0);
    // The setting keeps the exact value while the window takes the rounded one, so the two are
    // compared differently.
    EXPECT_DOUBLE_EQ(settings->drawerHeight(), limit);
    EXPECT_EQ(panel->geometry().bottom(), area.bottom());
    EXPECT_EQ(panel->geometry().height(), qRound(limit));
    EXPECT_EQ(panel->contentWidget()->height(), qRound(limit));

    panel->resize(10.0);
    // Taken from clampedHeight() and not written as 220, because a work area under 550 points has
    // an upper limit below that.
    const double low = ContentPanel::clampedHeight(10, area.height());
    EXPECT_DOUBLE_EQ(settings->drawerHeight(), low);
    EXPECT_EQ(panel->geometry().height(), qRound(low));
    EXPECT_EQ(panel->geometry().bottom(), area.bottom());
}

TEST_F(ContentPanelTest, EditorSitsAboveTheSelectedCardInsideTheWorkArea)
{
    settings->setDrawerHeight(308);
    auto panel = makePanel();
    ASSERT_TRUE(panel->setupAndShow(screen));
    finishSlide();
    const QRect drawer = panel->restingFrame();

    settings->setShowKeyboardHints(false);
    panel->navigationState().setSelectedIndex(0);
    const QRect withoutHints = panel->editorFrame();
    settings->setShowKeyboardHints(true);
    const QRect withHints = panel->editorFrame();
    EXPECT_EQ(withoutHints.size(), QSize(500, 400));
    // The frame's bottom() is its last row, so a gap of 12 ends at top - 13.
    EXPECT_EQ(withoutHints.bottom(), drawer.top() - 13); // 12 points of gap
    // Hints make cards 28 points smaller: the centre of the first card moves 14 to the left,
    // unless the left clamp holds both.
    const int side = 308 - 64;
    // With a side of 244 the centre lies 20 + 122 = 142 from the drawer's left edge. Half the
    // editor's width of 500 taken off gives -108, so the clamp at 16 decides when the drawer
    // starts at the work area's edge.
    const int expectedX = std::max(area.left() + 16, drawer.left() + 20 + side / 2 - 250);
    EXPECT_EQ(withoutHints.x(), expectedX);
    EXPECT_LE(withHints.x(), withoutHints.x());

    panel->navigationState().setSelectedIndex(200);
    // A card far to the right meets the other clamp: 500 of width plus a margin of 16 is 516 from
    // the right edge.
    EXPECT_EQ(panel->editorFrame().x(), area.right() + 1 - 516);
}

TEST_F(ContentPanelTest, LeavingTheSearchForgetsTheNavigation)
{
    auto panel = makePanel();
    panel->setSearching(true);
    panel->setNavigatedFromSearch(true);
    // Setting the search on again while it is on must not clear the flag; only leaving the search
    // does.
    panel->setSearching(true);
    EXPECT_TRUE(panel->hasNavigatedFromSearch());
    panel->setSearching(false);
    EXPECT_FALSE(panel->hasNavigatedFromSearch());
}

TEST_F(ContentPanelTest, LosingFocusHidesUnlessACompanionTookIt)
{
    auto panel = makePanel();
    QWidget companion;
    QWidget stranger;
    panel->setKeyCompanions([&] { return QList<QWidget *>{&companion}; });
    QSignalSpy dismissed(panel.get(), &ContentPanel::dismissRequested);
    ASSERT_TRUE(panel->setupAndShow(screen));
    finishSlide();
    // Focus changes arrive through the real event loop, which qWaitFor() runs; the manual
    // scheduler has no part in them.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }));

    companion.show();
    companion.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == companion.windowHandle(); }));
    // Runs what the panel put off when it lost focus. Without this, a count of 0 would only show
    // that nothing had been decided yet.
    scheduler.runPending();
    EXPECT_EQ(dismissed.count(), 0);

    // The panel has to hold the focus again first, so that the stranger takes it from the panel
    // and not from the companion.
    panel->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }));
    stranger.show();
    stranger.activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == stranger.windowHandle(); }));
    scheduler.runPending();
    ASSERT_EQ(dismissed.count(), 1);
    EXPECT_EQ(dismissed.at(0).at(0).toBool(), false);
}

} // namespace
} // namespace sw
