#include "shell/DrawerController.h"

#include "core/SettingsManager.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11WindowServices.h"
#include "platform/x11/Xcb.h"
#include "support/XvfbSession.h"
#include "x11/WindowProperties.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace sw {
namespace {

using test::xdotool;

// Sticky, or on the desktop "all" where the window manager knows no sticky state (openbox).
bool isOnAllDesktops(quint32 window)
{
    xcb_connection_t *c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    return test::cardinalProperty(c, window, "_NET_WM_STATE", XCB_ATOM_ATOM)
               .contains(internAtom(c, "_NET_WM_STATE_STICKY")) ||
           test::cardinalProperty(c, window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) ==
               QList<quint32>{0xFFFFFFFF};
}

// A foreign client (xmessage) holds the focus; the drawer opens over it and hands the focus back.
class DrawerFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, nullptr);
        client.start(QStringLiteral("xmessage"),
                     {QStringLiteral("-name"), QStringLiteral("stashwell-target"),
                      QStringLiteral("-geometry"), QStringLiteral("300x100+50+50"),
                      QStringLiteral("target")});
        ASSERT_TRUE(client.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QByteArray out =
                    xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                             QStringLiteral("^stashwell-target$")})
                        .value_or(QByteArray());
                target = out.split('\n').first().trimmed().toUInt();
                return target != 0;
            },
            5000));
        xdotool({QStringLiteral("windowactivate"), QString::number(target)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return active.isActive(target); }, 5000));

        DrawerHooks hooks;
        hooks.simulatePaste = [this] {
            pasteTargetActive = active.isActive(target);
            ++pastes;
        };
        // As the program does: each new panel gets the window services before it shows.
        hooks.makeContent = [this](ContentPanel &panel) -> QWidget * {
            panel.setWindowServices(&windows);
            return nullptr;
        };
        hooks.closePreview = [this] { ++previewCloses; };
        hooks.companions = [this] {
            DrawerCompanions c;
            c.preview = companion;
            return c;
        };
        controller = std::make_unique<DrawerController>(
            DrawerServices{scheduler, clock, *settings, {}, nullptr, &active, nullptr, nullptr},
            std::move(hooks));
    }

    void TearDown() override
    {
        controller.reset();
        client.kill();
        client.waitForFinished(2000);
    }

    bool drawerHasFocus()
    {
        ContentPanel *panel = controller->contentWindow();
        return panel && QGuiApplication::focusWindow() == panel->windowHandle() &&
               active.isActive(ActiveWindow::WindowId(panel->winId()));
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    QtScheduler scheduler;
    SystemClock clock;
    X11ActiveWindow active;
    X11WindowServices windows;
    QProcess client;
    quint32 target = 0;
    std::unique_ptr<DrawerController> controller;
    QPointer<QWidget> companion;
    int previewCloses = 0;
    int pastes = 0;
    bool pasteTargetActive = false;
};

TEST_F(DrawerFocusTest, DrawerTakesTheFocusAndPastesIntoTheWindowBefore)
{
    controller->showDrawer();
    EXPECT_EQ(controller->pasteTargetWindow(), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawerHasFocus(); }, 5000));
    ContentPanel *panel = controller->contentWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return isOnAllDesktops(quint32(panel->winId())); }, 2000));
    const QRect area = panel->screen()->availableGeometry();
    const QRect resting(area.left(), area.bottom() + 1 - 308, area.width(), 308);
    // The window manager confirms the last step of the slide a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->geometry() == resting; }, 2000))
        << panel->geometry().y() << " " << panel->geometry().height();

    controller->hideDrawer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pastes == 1; }, 3000));
    EXPECT_TRUE(pasteTargetActive);
    EXPECT_EQ(controller->contentWindow(), nullptr);
    EXPECT_TRUE(active.isActive(target));
}

TEST_F(DrawerFocusTest, FocusLeavingForAnotherApplicationHidesTheDrawer)
{
    controller->showDrawer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawerHasFocus(); }, 5000));
    xdotool({QStringLiteral("windowactivate"), QString::number(target)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->contentWindow() == nullptr; }, 3000));
    EXPECT_TRUE(active.isActive(target));
    EXPECT_EQ(pastes, 0);
}

// A video surface in a scrolled area, as in the preview's file rows, makes the preview a tree of
// native windows: a click into the video lands in one of them, which still belongs to the
// preview.
TEST_F(DrawerFocusTest, AClickIntoACompanionsVideoKeepsTheDrawer)
{
#ifdef __SANITIZE_ADDRESS__
    // The video surface makes a system library keep two small blocks for the process's life,
    // from a module unloaded by exit, so LeakSanitizer can neither name nor suppress them.
    GTEST_SKIP() << "the video surface's library memory is reported as a leak";
#endif
    // As the preview shows: beside the drawer, which keeps the keyboard until the click.
    QWidget preview(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    preview.setAttribute(Qt::WA_ShowWithoutActivating);
    preview.setGeometry(400, 100, 300, 200);
    auto *layout = new QVBoxLayout(&preview);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&preview);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    // A video surface inside a scroll area makes itself and every widget around it native. No
    // player is attached: probing a clip starts media plugins that keep memory for the process's
    // life, and the windows are there without one.
    auto *surface = new QVideoWidget;
    scroll->setWidget(surface);
    companion = &preview;

    controller->showDrawer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawerHasFocus(); }, 5000));
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview, 5000));
    ASSERT_TRUE(drawerHasFocus());
    // Else the click lands in the top-level window and shows nothing.
    ASSERT_NE(surface->internalWinId(), 0u) << "the surface has no window of its own";
    previewCloses = 0; // showing the drawer closed any preview before it
    const QPoint inside = surface->mapToGlobal(surface->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    // The click moved the focus away from the drawer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ContentPanel *panel = controller->contentWindow();
            return !panel || QGuiApplication::focusWindow() != panel->windowHandle();
        },
        5000));
    // The drawer's checks run a turn or two after the focus moved; any hide closes the preview.
    EXPECT_FALSE(QTest::qWaitFor([&] { return previewCloses > 0; }, 1000)) << "the drawer hid";
    companion = nullptr;
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// Records the Space events a window receives.
class SpaceRecorder : public QObject
{
public:
    struct Entry
    {
        QEvent::Type type;
        bool autoRepeat;
        quint64 time;
    };
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWindowType() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Space)
                entries.append({event->type(), key->isAutoRepeat(), key->timestamp()});
        }
        return false;
    }
    QList<Entry> entries;
};

// The server repeats a held key as release/press pairs; only the last release is real.
TEST_F(DrawerFocusTest, HeldSpaceRepeatsAreMarked)
{
    controller->showDrawer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawerHasFocus(); }, 5000));
    SpaceRecorder recorder;
    qApp->installEventFilter(&recorder);
    xdotool({QStringLiteral("keydown"), QStringLiteral("space")});
    QTest::qWait(1200); // past the server's repeat delay (660 ms by default)
    xdotool({QStringLiteral("keyup"), QStringLiteral("space")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !recorder.entries.isEmpty() &&
                   recorder.entries.last().type == QEvent::KeyRelease &&
                   !recorder.entries.last().autoRepeat;
        },
        3000));
    qApp->removeEventFilter(&recorder);
    const auto &entries = recorder.entries;
    int realReleases = 0;
    // What the drawer relies on: a repeat's release is marked, or its press follows with the same
    // time stamp.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool pairedPress = i + 1 < entries.size() &&
                                 entries[i + 1].type == QEvent::KeyPress &&
                                 entries[i + 1].time == entries[i].time;
        realReleases +=
            entries[i].type == QEvent::KeyRelease && !entries[i].autoRepeat && !pairedPress;
    }
    EXPECT_EQ(realReleases, 1);
    EXPECT_GT(entries.size(), 2) << "the server did not repeat the key";
}

} // namespace
} // namespace sw
