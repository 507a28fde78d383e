// The preview's windows among others on a real display: editors opened from the preview while
// another program had the keyboard before the drawer (the drawer gives the focus back to that
// program as it goes, and the new editor then takes it), and the preview's place above the
// drawer.
#include "annotation/ImageEditorPanel.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/x11/X11ActiveWindow.h"
#include "shell/DrawerController.h"
#include "shell/ImageEditorWindows.h"
#include "shell/PreviewWindows.h"
#include "support/XvfbSession.h"
#include "x11/InProcessAppX11Test.h"
#include "x11/TestClipboardOwner.h"
#include "x11/WindowProperties.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace sw {
namespace {

using test::xdotool;

// Generous: a loaded two-core machine runs this beside other X servers.
constexpr int PreviewWaitMs = 30000;

class PreviewWindowsX11Test : public test::InProcessAppX11Test
{
protected:
    void SetUp() override
    {
        InProcessAppX11Test::SetUp();
        client.start(QStringLiteral("xmessage"),
                     {QStringLiteral("-name"), QStringLiteral("stashwell-before"),
                      QStringLiteral("-geometry"), QStringLiteral("300x100+50+50"),
                      QStringLiteral("before")});
        ASSERT_TRUE(client.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QByteArray out =
                    xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                             QStringLiteral("^stashwell-before$")})
                        .value_or(QByteArray());
                before = out.split('\n').first().trimmed().toUInt();
                return before != 0;
            },
            PreviewWaitMs));
        xdotool({QStringLiteral("windowactivate"), QString::number(before)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return active.isActive(before); }, PreviewWaitMs));
    }

    void TearDown() override
    {
        owner.reset();
        client.kill();
        client.waitForFinished(2000);
        InProcessAppX11Test::TearDown();
    }

    static QByteArray png(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The drawer with its first card's preview (Space), or null.
    PreviewPanel *openPreview()
    {
        app->showDrawer();
        const bool shown = QTest::qWaitFor(
            [&] {
                ContentPanel *panel = app->drawer()->contentWindow();
                ContentView *view = panel ? panel->findChild<ContentView *>() : nullptr;
                return view && view->isVisible() && !view->visibleItems().isEmpty() &&
                       panel->isActiveWindow();
            },
            PreviewWaitMs);
        if (!shown || !xdotool({QStringLiteral("key"), QStringLiteral("space")}))
            return nullptr;
        PreviewPanel *preview = nullptr;
        QTest::qWaitFor(
            [&] {
                preview = app->previewWindows()->previewWindow();
                return preview && preview->isVisible() && QTest::qWaitForWindowExposed(preview, 1);
            },
            PreviewWaitMs);
        return preview;
    }

    // Where the window lies among the managed windows, bottom first; -1 when it is not there.
    static qsizetype stackingIndex(const QWidget *window)
    {
        xcb_connection_t *c =
            qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        return test::cardinalProperty(c, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW)
            .indexOf(quint32(window->winId()));
    }

    QProcess client;
    quint32 before = 0;
    X11ActiveWindow active;
    std::unique_ptr<test::TestClipboardOwner> owner;
};

TEST_F(PreviewWindowsX11Test, ImageEditorFromThePreviewComesToTheFrontWithTheKeyboard)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    owner = std::make_unique<test::TestClipboardOwner>(
        test::TestClipboardOwner::Targets{{QByteArrayLiteral("image/png"), png(picture)}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ClipboardItem> &history = app->clipboardManager().history();
            return !history.isEmpty() &&
                   history.first().type == ClipboardItem::ClipboardType::Image;
        },
        PreviewWaitMs));
    xdotool({QStringLiteral("windowactivate"), QString::number(before)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return active.isActive(before); }, PreviewWaitMs));

    PreviewPanel *preview = openPreview();
    ASSERT_NE(preview, nullptr);
    QPushButton *edit = nullptr;
    for (QPushButton *button : preview->findChildren<QPushButton *>()) {
        if (button->accessibleName() == QStringLiteral("Edit") && button->isVisible())
            edit = button;
    }
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);

    ImageEditorPanel *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<ImageEditorPanel *> open = app->imageEditors().windows();
            editor = open.size() == 1 ? open.first() : nullptr;
            return editor && editor->isVisible();
        },
        PreviewWaitMs));
    // The drawer is gone and handed the keyboard back to the program before it; the editor then
    // takes it, in front of that program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->drawer()->contentWindow() == nullptr; }, PreviewWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return editor->isActiveWindow() &&
                   active.isActive(ActiveWindow::WindowId(editor->winId()));
        },
        PreviewWaitMs))
        << "active: " << active.activeWindow().value_or(0);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->imageEditors().windows().isEmpty(); },
                                PreviewWaitMs));
}

// The drawer raised again (typing a search, a menu closing) leaves the preview above it.
TEST_F(PreviewWindowsX11Test, PreviewStaysAboveTheDrawer)
{
    owner = std::make_unique<test::TestClipboardOwner>(test::TestClipboardOwner::Targets{
        {QByteArrayLiteral("UTF8_STRING"), QByteArrayLiteral("stacked")}});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !app->clipboardManager().history().isEmpty(); }, PreviewWaitMs));
    PreviewPanel *preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ContentPanel *drawer = app->drawer()->contentWindow();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stackingIndex(preview) > stackingIndex(drawer) && stackingIndex(drawer) >= 0; },
        PreviewWaitMs));

    drawer->raise();
    drawer->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer->isActiveWindow(); }, PreviewWaitMs));
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return stackingIndex(preview) < stackingIndex(drawer); }, 1000))
        << "the drawer went above the preview";
    EXPECT_TRUE(preview->isVisible());
}

} // namespace
} // namespace sw
