// The preview's windows among others on a real display, another program's window open beside
// them: the preview's place above the drawer.
#include "core/ClipboardManager.h"
#include "drawer/header/DrawerHeader.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/x11/X11ActiveWindow.h"
#include "shell/DrawerController.h"
#include "shell/PreviewWindows.h"
#include "support/XvfbSession.h"
#include "x11/InProcessAppX11Test.h"
#include "x11/TestClipboardOwner.h"
#include "x11/WindowProperties.h"

#include <QGuiApplication>
#include <QProcess>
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
        // Shown, and holding the keyboard that Space gives it.
        const bool exposed = QTest::qWaitFor(
            [&] {
                preview = app->previewWindows()->previewWindow();
                return preview && preview->isVisible() &&
                       QTest::qWaitForWindowExposed(preview, 1) &&
                       QGuiApplication::focusWindow() == preview->windowHandle();
            },
            PreviewWaitMs);
        return exposed ? preview : nullptr;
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

// The drawer raised again (typing a search, a menu closing) leaves the preview above it.
TEST_F(PreviewWindowsX11Test, PreviewStaysAboveTheDrawer)
{
    owner = std::make_unique<test::TestClipboardOwner>(test::TestClipboardOwner::Targets{
        {QByteArrayLiteral("UTF8_STRING"), QByteArrayLiteral("stacked")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->clipboardManager().history().isEmpty(); },
                                PreviewWaitMs));
    PreviewPanel *preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ContentPanel *drawer = app->drawer()->contentWindow();
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return stackingIndex(preview) > stackingIndex(drawer) && stackingIndex(drawer) >= 0;
        },
        PreviewWaitMs));

    // Typing a search in the preview, which has the keyboard, hands it back to the drawer.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == drawer->windowHandle(); }, PreviewWaitMs));
    auto *header = drawer->findChild<DrawerHeader *>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->searchText() == QStringLiteral("ab"); },
                                PreviewWaitMs))
        << "no letter was lost: " << header->searchText().toStdString();
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return stackingIndex(preview) < stackingIndex(drawer); }, 1000))
        << "the drawer went above the preview";
    EXPECT_TRUE(preview->isVisible());
}

} // namespace
} // namespace sw
