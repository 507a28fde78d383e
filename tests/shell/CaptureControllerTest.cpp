/*
 * Drives a real CaptureController with in-memory capture, recognition, window and pasteboard
 * services and checks what ends up on the pasteboard, in the history and on screen. SetUp() paints
 * a desktop and starts the clipboard manager; start() then builds the controller with hooks that
 * record calls in the fixture's counters and lists. Time is virtual, so a capture call begins the
 * work and settle() moves the scheduler on until its later stages have run. Overlay tests settle
 * once to get the panel, complete or cancel the capture on it, and settle again before they read
 * the results.
 */
#include "shell/CaptureController.h"

#include "capture/FloatingOverlayPanel.h"
#include "capture/ScreenCapturePanel.h"
#include "capture/ScreenshotCapturePanel.h"
#include "core/ImageHash.h"
#include "platform/memory/MemoryHotKeyService.h"
#include "platform/memory/MemoryScreenCapturer.h"
#include "platform/memory/MemoryTextRecognizer.h"
#include "platform/memory/MemoryWindowServices.h"
#include "support/AccessibleEvents.h"
#include "support/CoreFixture.h"
#include "support/FakeActiveWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The window is the focused one (a tool window counts as active before it is).
bool cardWindowFocused(const QWidget *window)
{
    // Focus arrives from the window system through the real event loop, so this waits in real time
    // and gives false after qWaitFor's default timeout; advancing the virtual scheduler would not
    // help.
    return QTest::qWaitFor(
        [window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

class CaptureControllerTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        screen = QGuiApplication::primaryScreen();
        const QRect frame = screen->geometry();
        // QRect::right() is left + width - 1, so right() + 1 makes the image reach from the global
        // origin to the screen's far edge: a screen at x = 100 that is 800 wide has right() 899
        // and needs 900 columns. Global coordinates then match the image's without an offset.
        QImage desktop(frame.right() + 1, frame.bottom() + 1, QImage::Format_RGB32);
        desktop.fill(Qt::darkGreen);
        capturer.setDesktop(desktop);
        windows.setCanCaptureScreen(true);
        startManager();
        scheduler.runPending();
    }

    void TearDown() override
    {
        // The controller was given services that belong to the fixture, and its hooks capture
        // this, so it goes before the base class takes its part down.
        controller.reset();
        CoreFixture::TearDown();
    }

    CaptureController &start()
    {
        CaptureHooks hooks;
        hooks.hideDrawer = [this] { ++drawerHides; };
        hooks.closePasteStack = [this] { ++pasteStackCloses; };
        hooks.openEditor = [this](const ClipboardItem &item, const QRect &frame) {
            editors.append({item.content.whole().text(), frame});
        };
        hooks.showScreenRecordingPermissionAlert = [this] { ++permissionAlerts; };
        hooks.showOCRFailedAlert = [this](const OCRError &error) {
            ocrAlerts.append(error.errorDescription());
        };
        hooks.screenUnderPointer = [this] { return screen; };
        hooks.isMouseButtonDown = [this] { return mouseDown; };
        hooks.showSaveFailedAlert = [this](const QString &error) { saveAlerts.append(error); };
        // The scheduler fills the first two services, so one advance() moves both. The manager is
        // passed as a function that looks it up when called, not as a reference taken now.
        controller = std::make_unique<CaptureController>(
            CaptureServices{scheduler, scheduler, pasteboard, *settings,
                            [this]() -> ClipboardManager & { return *manager; }, *images, &capturer,
                            &recognizer, &windows, &active},
            std::move(hooks));
        return *controller;
    }

    // Runs the turns, timers and workers a capture needs (the flash, the repaint wait).
    void settle() { scheduler.advance(1s); }

    QScreen *screen = nullptr;
    MemoryScreenCapturer capturer;
    MemoryTextRecognizer recognizer;
    MemoryWindowServices windows;
    test::FakeActiveWindow active;
    std::unique_ptr<CaptureController> controller;
    int drawerHides = 0;
    int pasteStackCloses = 0;
    int permissionAlerts = 0;
    bool mouseDown = false;
    QStringList ocrAlerts;
    QStringList saveAlerts;
    QList<std::pair<QString, QRect>> editors;
};

TEST_F(CaptureControllerTest, FullScreenShotBecomesAnImageItemOnTheClipboard)
{
    CaptureController &capture = start();
    const int hides = drawerHides;
    capture.captureFullscreenScreenshot();
    capture.captureFullscreenScreenshot(); // ignored while the first runs
    settle();
    EXPECT_EQ(capturer.grabs(), 1);
    EXPECT_EQ(drawerHides, hides) << "the instant screenshot leaves the drawer alone";
    // The capture is in device pixels: an 800 by 600 screen at ratio 2 gives 1600 by 1200, and the
    // item's text is those two numbers around a multiplication sign.
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    ASSERT_EQ(manager->history().size(), 1);
    const ClipboardItem &item = manager->history().first();
    EXPECT_EQ(item.type, ClipboardItem::ClipboardType::Image);
    EXPECT_EQ(item.content, QStringLiteral("%1\u00D7%2").arg(pixels.width()).arg(pixels.height()));
    EXPECT_EQ(item.sourceApp->name, QStringLiteral("Stashwell Screenshot"));
    EXPECT_EQ(item.sourceApp->bundleIdentifier, QStringLiteral("com.varnhollow.Stashwell"));
    // One encoding serves three places: the bytes on the pasteboard must equal the stored file's,
    // and the item's hash must be computed from them too.
    const auto png = pasteboard.content().dataForType(PasteboardType::PNG);
    ASSERT_TRUE(png);
    EXPECT_EQ(images->read(item.id), png);
    EXPECT_EQ(item.imageHash, computeImageHash(*png));
    // The monitor does not record our own write a second time.
    manager->checkForChanges();
    scheduler.advance(1s);
    EXPECT_EQ(manager->history().size(), 1);
    ASSERT_EQ(capture.floatingOverlayWindows().size(), 1);
    EXPECT_FALSE(capture.isQuickCapturing());
}

// The thumbnail takes no focus: a screen reader is told the screenshot was taken, and where
// it went.
TEST_F(CaptureControllerTest, ATakenScreenshotIsTold)
{
    CaptureController &capture = start();
    for (const bool autoCopy : {true, false}) {
        SCOPED_TRACE(autoCopy);
        // Changed on a running controller, so the setting has to be read at the time of each
        // capture.
        settings->setScreenshotAutoCopy(autoCopy);
        test::AccessibleEvents heard;
        capture.captureFullscreenScreenshot();
        settle();
        EXPECT_EQ(heard.announcements(),
                  QStringList{autoCopy ? QStringLiteral("Screenshot copied to the clipboard")
                                       : QStringLiteral("Screenshot taken")});
    }
}

TEST_F(CaptureControllerTest, WithoutAutoCopyOnlyTheThumbnailShows)
{
    settings->setScreenshotAutoCopy(false);
    pasteboard.simulateCopy([] {
        PasteboardContent c;
        c.setString(PasteboardType::String, QStringLiteral("before"));
        return c;
    }());
    // Marks the copy above as already seen. Otherwise the manager could record "before" as an
    // item, and the history would not be empty for a reason unrelated to the screenshot.
    manager->setChangeCount(pasteboard.changeCount());
    CaptureController &capture = start();
    capture.captureFullscreenScreenshot();
    settle();
    EXPECT_TRUE(manager->history().isEmpty());
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String), QStringLiteral("before"));
    EXPECT_EQ(capture.floatingOverlayWindows().size(), 1);
}

TEST_F(CaptureControllerTest, AnUnwritableImageFileAddsNoItemAndTheUserIsTold)
{
    // The image folder's place is taken by a file.
    QDir(images->directory()).removeRecursively();
    // Opening a file for writing does not create its parent folder, so base() has to exist before
    // the blocker can be made.
    QDir().mkpath(base());
    QFile blocker(images->directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CaptureController &capture = start();
    capture.captureFullscreenScreenshot();
    settle();
    EXPECT_TRUE(manager->history().isEmpty());
    EXPECT_TRUE(pasteboard.content().dataForType(PasteboardType::PNG));
    EXPECT_EQ(capture.floatingOverlayWindows().size(), 1);
    ASSERT_EQ(saveAlerts.size(), 1);
    EXPECT_TRUE(saveAlerts.first().startsWith(
        QStringLiteral("It is on the clipboard, but could not be kept in the history: ")));
    // The fixed part is 62 characters long, so more than 64 means that at least three characters
    // of reason follow it.
    EXPECT_GT(saveAlerts.first().size(), 64) << "with the reason";
}

TEST_F(CaptureControllerTest, ThumbnailsStackAndCloseTheGap)
{
    CaptureController &capture = start();
    for (int i = 0; i < 3; ++i) {
        capture.captureFullscreenScreenshot();
        settle();
    }
    // A copy of guarded pointers: it keeps its three places, and so its indices, after the first
    // card has closed.
    const QList<QPointer<FloatingOverlayPanel>> cards = capture.floatingOverlayWindows();
    ASSERT_EQ(cards.size(), 3);
    const QRect visible = screen->availableGeometry();
    const int bottom = visible.top() + visible.height();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards[i]->geometry().left(), visible.left() + 16);
        // A card is 150 high, the margin is 16 and the gap between cards 10, which makes a step of
        // 160: the distances from the bottom are 16, 176 and 336.
        EXPECT_EQ(bottom - (cards[i]->geometry().top() + 150), 16 + 160 * i);
        EXPECT_DOUBLE_EQ(cards[i]->windowOpacity(), 1.0);
    }
    cards[0]->dismiss();
    settle();
    ASSERT_EQ(capture.floatingOverlayWindows().size(), 2);
    // Each remaining card moves down one step: the second from 176 to 16, the third from 336 to
    // 176.
    EXPECT_EQ(bottom - (cards[1]->geometry().top() + 150), 16);
    EXPECT_EQ(bottom - (cards[2]->geometry().top() + 150), 176);
}

// While thumbnails show, a key moves the keyboard into the newest one: its actions show and
// Tab walks them, Escape gives the keyboard back to the window the user was in, and an action
// run from the keyboard does too. The key goes with the last thumbnail.
TEST_F(CaptureControllerTest, TheNewestThumbnailTakesTheKeyboardOnItsKey)
{
    constexpr ActiveWindow::WindowId Editor = 0x4a00007;
    constexpr quint32 Key4 = 21;
    MemoryHotKeyService hotKeys;
    CaptureController &capture = start();
    // Set before the first thumbnail, since the key is taken while thumbnails show. The
    // registration is handed back through the hook, so it is the controller that decides how long
    // the key stays taken.
    capture.hooks().grabThumbnailKey = [&hotKeys](std::function<void()> action) {
        return hotKeys.registerHotKey(Key4, 2048 | 512 | 256, std::move(action));
    };
    active.active = Editor;
    // Must use the same key and modifiers as the registration. The result is 0 while the key is
    // free and 1 while it is taken; the pending turns run so that the action's effects are in
    // place.
    const auto press = [&] {
        const int taken = hotKeys.press(Key4, 2048 | 512 | 256);
        scheduler.runPending();
        return taken;
    };
    EXPECT_EQ(press(), 0);
    for (int i = 0; i < 2; ++i) {
        capture.captureFullscreenScreenshot();
        settle();
    }
    const QList<QPointer<FloatingOverlayPanel>> cards = capture.floatingOverlayWindows();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(cards[1]->isActiveWindow());

    ASSERT_EQ(press(), 1);
    ASSERT_TRUE(cardWindowFocused(cards[1]));
    EXPECT_TRUE(cards[1]->hasKeyboard());
    // Four Tabs from the first focused button must meet four different actions. The names are
    // sorted because the order they come in is not what is checked here.
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        reached.append(QApplication::focusWidget()->accessibleName());
        QTest::keyClick(cards[1]->windowHandle(), Qt::Key_Tab);
    }
    reached.sort();
    EXPECT_EQ(reached, (QStringList{"Annotate", "Copy", "Dismiss", "Save"}));
    QTest::keyClick(cards[1]->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(cards[1]->hasKeyboard());
    EXPECT_EQ(active.activations, QList<ActiveWindow::WindowId>{Editor});
    EXPECT_EQ(capture.floatingOverlayWindows().size(), 2);

    ASSERT_EQ(press(), 1);
    ASSERT_TRUE(cardWindowFocused(cards[1]));
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Copy"));
    // Return presses the focused Copy button, which has to give one pasteboard write, close that
    // card and activate the user's window a second time.
    const int writes = pasteboard.writeCount();
    QTest::keyClick(cards[1]->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pasteboard.writeCount(), writes + 1);
    EXPECT_EQ(capture.floatingOverlayWindows().size(), 1);
    EXPECT_EQ(active.activations.size(), 2);

    cards[0]->dismiss();
    settle();
    EXPECT_EQ(press(), 0) << "the key goes with the last thumbnail";
}

TEST_F(CaptureControllerTest, WithoutPermissionTheAlertShowsAfterClearingTheWay)
{
    windows.setCanCaptureScreen(false);
    CaptureController &capture = start();
    // The alert comes within the call itself: the counts are read with no turn of the scheduler in
    // between.
    capture.startTextCapture();
    EXPECT_EQ(drawerHides, 1);
    EXPECT_EQ(pasteStackCloses, 1);
    EXPECT_EQ(permissionAlerts, 1);
    capture.captureFullscreenScreenshot();
    EXPECT_EQ(permissionAlerts, 2);
    settle();
    EXPECT_FALSE(capture.screenCaptureWindow());
    EXPECT_EQ(capturer.grabs(), 0);
}

TEST_F(CaptureControllerTest, RecognisedTextGoesToClipboardHistoryAndEditor)
{
    recognizer.setLines({{QStringLiteral("Hello OCR 123"), QRectF(0.1, 0.4, 0.8, 0.2)}});
    CaptureController &capture = start();
    capture.startTextCapture();
    capture.startTextCapture(); // a second press while the overlay is up does nothing
    settle();
    ScreenCapturePanel *panel = capture.screenCaptureWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(capture.isPointerFollowing());
    EXPECT_EQ(capturer.grabs(), 1);
    // The rectangle is in logical units while the recogniser gets device pixels: 200 by 60 at
    // ratio 2 arrives as 400 by 120.
    panel->completeCapture(QRectF(10, 10, 200, 60));
    settle();
    EXPECT_FALSE(capture.screenCaptureWindow());
    EXPECT_FALSE(capture.isPointerFollowing());
    ASSERT_EQ(recognizer.images().size(), 1);
    EXPECT_EQ(recognizer.images().first().size(), QSize(200, 60) * screen->devicePixelRatio());
    EXPECT_EQ(pasteboard.content().types, QStringList{PasteboardType::String});
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String),
              QStringLiteral("Hello OCR 123"));
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("Hello OCR 123"));
    EXPECT_EQ(manager->history().first().sourceApp->name, QStringLiteral("Stashwell OCR"));
    manager->checkForChanges();
    scheduler.advance(1s);
    EXPECT_EQ(manager->history().size(), 1);
    ASSERT_EQ(editors.size(), 1);
    const QRect area = screen->availableGeometry();
    // right() and bottom() are inclusive in both rectangles, so the ones cancel out: in an 800
    // wide area from 0 the frame spans 150 to 649, with 150 on the left and 799 - 649 = 150 on the
    // right.
    const QRect frame = editors.first().second;
    EXPECT_EQ(frame.size(), QSize(500, 400));
    // Centred: as much room on either side.
    EXPECT_EQ(frame.left() - area.left(), area.right() - frame.right());
    EXPECT_EQ(frame.top() - area.top(), area.bottom() - frame.bottom());
    EXPECT_TRUE(ocrAlerts.isEmpty());
}

TEST_F(CaptureControllerTest, NoTextEndsInTheAlert)
{
    CaptureController &capture = start();
    capture.startTextCapture();
    settle();
    capture.screenCaptureWindow()->completeCapture(QRectF(0, 0, 50, 50));
    settle();
    EXPECT_EQ(ocrAlerts, QStringList{OCRError::noTextFound().errorDescription()});
    EXPECT_TRUE(manager->history().isEmpty());
}

TEST_F(CaptureControllerTest, EscapeAndAButtonPressStopThePointerFollowing)
{
    CaptureController &capture = start();
    capture.startTextCapture();
    settle();
    ASSERT_TRUE(capture.isPointerFollowing());
    mouseDown = true;
    // One interval is enough for the next look at the button to see it down. Following stops, but
    // the overlay stays up and still gets the Escape below.
    scheduler.advance(CaptureController::PointerFollowInterval);
    EXPECT_FALSE(capture.isPointerFollowing());
    QTest::keyClick(capture.screenCaptureWindow(), Qt::Key_Escape);
    EXPECT_FALSE(capture.screenCaptureWindow());
    // A cancelled capture must not be reported as one without text, not even later.
    settle();
    EXPECT_TRUE(ocrAlerts.isEmpty());
}

TEST_F(CaptureControllerTest, ALateHandOverLeavesANewerOverlayAlone)
{
    recognizer.setLines({{QStringLiteral("first"), QRectF(0, 0, 1, 1)}});
    CaptureController &capture = start();
    capture.startTextCapture();
    settle();
    capture.screenCaptureWindow()->completeCapture(QRectF(0, 0, 40, 40));
    // Within the 0.3 s before the rectangle arrives, a second capture opens.
    capture.startTextCapture();
    scheduler.advance(ScreenCaptureManager::RepaintWait);
    ScreenCapturePanel *second = capture.screenCaptureWindow();
    ASSERT_TRUE(second);
    ASSERT_TRUE(capture.isPointerFollowing());
    // Now the first rectangle arrives. Its handling must neither clear the pointer to the second
    // overlay nor stop the following that belongs to it.
    scheduler.advance(ScreenCapturePanel::ReportDelay);
    EXPECT_EQ(capture.screenCaptureWindow(), second);
    EXPECT_TRUE(capture.isPointerFollowing());
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 1) << "the first capture still completes";
    second->teardown();
}

TEST_F(CaptureControllerTest, ScreenshotOverlayHandsItsPictureOver)
{
    CaptureController &capture = start();
    capture.startScreenshotCapture();
    settle();
    ScreenshotCapturePanel *panel = capture.screenshotCaptureWindow();
    ASSERT_TRUE(panel);
    EXPECT_EQ(drawerHides, 1);
    capture.captureFullscreenScreenshot(); // ignored while the overlay is up
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    // This overlay reports a finished picture, not a rectangle, so its 200 by 100 pixels reach the
    // item unscaled, whatever the screen's ratio.
    panel->completeCapture(picture);
    settle();
    EXPECT_FALSE(capture.screenshotCaptureWindow());
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("200\u00D7100"));
    EXPECT_EQ(capturer.grabs(), 1) << "only the freeze before the overlay";
}

} // namespace
} // namespace sw
