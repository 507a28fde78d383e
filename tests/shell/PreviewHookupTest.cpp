// The drawer's keys and card actions reach the preview and the editor.
#include "annotation/ImageEditorPanel.h"
#include "capture/FloatingOverlayPanel.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "pastestack/PasteStackPanel.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryScreenCapturer.h"
#include "platform/memory/MemoryWorkspace.h"
#include "preview/PreviewPanel.h"
#include "preview/PreviewView.h"
#include "shell/AppDelegate.h"
#include "shell/CaptureController.h"
#include "shell/DrawerController.h"
#include "shell/PasteStackController.h"
#include "shell/PreviewWindows.h"
#include "support/FakeActiveWindow.h"
#include "support/TestImages.h"
#include "ui/NavigationState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The window is the focused one (a tool window counts as active before it is).
bool previewWindowFocused(const QWidget *window)
{
    // Qt events are processed until the condition holds; once qWaitFor's default timeout has
    // passed, the result is false. The widget must already have its native window, because a null
    // windowHandle() would match there being no focused window.
    return QTest::qWaitFor(
        [window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

// Runs a whole AppDelegate on in-memory platform services. A test body begins with one copied text
// card and the drawer open over OtherProgram. From there the scheduler has to be advanced by hand,
// while focus between windows is real and has to be waited for.
class PreviewHookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test reaches app while
        // it is still null.
        ASSERT_TRUE(dir.isValid());
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
        // The same ManualScheduler fills both leading slots, so a single advance() moves the work
        // of both.
        PlatformServices services{
            scheduler, scheduler, pasteboard, workspace,
            *defaults, nullptr,   nullptr,    dir.filePath(QStringLiteral("data"))};
        // The drawer is opened over another program.
        activeWindow.active = OtherProgram;
        // Plain pointers to members of the fixture: app has to be gone before they are.
        services.activeWindow = &activeWindow;
        services.screenCapturer = &capturer;
        app = std::make_unique<AppDelegate>(services);
        app->applicationDidFinishLaunching();
        scheduler.runPending();
        // The copy is made after launch, so the running app sees it as a new one. The 500 ms let
        // it reach the history before the drawer opens on it.
        PasteboardContent copy;
        copy.setString(PasteboardType::String, QStringLiteral("a text card"));
        pasteboard.simulateCopy(copy);
        scheduler.advance(500ms);
        app->showDrawer();
        scheduler.advance(200ms);
    }

    void TearDown() override
    {
        app.reset();
        // Nothing returns to an event loop between tests, so widgets released with deleteLater()
        // are destroyed here, while the scheduler and the fakes still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Hands the key straight to the drawer's handler, past Qt's own delivery, and returns the
    // handler's answer. The drawer must be open, since its panel is dereferenced. Callers pass
    // rising times, so a release is stamped later than its press.
    bool send(QEvent::Type type, int key, quint64 time)
    {
        // A real Space key carries its character as text; the other keys sent here carry none.
        QKeyEvent event(type, key, Qt::NoModifier,
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        event.setTimestamp(time);
        ContentPanel *panel = app->drawer()->contentWindow();
        return app->drawer()->handleDrawerEvent(panel->windowHandle(), &event);
    }

    // The window that is active when the drawer opens. Tests look for this id in
    // activeWindow.activations to learn whether the keyboard was handed back.
    static constexpr ActiveWindow::WindowId OtherProgram = 0x3c00005;

    QTemporaryDir dir;
    ManualScheduler scheduler;
    test::FakeActiveWindow activeWindow;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryScreenCapturer capturer;
    std::unique_ptr<UserDefaults> defaults;
    // Declared last, so it is destroyed before the services above even if TearDown has not reset
    // it.
    std::unique_ptr<AppDelegate> app;
};

TEST_F(PreviewHookupTest, SpaceTapShowsThePreviewAndEscapeClosesIt)
{
    PreviewWindows *previews = app->previewWindows();
    ASSERT_NE(previews, nullptr);
    // The scheduler stands still between press and release, so the hold that opens the editor
    // cannot run out and this counts as a tap.
    send(QEvent::KeyPress, Qt::Key_Space, 1);
    send(QEvent::KeyRelease, Qt::Key_Space, 2);
    scheduler.advance(50ms);
    ASSERT_TRUE(previews->isPreviewVisible());
    EXPECT_EQ(previews->previewWindow()->view()->item().content, QStringLiteral("a text card"));
    EXPECT_TRUE(app->drawer()->contentWindow()->navigationState().isPreviewVisible());

    send(QEvent::KeyPress, Qt::Key_Escape, 3);
    scheduler.runPending();
    EXPECT_FALSE(previews->isPreviewVisible());
    EXPECT_NE(app->drawer()->contentWindow(), nullptr)
        << "the first Escape closes the preview only";

    // Hiding the drawer closes the preview too.
    send(QEvent::KeyPress, Qt::Key_Space, 4);
    send(QEvent::KeyRelease, Qt::Key_Space, 5);
    scheduler.advance(50ms);
    ASSERT_TRUE(previews->isPreviewVisible());
    app->hideDrawer();
    // Checked without moving the scheduler: the preview goes within the hideDrawer() call, not
    // after the drawer's slide.
    EXPECT_EQ(previews->previewWindow(), nullptr);
}

// Space gives the preview the keyboard (a screen reader follows): Tab walks its controls, Space
// on one presses it rather than closing the preview or pasting, and Escape, like the Close
// button, gives the keyboard back to the drawer.
TEST_F(PreviewHookupTest, ThePreviewTakesTheKeyboardAndGivesItBackToTheDrawer)
{
    PreviewWindows *previews = app->previewWindows();
    ContentPanel *drawer = app->drawer()->contentWindow();
    // The drawer must hold the real focus first, or its return after the preview closes would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(drawer));
    // Gives null both when no preview appeared and when it never got the focus, so one assertion
    // on the result covers both.
    const auto open = [&](quint64 time) -> PreviewPanel * {
        send(QEvent::KeyPress, Qt::Key_Space, time);
        send(QEvent::KeyRelease, Qt::Key_Space, time + 1);
        scheduler.advance(50ms);
        PreviewPanel *preview = previews->previewWindow();
        return preview && previewWindowFocused(preview) ? preview : nullptr;
    };
    // Keys now go to the preview's own window through Qt, not through send(), because that is
    // where the keyboard is.
    const auto type = [&](PreviewPanel *preview, Qt::Key key) {
        QTest::keyClick(preview->windowHandle(), key);
        scheduler.runPending();
    };
    PreviewPanel *preview = open(1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), preview->view()->body())
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->accessibleName().toStdString();
    QStringList reached;
    // Eight Tabs are enough to pass the four named controls. Neither their order nor what else
    // takes the focus is checked.
    for (int i = 0; i < 8; ++i) {
        type(preview, Qt::Key_Tab);
        reached.append(QApplication::focusWidget()->accessibleName());
    }
    for (const char *name : {"Close preview", "Pinboards", "Share", "Edit"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name)))
            << name << ": " << reached.join(u'|').toStdString();
    EXPECT_TRUE(previews->isPreviewVisible()) << "Tab stays in the preview";
    EXPECT_NE(app->drawer()->contentWindow(), nullptr);

    // Walks on from wherever the first eight Tabs ended, stopping at the Close button; the bound
    // keeps a missing button from looping forever.
    for (int i = 0; i < 8 && QApplication::focusWidget() != preview->view()->closeButton(); ++i)
        type(preview, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), preview->view()->closeButton());
    type(preview, Qt::Key_Space);
    EXPECT_FALSE(previews->isPreviewVisible());
    EXPECT_TRUE(previewWindowFocused(drawer));
    // The same pointer as before: the drawer was neither closed nor built anew.
    EXPECT_EQ(app->drawer()->contentWindow(), drawer) << "nothing was pasted";

    // Times 10 and 11 follow the 1 and 2 of the first tap. The panel is fetched again, as the
    // first one has been closed.
    preview = open(10);
    ASSERT_NE(preview, nullptr);
    type(preview, Qt::Key_Escape);
    EXPECT_FALSE(previews->isPreviewVisible());
    EXPECT_TRUE(previewWindowFocused(drawer));
    EXPECT_EQ(app->drawer()->contentWindow(), drawer);
}

TEST_F(PreviewHookupTest, HoldingSpaceOpensTheEditorAndHidesTheDrawer)
{
    // No release is sent: 700 ms with Space down make it a hold, so the editor opens instead of
    // the preview.
    send(QEvent::KeyPress, Qt::Key_Space, 1);
    scheduler.advance(700ms);
    const QList<QWidget *> editors = app->previewWindows()->richTextEditorWindows();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first()->size(), QSize(500, 400));
    // The drawer needs this further time to go away; the editor has to outlast it.
    scheduler.advance(500ms);
    EXPECT_EQ(app->drawer()->contentWindow(), nullptr);
    EXPECT_TRUE(editors.first()->isVisible());
}

// The paste stack and a screenshot's thumbnail are the drawer's companions: a click in them
// leaves it open.
TEST_F(PreviewHookupTest, AClickInThePasteStackOrAThumbnailKeepsTheDrawer)
{
    // Opening the stack closes the drawer; it is opened again over both.
    app->togglePasteStack();
    ASSERT_NE(app->pasteStack()->panel(), nullptr);
    ASSERT_NE(app->captureController(), nullptr);
    app->captureController()->showFloatingOverlay(QImage::fromData(test::pngBytes(40, 30), "PNG"),
                                                  test::pngBytes(40, 30));
    ASSERT_EQ(app->captureController()->floatingOverlayWindows().size(), 1);
    // Lets the closing begun by the paste stack finish, so that showDrawer() opens the drawer
    // afresh rather than meeting it halfway.
    scheduler.advance(500ms);
    app->showDrawer();
    scheduler.advance(200ms);
    ASSERT_NE(app->drawer()->contentWindow(), nullptr);

    const QList<QWidget *> companions{app->pasteStack()->panel(),
                                      app->captureController()->floatingOverlayWindows().first()};
    for (QWidget *companion : companions) {
        const QPointF at(5, 5);
        // The press goes to the companion's native window, as one from the platform would, so
        // whatever watches for clicks outside the drawer gets to see it.
        QMouseEvent press(QEvent::MouseButtonPress, at, companion->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(companion->windowHandle(), &press);
        // Time for a closing drawer to be gone; without it the check could pass while the drawer
        // was still sliding away.
        scheduler.advance(300ms);
        EXPECT_NE(app->drawer()->contentWindow(), nullptr) << companion->metaObject()->className();
    }
}

// The preview's Edit on an image hides the drawer; the editor keeps the keyboard rather than the
// drawer handing it back to the program it was opened over once it has slid away.
TEST_F(PreviewHookupTest, AnImageEditorFromThePreviewKeepsTheKeyboardWhenTheDrawerGoes)
{
    PasteboardContent copy;
    copy.setData(PasteboardType::PNG, test::pngBytes(40, 30));
    pasteboard.simulateCopy(copy);
    scheduler.advance(500ms);
    // A copy, not a reference, because the image bytes are set on it below without touching the
    // history.
    ClipboardItem image = app->clipboardManager().history().first();
    ASSERT_EQ(image.type, ClipboardItem::ClipboardType::Image);
    image.imageData = test::pngBytes(40, 30);

    // Drops what was recorded so far, so that an activation found later comes from the drawer's
    // closing.
    activeWindow.activations.clear();
    app->previewWindows()->openImageEditor(image);
    scheduler.advance(2s);
    ASSERT_EQ(app->drawer()->contentWindow(), nullptr) << "the drawer went";
    ASSERT_EQ(app->imageEditors().windows().size(), 1);
    EXPECT_FALSE(activeWindow.activations.contains(OtherProgram))
        << "the drawer took the keyboard from the new editor";
    app->imageEditors().windows().first()->closeEditor();
}

// Without a new editor, the drawer hands the keyboard back to where the user was, even while an
// editor opened before it is still open.
TEST_F(PreviewHookupTest, TheDrawerHandsTheKeyboardBackWhenNoEditorOpenedMeanwhile)
{
    // With no editor at all, the whole list is compared: one activation, of the program the drawer
    // was opened over.
    activeWindow.activations.clear();
    app->hideDrawer();
    scheduler.advance(2s);
    EXPECT_EQ(activeWindow.activations, QList<ActiveWindow::WindowId>{OtherProgram});

    ImageEditorPanel *older =
        app->openImageEditor(QImage(), test::pngBytes(40, 30), QRect(0, 0, 600, 400));
    ASSERT_NE(older, nullptr);
    // The editor's opening is well past before the drawer is shown again, so it counts as one from
    // before.
    scheduler.advance(3s);
    app->showDrawer();
    scheduler.advance(200ms);
    // Cleared after the drawer is up, so just the second hiding is judged.
    activeWindow.activations.clear();
    app->hideDrawer();
    scheduler.advance(2s);
    EXPECT_TRUE(activeWindow.activations.contains(OtherProgram))
        << "an editor open from before kept the keyboard from the program the user came from";
    older->closeEditor();
}

} // namespace
} // namespace sw
