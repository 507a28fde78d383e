/*
 * Runs the settings window through its controller on a real X server, with keys sent by xdotool
 * and preferences kept in a temporary directory. The fixture builds a chain in which defaults feed
 * the settings manager, which feeds the controller, and takes the controller down first. One test
 * follows the window through placement, closing and reopening by keys; the other follows a theme
 * choice from the picker into the stored defaults and the palettes of open windows. Results that
 * depend on the window manager or the event loop are polled, and a window must be active before
 * keys are sent to it.
 */
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/x11/X11WindowServices.h"
#include "platform/x11/Xcb.h"
#include "settings/panes/AppearanceSettingsPane.h"
#include "settings/panes/SegmentedPicker.h"
#include "settings/window/SettingsWindow.h"
#include "shell/SettingsWindowController.h"
#include "support/XvfbSession.h"
#include "ui/Palette.h"
#include "ui/QtAppearance.h"
#include "x11/WindowProperties.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace sw {
namespace {

// The real window under a window manager: placement, every desktop, its keys, Ctrl+, from
// another of our windows, and a theme switch reaching every open window.
class SettingsWindowX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The palette belongs to the whole application, so it is saved here and put back in
        // TearDown; otherwise a dark theme could leak into the next test.
        startPalette = QApplication::palette();
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, &appearance);
        SettingsPaneServices services{*settings, scheduler, scheduler};
        controller = std::make_unique<SettingsWindowController>(services, &windows);
    }
    void TearDown() override
    {
        // The controller goes while the settings it refers to still exist.
        controller.reset();
        // Objects passed to deleteLater() normally wait for an event loop. Sending those events
        // now keeps a window from outliving the fixture's settings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setPalette(startPalette);
    }

    bool waitForSettings(bool open)
    {
        return QTest::qWaitFor(
            [&] {
                // Closed means that the controller has no window left, not merely a hidden one;
                // open means that it exists and is visible.
                return bool(controller->window()) == open && (!open || controller->isVisible());
            },
            5000);
    }

    // Members are destroyed in reverse order, so the directory outlasts the defaults stored in it,
    // and these outlast the settings and the controller.
    QTemporaryDir dir;
    QPalette startPalette;
    ManualScheduler scheduler;
    X11WindowServices windows;
    // A name that was never registered gives an unconnected bus, so the desktop's own theme can't
    // reach the test through D-Bus.
    QtAppearance appearance{QDBusConnection(QStringLiteral("no-such-bus"))};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(SettingsWindowX11Test, CentredOnEveryDesktopAndClosedByItsKeys)
{
    controller->openSettings();
    QPointer<SettingsWindow> window = controller->window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data(), 10000));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // 340 and 240 are half of 680 by 480. On a free area of 1280 by 800 at (0, 0) the
            // window belongs at (300, 160).
            return window->geometry() == QRect(area.x() + area.width() / 2 - 340,
                                               area.y() + area.height() / 2 - 240, 680, 480);
        },
        5000))
        << window->geometry().x() << "," << window->geometry().y();
    // Null when Qt isn't running on its X11 platform, hence the check before the connection is
    // used.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    // 0xFFFFFFFF is the window manager convention for a window shown on all desktops.
    EXPECT_EQ(
        test::cardinalProperty(x11->connection(), xcb_window_t(window->winId()), "_NET_WM_DESKTOP"),
        QList<quint32>{0xFFFFFFFF});

    // W alone does nothing; Ctrl+W closes.
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("w")}));
    // Nothing is expected to happen, so there is no change to wait for; the pause gives the key
    // time to arrive before the window is checked.
    QTest::qWait(200);
    EXPECT_TRUE(controller->window());
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")}));
    EXPECT_TRUE(waitForSettings(false));

    // Ctrl+, in another of our windows opens it again, on General.
    QWidget other;
    other.resize(200, 100);
    other.show();
    // xdotool's key goes to whichever window has the focus, so this one must be active or the
    // shortcut wouldn't be tested from outside the settings window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
    ASSERT_TRUE(waitForSettings(true));
    EXPECT_EQ(controller->window()->selectedSection(), SettingsSection::General);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), 10000));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitForSettings(false));
}

TEST_F(SettingsWindowX11Test, DarkTurnsEveryOpenWindowDark)
{
    // Starting from Light makes the later click on Dark a real change.
    settings->setTheme(QStringLiteral("Light"));
    QWidget other;
    other.show();
    controller->openSettings();
    SettingsWindow *window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    window->selectSection(SettingsSection::Appearance);
    auto *pane = qobject_cast<AppearanceSettingsPane *>(window->currentPane());
    ASSERT_TRUE(pane);
    pane->themePicker()->segment(QStringLiteral("Dark"))->click();
    // Checked without waiting: the choice must be in the defaults as soon as the click returns.
    EXPECT_EQ(defaults->stringForKey(SettingsManager::key("theme")), QStringLiteral("Dark"));
    // The second window is a plain widget with no link to the settings, so it shows that the theme
    // reaches beyond the settings window. Its palette may change only once events are processed,
    // hence the polling.
    for (QWidget *w : {static_cast<QWidget *>(window), &other}) {
        EXPECT_TRUE(QTest::qWaitFor(
            [w] { return Palette::appearanceOf(w->palette()) == ColorAppearance::Dark; }, 5000));
    }
}

} // namespace
} // namespace sw
