/*
 * Tests cutting pictures out of a frozen desktop, picking the window under a point, and keeping
 * the application's own windows out of a grab. The cutting tests use a desktop image whose colours
 * encode the position, so a single pixel tells where a cut began. The freezing tests use real
 * widgets with an in-memory capturer and a ManualScheduler: own windows are taken away at once,
 * the grab follows after RepaintWait, and then the windows return.
 */
#include "capture/ScreenCaptureManager.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryScreenCapturer.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace sw {
namespace {

// A desktop whose every pixel tells where it is: red = x, green = y (both modulo 256).
QImage numberedDesktop(int width, int height)
{
    // RGB32 has no transparency, so pixel() gives back exactly the value that qRgb() made.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    }
    return image;
}

// The size depends on the platform the tests run on, so expectations are worked out from
// target.frame instead of fixed numbers.
CaptureTarget primaryTarget()
{
    return CaptureTarget::fromScreen(*QGuiApplication::primaryScreen());
}

CapturableWindow window(int x, int y, int width, int height, quint32 id = 0)
{
    return {id, QRect(x, y, width, height), {}};
}

TEST(ScreenCaptureManagerTest, PixelSizesAreTruncated)
{
    struct Case
    {
        QSizeF points;
        qreal scale;
        QSize pixels;
    };
    // The product is truncated, not the points: 100.75 at scale 2 is 201.5 and gives 201, where
    // truncating first would give 200. A side may come out as 0, as 0.4 x 2 = 0.8 does.
    const QList<Case> cases = {
        {{300, 200}, 2, {600, 400}}, {{100.75, 10}, 2, {201, 20}}, {{100.75, 10}, 1, {100, 10}},
        {{100.3, 0.4}, 2, {200, 0}}, {{10, 10}, 1.5, {15, 15}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenCaptureManager::pixelSize(c.points, c.scale), c.pixels)
            << c.points.width() << " at " << c.scale;
}

TEST(ScreenCaptureManagerTest, RegionsAreCutFromTheFrozenDesktop)
{
    const CaptureTarget target = primaryTarget();
    // QRect::right() is left + width - 1, hence the + 1. The image reaches from the desktop's
    // origin to the far corner of the screen, so it covers the screen wherever that starts.
    const FrozenDesktop desktop{
        numberedDesktop(target.frame.right() + 1, target.frame.bottom() + 1), std::nullopt};
    const CaptureResult result =
        ScreenCaptureManager::captureRegion(desktop, QRectF(30.6, 40, 100.75, 20), target);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.image.size(), QSize(100, 20));
    // The region is relative to the screen, so the screen's corner is added. 30.6 is truncated to
    // 30, and the width 100.75 to 100.
    const QPoint origin = target.frame.topLeft() + QPoint(30, 40);
    EXPECT_EQ(result.image.pixel(0, 0), qRgb(origin.x() % 256, origin.y() % 256, 0));

    const CaptureResult whole = ScreenCaptureManager::captureFullScreen(desktop, target);
    EXPECT_EQ(whole.image.size(), target.frame.size());
}

TEST(ScreenCaptureManagerTest, WindowsAreCapturedWholeBeyondTheDesktop)
{
    const CaptureTarget target = primaryTarget();
    const FrozenDesktop desktop{numberedDesktop(target.frame.width(), target.frame.height()),
                                std::nullopt};
    // The window begins 20 pixels before the right edge and is 50 wide: columns 0 to 19 come from
    // the desktop, and the rest lies beyond it. The result keeps the full size, so column 40 is
    // black.
    const CapturableWindow partly = window(target.frame.width() - 20, 10, 50, 30);
    const CaptureResult result = ScreenCaptureManager::captureWindow(desktop, partly, target);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.image.size(), QSize(50, 30));
    EXPECT_EQ(result.image.pixel(0, 0), qRgb((target.frame.width() - 20) % 256, 10, 0));
    EXPECT_EQ(result.image.pixel(40, 0), qRgb(0, 0, 0)) << "off the desktop: black";
}

TEST(ScreenCaptureManagerTest, FailuresReachTheCaller)
{
    // The frame stays valid and only the name is changed, so the display must be looked up by
    // name.
    CaptureTarget gone = primaryTarget();
    gone.screenName = QStringLiteral("unplugged");
    const FrozenDesktop desktop{numberedDesktop(100, 100), std::nullopt};
    const CaptureResult noDisplay =
        ScreenCaptureManager::captureRegion(desktop, QRectF(0, 0, 10, 10), gone);
    ASSERT_TRUE(noDisplay.error);
    EXPECT_EQ(noDisplay.error->description, QStringLiteral("Could not find a display to capture."));

    // The desktop carries the error of its own failed grab and no image. The cut must return that
    // error rather than one of its own.
    const PlatformError refused{QStringLiteral("X11ScreenGrabError"), QStringLiteral("refused")};
    const CaptureResult failed = ScreenCaptureManager::captureRegion(
        FrozenDesktop{{}, refused}, QRectF(0, 0, 10, 10), primaryTarget());
    EXPECT_EQ(failed.error, refused) << "the platform's error passes unchanged";
}

// The answer is an index into the list, not a window id. At (150, 150) both of the first two
// windows match, and 300 x 200 beats 800 x 600, although the larger one is listed first.
TEST(ScreenCaptureManagerTest, TheSmallestWindowUnderThePointIsPicked)
{
    const QList<CapturableWindow> windows = {
        window(0, 0, 800, 600, 1), window(100, 100, 300, 200, 2), window(500, 100, 300, 200, 3),
        window(500, 100, 300, 200, 4)};
    struct Case
    {
        QPointF point;
        std::optional<qsizetype> index;
    };
    const QList<Case> cases = {
        {{150, 150}, 1},  // the small one behind the large one
        {{50, 50}, 0},    // only the large one
        {{600, 150}, 2},  // equal areas: the first wins
        {{900, 700}, {}}, // none
        {{400, 300}, 0},  // the right edge of a frame is outside it
        {{100, 100}, 1},  // the top-left corner is inside
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenCaptureManager::windowUnderPoint(windows, c.point), c.index)
            << c.point.x() << "," << c.point.y();
}

// One side of 0 is enough to drop a window.
TEST(ScreenCaptureManagerTest, EmptyWindowsAreNotListed)
{
    ManualScheduler scheduler;
    MemoryScreenCapturer capturer;
    capturer.setWindows({window(0, 0, 0, 10, 1), window(0, 0, 10, 10, 2), window(5, 5, 10, 0, 3)});
    const QList<CapturableWindow> listed =
        ScreenCaptureManager(capturer, scheduler).fetchAvailableWindows();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, 2u);
}

// Runs once for each way of removing windows. A modal dialog must never be hidden, as that could
// end it without an answer, so without the ability to leave windows out it stays in the picture.
TEST(ScreenCaptureManagerTest, OurWindowsAreOffTheScreenWhileItIsGrabbedAndNothingCloses)
{
    // Left out where the display can; else hidden, except a window waiting for an answer.
    for (const bool canLeaveOut : {true, false}) {
        ManualScheduler scheduler;
        MemoryScreenCapturer capturer(numberedDesktop(64, 64));
        capturer.setCanLeaveOut(canLeaveOut);
        QWidget card;
        card.resize(40, 30);
        card.show();
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        struct
        {
            bool card = true;
            bool dialog = true;
            QList<quint32> leftOut;
        } duringGrab;
        // Called by the capturer during the grab, the one moment when the windows are away.
        // Checking afterwards would find them restored.
        capturer.onGrab = [&] {
            duringGrab = {card.isVisible(), dialog.isVisible(), capturer.leftOut()};
        };
        ScreenCaptureManager manager(capturer, scheduler);
        QObject context;
        std::optional<FrozenDesktop> frozen;
        // Takes the windows away and starts the wait; the result arrives through the callback.
        manager.freezeWithoutOwnWindows(&context, [&](FrozenDesktop d) { frozen = std::move(d); });
        scheduler.runPending();
        EXPECT_FALSE(frozen) << "the others get time to repaint first";
        scheduler.advance(ScreenCaptureManager::RepaintWait);
        ASSERT_TRUE(frozen);
        // Leaving out does not touch visibility, so the card stays visible in that case and is
        // hidden in the other.
        EXPECT_EQ(duringGrab.card, canLeaveOut);
        EXPECT_TRUE(duringGrab.dialog);
        EXPECT_EQ(duringGrab.leftOut.contains(quint32(card.winId())), canLeaveOut);
        EXPECT_EQ(duringGrab.leftOut.contains(quint32(dialog.winId())), canLeaveOut);
        EXPECT_TRUE(capturer.leftOut().isEmpty()) << "they come back";
        EXPECT_TRUE(card.isVisible());
        EXPECT_TRUE(dialog.isVisible());
        // finished would have been emitted if the dialog had been closed rather than merely left
        // alone.
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_GE(capturer.syncs(), 1);
        EXPECT_EQ(frozen->image.size(), QSize(64, 64));
    }
}

// The windows are left out as soon as the call is made, before the scheduler runs. Restoring them
// must not depend on the context object: with it gone the callback is dropped, but the windows
// would otherwise stay out for good.
TEST(ScreenCaptureManagerTest, OurWindowsComeBackWhenTheCallerIsGone)
{
    ManualScheduler scheduler;
    MemoryScreenCapturer capturer(numberedDesktop(64, 64));
    capturer.setCanLeaveOut(true);
    QWidget card;
    card.show();
    ScreenCaptureManager manager(capturer, scheduler);
    bool called = false;
    {
        QObject context;
        manager.freezeWithoutOwnWindows(&context, [&](FrozenDesktop) { called = true; });
        EXPECT_FALSE(capturer.leftOut().isEmpty());
    }
    scheduler.advance(ScreenCaptureManager::RepaintWait);
    EXPECT_TRUE(capturer.leftOut().isEmpty());
    EXPECT_FALSE(called);
}

} // namespace
} // namespace sw
