/*
 * Drives the two capture panels with synthetic mouse and key events against in-memory window
 * services, a fake desktop picture and a manual clock. A gesture ends in onCapture, with a
 * rectangle or an image, or in onCancel, and the tests count what arrives. ScreenCapturePanel
 * hides first and reports after ReportDelay. ScreenshotCapturePanel captures in queued work,
 * flashes and then delivers, so its tests call runPending() before they advance the clock by
 * FlashDuration.
 */
#include "capture/ScreenCapturePanel.h"
#include "capture/ScreenshotCaptureOverlayView.h"
#include "capture/ScreenshotCapturePanel.h"
#include "capture/ScreenshotModeButton.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryScreenCapturer.h"
#include "platform/memory/MemoryWindowServices.h"
#include "support/AccessibleEvents.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// One flat colour makes a crop recognisable by any of its pixels. RGB32 pixels read as opaque, so
// they equal QColor::rgb() exactly.
QImage desktopPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(widget, (from + to) / 2);
    // Built by hand so that the widget gets a move at the end point with the left button reported
    // as held; sendEvent() delivers it before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

class CapturePanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen();
        target = CaptureTarget::fromScreen(*screen);
        // The picture has to reach from (0, 0) to the screen's bottom right corner, so the frame's
        // offset is added to its size: an 800 x 600 screen at (100, 0) needs 900 x 600.
        capturer.setDesktop(desktopPicture(
            target.frame.size() + QSize(target.frame.topLeft().x(), target.frame.topLeft().y())));
    }
    void TearDown() override
    {
        // Objects given to deleteLater() wait for an event loop, and none runs between tests. This
        // frees them while the scheduler, window services and capturer still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QScreen *screen = nullptr;
    CaptureTarget target;
    ManualScheduler scheduler;
    MemoryWindowServices windows;
    MemoryScreenCapturer capturer;
};

class ScreenCapturePanelTest : public CapturePanelFixture
{
protected:
    void SetUp() override
    {
        CapturePanelFixture::SetUp();
        panel = new ScreenCapturePanel(target.frame, capturer.desktop(), 1, scheduler, &windows);
        panel->onCapture = [this](const QRectF &rect) { captured.append(rect); };
        panel->onCancel = [this] { ++cancels; };
        panel->setupContent();
        panel->show();
        panel->installKeyMonitor();
    }
    void TearDown() override
    {
        // The QPointer turns null once the panel is deleted, so a panel that is gone is skipped.
        // The base class comes last because it carries out any deletion that teardown() queues.
        if (panel)
            panel->teardown();
        CapturePanelFixture::TearDown();
    }

    QPointer<ScreenCapturePanel> panel;
    QList<QRectF> captured;
    int cancels = 0;
};

TEST_F(ScreenCapturePanelTest, ADragIsReportedOnceAfterThePanelHasGone)
{
    EXPECT_EQ(windows.keyboardGrab(), panel->windowHandle());
    // Dragging up and left has to give a normalised rectangle: corner (50, 30), size 200 - 50 =
    // 150 by 150 - 30 = 120.
    drag(panel, {200, 150}, {50, 30});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(windows.keyboardGrab(), nullptr) << "the grab ends with the panel";
    // The callback is emptied as soon as the gesture ends, so a second gesture can't report
    // through it during the delay.
    EXPECT_FALSE(panel->onCapture);
    EXPECT_TRUE(captured.isEmpty());
    scheduler.advance(ScreenCapturePanel::ReportDelay - 1ms);
    EXPECT_TRUE(captured.isEmpty());
    scheduler.advance(1ms);
    EXPECT_EQ(captured, QList<QRectF>{QRectF(50, 30, 150, 120)});
    EXPECT_EQ(cancels, 0);
}

TEST_F(ScreenCapturePanelTest, ASmallDragLeavesThePanelOpen)
{
    // This drag is 40 x 9 pixels: one side under 10 is enough to refuse it.
    drag(panel, {20, 20}, {60, 29});
    scheduler.advance(1s);
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->selection().isDragging());
    drag(panel, {20, 20}, {30, 30});
    scheduler.advance(1s);
    EXPECT_EQ(captured.size(), 1) << "exactly 10 x 10 is reported";
}

TEST_F(ScreenCapturePanelTest, EscapeCancelsAtOnce)
{
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // The panel may be deleted by now or just hidden, hence the null check first.
    EXPECT_FALSE(panel && panel->isVisible());
    EXPECT_EQ(windows.keyboardGrab(), nullptr);
    scheduler.advance(1s);
    EXPECT_TRUE(captured.isEmpty());
}

class ScreenshotCapturePanelTest : public CapturePanelFixture
{
protected:
    // Called by each test rather than from SetUp(), because the windows or the error given to the
    // capturer must be in place before the panel opens.
    void open()
    {
        // The manager is gone when open() returns, so the panel must not depend on it afterwards.
        ScreenCaptureManager manager(capturer, scheduler);
        panel = new ScreenshotCapturePanel(target, manager.freeze(), capturer, scheduler, &windows);
        panel->setupContent();
        panel->onCapture = [this](const QImage &image) { images.append(image); };
        panel->onCancel = [this] { ++cancels; };
        panel->show();
        panel->installKeyMonitor();
    }
    void TearDown() override
    {
        if (panel)
            panel->teardown();
        CapturePanelFixture::TearDown();
    }
    ScreenshotCaptureOverlayView *overlay() const { return panel->overlay(); }

    QPointer<ScreenshotCapturePanel> panel;
    QList<QImage> images;
    int cancels = 0;
};

TEST_F(ScreenshotCapturePanelTest, AnAreaIsDeliveredAfterTheFlash)
{
    open();
    drag(overlay(), {100, 100}, {300, 200});
    // The capture is queued work: running it starts the flash, and the picture is held back until
    // the flash is over.
    scheduler.runPending();
    EXPECT_TRUE(panel->isFlashing());
    EXPECT_TRUE(images.isEmpty());
    scheduler.advance(ScreenshotCapturePanel::FlashDuration);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().size(), QSize(200, 100));
    EXPECT_EQ(images.first().pixel(0, 0), QColor(Qt::darkCyan).rgb());
    EXPECT_FALSE(panel && panel->isVisible());
    EXPECT_EQ(cancels, 0);
}

TEST_F(ScreenshotCapturePanelTest, EscapeDuringTheFlashStillDeliversThePicture)
{
    open();
    drag(overlay(), {10, 10}, {40, 40});
    scheduler.runPending();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 0) << "the callbacks were already taken";
    scheduler.advance(ScreenshotCapturePanel::FlashDuration);
    EXPECT_EQ(images.size(), 1);
}

TEST_F(ScreenshotCapturePanelTest, TabCyclesTheModesAndEscapeCancels)
{
    open();
    EXPECT_EQ(overlay()->mode(), ScreenshotCaptureMode::Area);
    for (ScreenshotCaptureMode expected :
         {ScreenshotCaptureMode::Window, ScreenshotCaptureMode::Fullscreen,
          ScreenshotCaptureMode::Area}) {
        QTest::keyClick(panel, Qt::Key_Tab);
        EXPECT_EQ(overlay()->mode(), expected);
    }
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(images.isEmpty());
    EXPECT_EQ(windows.keyboardGrab(), nullptr);
}

TEST_F(ScreenshotCapturePanelTest, ANewModeEasesInAndTabMidWayTurnsFromWhereItIs)
{
    open();
    const auto opacity = [this](ScreenshotCaptureMode mode) {
        return overlay()->modeOpacity(mode);
    };
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Area), 1);
    EXPECT_EQ(overlay()->modeButton(ScreenshotCaptureMode::Area)->highlight(), 1);
    QTest::keyClick(panel, Qt::Key_Tab);
    // The new mode acts at once; its drawing and highlight ease in over 0.15 s.
    EXPECT_EQ(overlay()->mode(), ScreenshotCaptureMode::Window);
    // The clock hasn't moved since the key press, so the old drawing is still full and the new one
    // hasn't begun.
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Area), 1);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Window), 0);
    // 80 of 150 ms is just over half way, so both opacities are near 0.5.
    scheduler.advance(80ms);
    EXPECT_NEAR(opacity(ScreenshotCaptureMode::Window), 0.5, 0.1);
    EXPECT_NEAR(opacity(ScreenshotCaptureMode::Area), 0.5, 0.1);
    EXPECT_DOUBLE_EQ(overlay()->modeButton(ScreenshotCaptureMode::Window)->highlight(),
                     opacity(ScreenshotCaptureMode::Window));

    // Kept to show that a second Tab goes on from the opacities on screen; starting again from 0
    // or 1 would make the drawing jump.
    const double windowMidWay = opacity(ScreenshotCaptureMode::Window);
    const double areaMidWay = opacity(ScreenshotCaptureMode::Area);
    QTest::keyClick(panel, Qt::Key_Tab);
    EXPECT_EQ(overlay()->mode(), ScreenshotCaptureMode::Fullscreen);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Window), windowMidWay);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Area), areaMidWay);
    scheduler.advance(16ms);
    EXPECT_LT(opacity(ScreenshotCaptureMode::Window), windowMidWay);
    EXPECT_GT(opacity(ScreenshotCaptureMode::Fullscreen), 0);
    EXPECT_FALSE(overlay()->grab().isNull());
    // 16 + 150 ms is past the end of the animation, so the values must be exactly 0 and 1.
    scheduler.advance(150ms);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Fullscreen), 1);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Window), 0);
    EXPECT_EQ(opacity(ScreenshotCaptureMode::Area), 0);
    EXPECT_EQ(overlay()->modeButton(ScreenshotCaptureMode::Area)->highlight(), 0);
}

TEST_F(ScreenshotCapturePanelTest, WindowModePicksTheSmallestWindowUnderThePointer)
{
    const QPoint origin = target.frame.topLeft();
    // Window frames are in screen coordinates and mouse positions are local to the overlay, hence
    // the added origin. The point (150, 150) lies in both windows and the large one is listed
    // first, so taking the first match would give 500 x 400.
    capturer.setWindows({{1, QRect(origin + QPoint(0, 0), QSize(500, 400)), {}},
                         {2, QRect(origin + QPoint(100, 100), QSize(120, 80)), {}}});
    open();
    overlay()->selectMode(ScreenshotCaptureMode::Window);
    // The list loads in queued work, so the pointer is moved after runPending() has brought it in.
    EXPECT_TRUE(overlay()->isLoadingWindows());
    scheduler.runPending();
    EXPECT_FALSE(overlay()->isLoadingWindows());
    QTest::mouseMove(overlay(), {150, 150});
    EXPECT_EQ(overlay()->hoveredWindowFrame(), QRect(origin + QPoint(100, 100), QSize(120, 80)));
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, {150, 150});
    scheduler.runPending();
    scheduler.advance(ScreenshotCapturePanel::FlashDuration);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().size(), QSize(120, 80));
}

TEST_F(ScreenshotCapturePanelTest, LeavingWindowModeForgetsTheWindows)
{
    capturer.setWindows({{1, QRect(target.frame.topLeft(), QSize(50, 50)), {}}});
    open();
    overlay()->selectMode(ScreenshotCaptureMode::Window);
    scheduler.runPending();
    EXPECT_EQ(overlay()->availableWindows().size(), 1);
    overlay()->selectMode(ScreenshotCaptureMode::Area);
    EXPECT_TRUE(overlay()->availableWindows().isEmpty());
    overlay()->selectMode(ScreenshotCaptureMode::Window);
    scheduler.runPending();
    EXPECT_EQ(capturer.windowLists(), 2) << "entering window mode again loads the list again";
}

TEST_F(ScreenshotCapturePanelTest, FullscreenModeTakesTheWholeScreen)
{
    open();
    overlay()->selectMode(ScreenshotCaptureMode::Fullscreen);
    // A click near the corner still takes the full frame; no drag is needed.
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, {5, 5});
    scheduler.runPending();
    scheduler.advance(ScreenshotCapturePanel::FlashDuration);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().size(), target.frame.size());
}

// The keyboard alone captures: Return or Space takes what a click would in the mode (the
// window under the pointer, the whole screen; in area mode nothing without a drag), and the
// panel's name says the mode, with the picker's current mode checked, and each mode Tab
// chooses is announced.
TEST_F(ScreenshotCapturePanelTest, ReturnAndSpaceCaptureAsTheModeSaysAndTheModeIsHeard)
{
    const QPoint origin = target.frame.topLeft();
    capturer.setWindows({{1, QRect(origin + QPoint(100, 100), QSize(120, 80)), {}}});
    const struct
    {
        int tabs;
        // Qt reports the Return key and the keypad's Enter as different keys, so each has a case.
        Qt::Key key;
        const char *name;
        QSize captured; // empty: nothing
        QStringList heard;
    } cases[] = {
        {0, Qt::Key_Return, "Screenshot capture, Area mode", {}, {}},
        {1, Qt::Key_Space, "Screenshot capture, Window mode", {120, 80}, {"Window mode"}},
        {2,
         Qt::Key_Return,
         "Screenshot capture, Fullscreen mode",
         target.frame.size(),
         {"Window mode", "Fullscreen mode"}},
        {2,
         Qt::Key_Enter,
         "Screenshot capture, Fullscreen mode",
         target.frame.size(),
         {"Window mode", "Fullscreen mode"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        images.clear();
        open();
        // The pointer is placed before Tab is pressed, inside the window that spans 100 to 219 by
        // 100 to 179, so window mode has to find that window without a further move.
        QTest::mouseMove(overlay(), {150, 150});
        // Created after the panel has opened, so it hears what the Tab presses cause; no Tab must
        // give an empty list.
        test::AccessibleEvents events;
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(panel, Qt::Key_Tab);
        scheduler.runPending();
        EXPECT_EQ(events.announcements(), c.heard);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(panel.data());
        EXPECT_EQ(face->role(), QAccessible::Window);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(c.name));
        QAccessibleInterface *current =
            QAccessible::queryAccessibleInterface(overlay()->modeButton(overlay()->mode()));
        EXPECT_EQ(current->role(), QAccessible::RadioButton);
        EXPECT_TRUE(current->state().checked);
        QTest::keyClick(panel, c.key);
        scheduler.runPending();
        scheduler.advance(ScreenshotCapturePanel::FlashDuration);
        if (c.captured.isEmpty()) {
            EXPECT_TRUE(images.isEmpty());
            EXPECT_TRUE(panel && panel->isVisible());
            // Nothing closed this panel, so it is torn down by hand before the next case puts a
            // new one in its place.
            panel->teardown();
        } else {
            ASSERT_EQ(images.size(), 1);
            EXPECT_EQ(images.first().size(), c.captured);
        }
        // Frees this case's panel now, since TearDown() runs once, after the last case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScreenshotCapturePanelTest, AFailedCaptureCancelsSilently)
{
    capturer.setError(PlatformError{QStringLiteral("MemoryGrabError"), QStringLiteral("no")});
    open();
    drag(overlay(), {10, 10}, {100, 100});
    // A failed capture ends in onCancel with no flash to wait for, so the clock needn't move.
    scheduler.runPending();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(images.isEmpty());
}

} // namespace
} // namespace sw
