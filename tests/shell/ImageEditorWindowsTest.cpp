#include "shell/ImageEditorWindows.h"
#include "annotation/ImageEditorView.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "support/FakeActiveWindow.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(ImageEditorWindowsTest, EditorsStayOpenSideBySideUntilTheLastCloses)
{
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    ImageEditorWindows editors(ImageEditorServices{pasteboard, scheduler, scheduler});
    QSignalSpy policy(&editors, &ImageEditorWindows::activationPolicyChanged);
    const QByteArray png = test::pngBytes(40, 30);

    QPointer<ImageEditorPanel> first = editors.open(QImage(), png, QRect(10, 10, 300, 200));
    ImageEditorPanel *second = editors.open(QImage(), png, QRect(50, 50, 1000, 700));
    EXPECT_EQ(editors.windows().size(), 2);
    EXPECT_TRUE(editors.isRegularActivation());
    EXPECT_EQ(first->size(), QSize(800, 600)); // never smaller
    EXPECT_EQ(first->view()->editedImage().size(), QSize(40, 30));

    first->closeEditor();
    EXPECT_EQ(editors.windows(), QList<ImageEditorPanel *>{second});
    EXPECT_TRUE(editors.isRegularActivation());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // Closing through the editor itself (Escape with nothing to end) reports the same way.
    second->view()->handleEscape();
    EXPECT_TRUE(editors.windows().isEmpty());
    EXPECT_FALSE(editors.isRegularActivation());
    EXPECT_EQ(policy.count(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// However it was opened (Annotate, the preview's Edit), a new editor that the window manager
// did not give the keyboard (it went back to an older window) asks for it as the user would,
// until it has held it for a few checks in a row.
TEST(ImageEditorWindowsTest, ANewEditorAsksForTheKeyboardUntilItHasIt)
{
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    test::FakeActiveWindow active;
    ImageEditorWindows editors(ImageEditorServices{pasteboard, scheduler, scheduler}, &active);
    QWidget older;
    older.show();
    ImageEditorPanel *editor =
        editors.open(QImage(), test::pngBytes(40, 30), QRect(0, 0, 900, 700));
    older.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&older));
    ASSERT_FALSE(editor->isActiveWindow());

    scheduler.advance(ImageEditorWindows::ActivationInterval * 3);
    EXPECT_EQ(active.activations,
              QList<ActiveWindow::WindowId>(3, ActiveWindow::WindowId(editor->winId())));

    // Given the keyboard and taken back a moment later, as a window manager may: it asks again.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    scheduler.advance(ImageEditorWindows::ActivationInterval);
    older.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&older));
    scheduler.advance(ImageEditorWindows::ActivationInterval);
    EXPECT_EQ(active.activations.size(), 4) << "it stopped asking after holding it briefly";

    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    scheduler.advance(ImageEditorWindows::ActivationInterval * 8);
    EXPECT_EQ(active.activations.size(), 4) << "no more requests once it holds the keyboard";
    // Nor once the user has gone elsewhere after that.
    older.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&older));
    scheduler.advance(ImageEditorWindows::ActivationInterval * 5);
    EXPECT_EQ(active.activations.size(), 4) << "it took the keyboard back from the user";
    editor->closeEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Once the user has typed in it, the editor leaves the keyboard wherever the user takes it,
// however soon.
TEST(ImageEditorWindowsTest, AnEditorTheUserHasTypedInNeverAsksForTheKeyboardAgain)
{
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    test::FakeActiveWindow active;
    ImageEditorWindows editors(ImageEditorServices{pasteboard, scheduler, scheduler}, &active);
    QWidget elsewhere;
    elsewhere.show();
    ImageEditorPanel *editor =
        editors.open(QImage(), test::pngBytes(40, 30), QRect(0, 0, 900, 700));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    scheduler.advance(ImageEditorWindows::ActivationInterval);
    QTest::keyClick(editor->windowHandle(), Qt::Key_3);
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    scheduler.advance(ImageEditorWindows::ActivationInterval * 5);
    EXPECT_TRUE(active.activations.isEmpty()) << "it took the keyboard back from the user";
    editor->closeEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ImageEditorWindowsTest, ANewEditorNeverLiesExactlyOverAnOpenOne)
{
    const QRect area(0, 0, 1280, 1000);
    const QRect frame(100, 100, 1000, 750);
    const struct
    {
        QList<QRect> open;
        QRect expected;
    } cases[] = {
        {{}, frame},
        {{QRect(0, 0, 800, 600)}, frame},
        {{frame}, frame.translated(32, 32)},
        {{frame, frame.translated(32, 32)}, frame.translated(64, 64)},
        // Past the work area's edge it starts again at its corner.
        {{frame, frame.translated(32, 32), frame.translated(64, 64), frame.translated(96, 96),
          frame.translated(128, 128), frame.translated(160, 160)},
         QRect(QPoint(0, 0), frame.size())},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageEditorWindows::cascadedFrame(frame, c.open, area), c.expected);
}

} // namespace
} // namespace sw
