// The program in this process with the real hot keys, screen and window manager: what only a real
// display shows about the image editors, captures and the shortcut recorder.
#include "annotation/AnnotationState.h"
#include "annotation/ImageEditorPanel.h"
#include "annotation/ImageEditorView.h"
#include "capture/FloatingOverlayPanel.h"
#include "capture/ScreenCapturePanel.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/Clock.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/MemoryTextRecognizer.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11ScreenCapturer.h"
#include "platform/x11/X11WindowServices.h"
#include "platform/x11/X11Workspace.h"
#include "settings/panes/ShortcutsSettingsPane.h"
#include "settings/window/SettingsWindow.h"
#include "shell/AppDelegate.h"
#include "shell/CaptureController.h"
#include "shell/DrawerController.h"
#include "shell/ImageEditorWindows.h"
#include "shell/PasteStackController.h"
#include "shell/PreviewWindows.h"
#include "shell/SettingsWindowController.h"
#include "support/XvfbSession.h"
#include "ui/HotkeyRecorder.h"
#include "ui/HotkeyRecorderView.h"
#include "x11/FocusKeeper.h"
#include "x11/TestClipboardOwner.h"
#include "x11/WindowProperties.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sw {
namespace {

// Generous: a loaded two-core machine runs this beside other X servers.
constexpr int EditorsWaitMs = 20000;

QImage plainPicture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class CaptureAndEditorsX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::TestClipboardOwner::emptyClipboard());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
        PlatformServices services{
            scheduler, clock,   pasteboard, workspace,
            *defaults, nullptr, nullptr,    dir.filePath(QStringLiteral("data"))};
        services.hotKeys = &hotKeys;
        services.keyboardLayout = &keyboard;
        services.activeWindow = &activeWindow;
        services.windows = &windows;
        services.screenCapturer = &capturer;
        services.textRecognizer = &recognizer;
        app = std::make_unique<AppDelegate>(services);
        app->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        app.reset();
        // Work the program left on the pool posts back through the scheduler, which goes next.
        scheduler.waitForWorkers();
        // Thumbnails still fading out or closed but not yet deleted outlive the program here;
        // their buttons animate through the scheduler, which goes next.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<FloatingOverlayPanel *>(window))
                delete window;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool press(const QString &keys)
    {
        return test::xdotool({QStringLiteral("key"), keys}).has_value();
    }

    // Types "5" (the rectangle tool): the new editor takes it, the old one keeps the line tool
    // it was given with "3".
    static void expectKeysReachOnly(ImageEditorPanel *fresh, ImageEditorPanel *old)
    {
        ASSERT_TRUE(press(QStringLiteral("5")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return fresh->view()->annotationState().selectedTool() == AnnotationTool::rectangle;
            },
            EditorsWaitMs));
        EXPECT_EQ(old->view()->annotationState().selectedTool(), AnnotationTool::line);
    }

    // Takes a full-screen screenshot and clicks Annotate on its thumbnail as the user does;
    // the editor that opens, or null.
    ImageEditorPanel *annotateANewScreenshot()
    {
        const QList<ImageEditorPanel *> editorsBefore = app->imageEditors().windows();
        QList<FloatingOverlayPanel *> cardsBefore;
        for (const QPointer<FloatingOverlayPanel> &card :
             app->captureController()->floatingOverlayWindows())
            cardsBefore.append(card);
        app->captureFullscreenScreenshot();
        QAbstractButton *annotate = nullptr;
        const bool cardShown = QTest::qWaitFor(
            [&] {
                for (const QPointer<FloatingOverlayPanel> &card :
                     app->captureController()->floatingOverlayWindows()) {
                    // Until it has come in, it slides under the pointer.
                    if (!card || !card->isVisible() || cardsBefore.contains(card) ||
                        card->windowOpacity() < 1)
                        continue;
                    for (QAbstractButton *b : card->findChildren<QAbstractButton *>()) {
                        if (b->accessibleName() == QStringLiteral("Annotate"))
                            annotate = b;
                    }
                }
                return annotate != nullptr;
            },
            EditorsWaitMs);
        if (!cardShown)
            return nullptr;
        // The user points at the card, which shows its buttons, then clicks its pencil.
        const QPoint card = annotate->window()->geometry().center();
        if (!test::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                            QString::number(card.x()), QString::number(card.y())}) ||
            !QTest::qWaitFor([&] { return annotate->isVisible(); }, EditorsWaitMs))
            return nullptr;
        const QPoint pencil = annotate->mapToGlobal(annotate->rect().center());
        if (!test::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                            QString::number(pencil.x()), QString::number(pencil.y())}) ||
            !test::xdotool({QStringLiteral("click"), QStringLiteral("1")}))
            return nullptr;
        ImageEditorPanel *editor = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] {
                for (ImageEditorPanel *open : app->imageEditors().windows()) {
                    if (!editorsBefore.contains(open) && open->isVisible())
                        editor = open;
                }
                return editor != nullptr;
            },
            EditorsWaitMs);
        return opened ? editor : nullptr;
    }

    // The window manager's word: the window is the active one.
    static bool isActiveForTheWindowManager(const QWidget *window)
    {
        const QByteArray out =
            test::xdotool({QStringLiteral("getactivewindow")}).value_or(QByteArray());
        return out.trimmed().toULongLong() == quint64(window->winId()) && window->isActiveWindow();
    }

    static bool hasServerFocus(const QWidget *window)
    {
        const QByteArray out =
            test::xdotool({QStringLiteral("getwindowfocus")}).value_or(QByteArray());
        return out.trimmed().toULongLong() == quint64(window->winId());
    }

    // Opens the drawer with its shortcut, the preview of the first card (an image) with Space,
    // and clicks the preview's Edit as the user does; the editor that opens, or null.
    // `beforeClick` runs with the preview on screen, just before the click.
    ImageEditorPanel *editFromThePreview(const std::function<void()> &beforeClick = {})
    {
        const QList<ImageEditorPanel *> editorsBefore = app->imageEditors().windows();
        if (!press(QStringLiteral("shift+super+a"))) {
            ADD_FAILURE() << "xdotool could not press the drawer's shortcut";
            return nullptr;
        }
        const bool drawerShown = QTest::qWaitFor(
            [&] {
                ContentPanel *panel = app->drawer()->contentWindow();
                ContentView *view = panel ? panel->findChild<ContentView *>() : nullptr;
                return view && view->isVisible() && !view->visibleItems().isEmpty() &&
                       panel->isActiveWindow();
            },
            EditorsWaitMs);
        if (!drawerShown || !press(QStringLiteral("space"))) {
            ADD_FAILURE() << "the drawer did not open with the keyboard";
            return nullptr;
        }
        QPushButton *edit = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                PreviewPanel *preview = app->previewWindows()->previewWindow();
                if (!preview || !preview->isVisible() || !QTest::qWaitForWindowExposed(preview, 1))
                    return false;
                for (QPushButton *b : preview->findChildren<QPushButton *>()) {
                    if (b->accessibleName() == QStringLiteral("Edit") && b->isVisible())
                        edit = b;
                }
                return edit != nullptr;
            },
            EditorsWaitMs);
        if (!edit) {
            ADD_FAILURE() << "no preview with Edit";
            return nullptr;
        }
        if (beforeClick)
            beforeClick();
        const QPoint centre = edit->mapToGlobal(edit->rect().center());
        // Not "--sync": the pointer may rest there already from an earlier Edit.
        if (!test::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                            QString::number(centre.y()), QStringLiteral("click"),
                            QStringLiteral("1")})) {
            ADD_FAILURE() << "xdotool could not click Edit";
            return nullptr;
        }
        ImageEditorPanel *editor = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (ImageEditorPanel *open : app->imageEditors().windows()) {
                    if (!editorsBefore.contains(open) && open->isVisible())
                        editor = open;
                }
                return editor != nullptr;
            },
            EditorsWaitMs);
        if (!editor)
            ADD_FAILURE()
                << "the click on Edit opened no editor; under the pointer: "
                << test::xdotool({QStringLiteral("getmouse")}).value_or(QByteArray()).toStdString();
        return editor;
    }

    // The newest item when it is a screenshot.
    bool hasScreenshot() const
    {
        const QList<ClipboardItem> &history = app->clipboardManager().history();
        return !history.isEmpty() && history.first().sourceApp &&
               history.first().sourceApp->name == CaptureController::ScreenshotSourceName;
    }

    QTemporaryDir dir;
    QtScheduler scheduler;
    SystemClock clock;
    X11Pasteboard pasteboard;
    X11Workspace workspace;
    X11KeyboardLayout keyboard;
    X11HotKeyService hotKeys{keyboard};
    X11ActiveWindow activeWindow;
    X11WindowServices windows;
    X11ScreenCapturer capturer;
    MemoryTextRecognizer recognizer;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(CaptureAndEditorsX11Test, ASecondEditorOpensInFrontWithTheKeyboard)
{
    const QRect frame(100, 80, 900, 700);
    app->openImageEditor(plainPicture({300, 200}, Qt::white), std::nullopt, frame);
    ImageEditorPanel *first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ImageEditorPanel *> open = app->imageEditors().windows();
            first = open.size() == 1 ? open.first() : nullptr;
            return first && first->isActiveWindow();
        },
        EditorsWaitMs));
    // Typed into the first: it is the one in use.
    ASSERT_TRUE(press(QStringLiteral("3")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first->view()->annotationState().selectedTool() == AnnotationTool::line; },
        EditorsWaitMs));

    app->openImageEditor(plainPicture({300, 200}, Qt::gray), std::nullopt, frame);
    ImageEditorPanel *second = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ImageEditorPanel *> open = app->imageEditors().windows();
            second = open.size() == 2 ? open.last() : nullptr;
            return second && second->isVisible();
        },
        EditorsWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->isActiveWindow(); }, EditorsWaitMs));
    EXPECT_NE(second->geometry().topLeft(), first->geometry().topLeft())
        << "the new editor does not lie exactly over the old";
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
    const QList<quint32> stacking =
        test::cardinalProperty(x11->connection(), root, "_NET_CLIENT_LIST_STACKING");
    EXPECT_GT(stacking.indexOf(quint32(second->winId())), stacking.indexOf(quint32(first->winId())))
        << "the new editor lies above the old";
    // The keys go to the new editor.
    expectKeysReachOnly(second, first);
}

TEST_F(CaptureAndEditorsX11Test, AnnotateOnAThumbnailGivesTheEditorTheKeyboard)
{
    // Another window of ours has the keyboard, as the first-run guide may.
    QWidget other;
    other.setGeometry(200, 200, 500, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, EditorsWaitMs));
    ImageEditorPanel *editor = annotateANewScreenshot();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->isActiveWindow(); }, EditorsWaitMs));
}

// The way a second editor opens: a new screenshot's Annotate while the first editor is in use.
TEST_F(CaptureAndEditorsX11Test, AnnotateWhileAnEditorIsInUseGivesTheNewEditorTheKeyboard)
{
    ImageEditorPanel *first = annotateANewScreenshot();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isActiveWindow(); }, EditorsWaitMs));
    ASSERT_TRUE(press(QStringLiteral("3")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first->view()->annotationState().selectedTool() == AnnotationTool::line; },
        EditorsWaitMs));

    ImageEditorPanel *second = annotateANewScreenshot();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // Both thumbnails ask for the same frame.
    EXPECT_NE(second->geometry().topLeft(), first->geometry().topLeft())
        << "the new editor lies exactly over the old";
    // The window manager's word: the new editor is the active window.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray out =
                test::xdotool({QStringLiteral("getactivewindow")}).value_or(QByteArray());
            return out.trimmed().toULongLong() == quint64(second->winId()) &&
                   second->isActiveWindow();
        },
        EditorsWaitMs))
        << "the old editor kept the keyboard";
    // A typed key reaches it, not the old one.
    expectKeysReachOnly(second, first);
}

// The drawer over another program, Space on an image card, the preview's Edit: the editor comes
// to the front with the keyboard, and so does a second one opened so while the first is in use.
TEST_F(CaptureAndEditorsX11Test, PreviewEditGivesEachNewEditorTheKeyboard)
{
    app->captureFullscreenScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasScreenshot(); }, EditorsWaitMs));
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-name"), QStringLiteral("stashwell-other"),
                 QStringLiteral("-geometry"), QStringLiteral("400x150+60+60"),
                 QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(5000));
    quint64 otherWindow = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray out =
                test::xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                               QStringLiteral("^stashwell-other$")})
                    .value_or(QByteArray());
            otherWindow = out.split('\n').first().trimmed().toULongLong();
            return otherWindow != 0;
        },
        EditorsWaitMs));
    ASSERT_TRUE(test::xdotool({QStringLiteral("windowactivate"), QString::number(otherWindow)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow.isActive(quint32(otherWindow)); },
                                EditorsWaitMs));

    ImageEditorPanel *first = editFromThePreview();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActiveForTheWindowManager(first); }, EditorsWaitMs))
        << "the editor stayed behind the other program";
    ASSERT_TRUE(press(QStringLiteral("3")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first->view()->annotationState().selectedTool() == AnnotationTool::line; },
        EditorsWaitMs));

    // As the drawer goes, a window manager may keep the keyboard on the window focused before,
    // here the first editor, or hand it back there: it refuses the new window unless asked as the
    // user asks. Whether a real one does depends on timing; this one refuses every time.
    std::unique_ptr<test::FocusKeeper> keeper;
    ImageEditorPanel *second = editFromThePreview([&] {
        QList<quint32> ours{quint32(otherWindow)};
        for (const QWidget *window : QApplication::topLevelWidgets()) {
            if (window->internalWinId())
                ours.append(quint32(window->internalWinId()));
        }
        keeper = std::make_unique<test::FocusKeeper>(ours, quint32(first->winId()));
    });
    ASSERT_NE(second, nullptr);
    // The refusal comes first: until the window manager has carried it out, the new editor may
    // look active for a moment and a typed key then still reaches the old one. Keys are typed
    // once it has let the editor through and the server's focus is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keeper->handBacks() >= 1; }, EditorsWaitMs))
        << "the window manager never refused the new editor";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return keeper->gaveUpOn(quint32(second->winId())) && hasServerFocus(second) &&
                   isActiveForTheWindowManager(second);
        },
        EditorsWaitMs))
        << "the old editor kept the keyboard";
    expectKeysReachOnly(second, first);
    other.kill();
    other.waitForFinished(2000);
}

TEST_F(CaptureAndEditorsX11Test, FullScreenShotLeavesAnOpenDialogOpenAndOutOfThePicture)
{
    const QColor green(0, 200, 0);
    QDialog dialog;
    dialog.setAutoFillBackground(true);
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, green);
    dialog.setPalette(palette);
    dialog.setGeometry(300, 300, 300, 200);
    bool shotTaken = false;
    bool answeredByTheUser = false;
    QImage shot;
    QTimer::singleShot(0, &dialog, [&] {
        // On the screen, the user's answer still to come.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, EditorsWaitMs));
        const QPoint middle = dialog.geometry().center();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage pixel = capturer.grab(QRect(middle, QSize(1, 1))).image;
                return !pixel.isNull() && QColor(pixel.pixel(0, 0)) == green;
            },
            EditorsWaitMs));
        app->captureFullscreenScreenshot();
        shotTaken = QTest::qWaitFor([&] { return hasScreenshot(); }, EditorsWaitMs);
        if (const auto png = pasteboard.content().dataForType(PasteboardType::PNG))
            shot = QImage::fromData(*png, "PNG");
        // The user answers later, after the screenshot.
        QTimer::singleShot(0, &dialog, [&] {
            answeredByTheUser = true;
            dialog.accept();
        });
    });
    const int result = dialog.exec();
    ASSERT_TRUE(shotTaken);
    EXPECT_TRUE(answeredByTheUser) << "the dialog ended before the user answered";
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_FALSE(shot.isNull());
    const QPoint middle = dialog.geometry().center() * shot.devicePixelRatio();
    EXPECT_NE(QColor(shot.pixel(middle)), green) << "our dialog is not in the picture";
}

TEST_F(CaptureAndEditorsX11Test, FullScreenHotKeyDuringTextCaptureTakesTheScreenshot)
{
    app->startTextCapture();
    ScreenCapturePanel *overlay = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            overlay = app->captureController()->screenCaptureWindow();
            return overlay && overlay->isVisible() && overlay->isKeyboardGrabbed();
        },
        EditorsWaitMs));
    ASSERT_TRUE(press(QStringLiteral("shift+super+3")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasScreenshot(); }, EditorsWaitMs));
    EXPECT_EQ(app->captureController()->screenCaptureWindow(), overlay) << "the overlay stays";
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->captureController()->screenCaptureWindow(); },
                                EditorsWaitMs));
}

TEST_F(CaptureAndEditorsX11Test, ARecorderHearsATakenShortcutAsAConflict)
{
    app->openSettings();
    SettingsWindow *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window = app->settingsWindow() ? app->settingsWindow()->window() : nullptr;
            return window && window->isActiveWindow();
        },
        EditorsWaitMs));
    window->selectSection(SettingsSection::Shortcuts);
    auto *pane = qobject_cast<ShortcutsSettingsPane *>(window->currentPane());
    ASSERT_TRUE(pane);
    HotkeyRecorderView *history = pane->recorder(ShortcutsSettingsPane::History);
    QTest::mouseClick(history->button(), Qt::LeftButton);
    ASSERT_TRUE(history->recorder().isRecording());

    // The paste stack's combination reaches the recorder, not the paste stack.
    ASSERT_TRUE(press(QStringLiteral("shift+super+c")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return history->recorder().errorMessage() == HotkeyRecorder::conflictMessage(); },
        EditorsWaitMs));
    EXPECT_FALSE(app->pasteStack() && app->pasteStack()->isOpen());

    // Once the recorder stops, the shortcut works again.
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history->recorder().isRecording(); }, EditorsWaitMs));
    ASSERT_TRUE(press(QStringLiteral("shift+super+c")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->pasteStack() && app->pasteStack()->isOpen(); },
                                EditorsWaitMs));
}

} // namespace
} // namespace sw
