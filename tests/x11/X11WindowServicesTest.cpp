#include "platform/x11/X11WindowServices.h"

#include "platform/x11/Xcb.h"
#include "x11/WindowProperties.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace sw {
namespace {

// A client of its own: what another program sees of our windows and grabs.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool isConnected() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    // Tries to take the keyboard the way an overlay of another program would; ungrabs at once.
    uint8_t tryGrabKeyboard() const
    {
        const XcbReply<xcb_grab_keyboard_reply_t> reply(
            xcb_grab_keyboard_reply(m_connection,
                                    xcb_grab_keyboard(m_connection, 0, root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        const uint8_t status = reply ? reply->status : 0xff;
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return status;
    }

    // A window of this client whose _NET_WM_PID names `pid`.
    xcb_window_t createWindowNaming(uint32_t pid) const
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window,
                            internAtom(m_connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection),
                                            nullptr)); // a round trip: the property is set
        return window;
    }

private:
    xcb_connection_t *m_connection;
};

TEST(X11WindowServices, OurWindowsAreThoseOfThisProcess)
{
    X11WindowServices services;
    OtherClient other;
    ASSERT_TRUE(other.isConnected());
    QWidget widget;

    EXPECT_TRUE(services.isOwnWindow(quint32(widget.winId())));
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    EXPECT_TRUE(services.isOwnWindow(other.createWindowNaming(pid))) << "named by process id";
    EXPECT_FALSE(services.isOwnWindow(other.createWindowNaming(pid + 1)));
    EXPECT_FALSE(services.isOwnWindow(other.root()));
    EXPECT_FALSE(services.isOwnWindow(0));
    EXPECT_TRUE(services.canCaptureScreen());
}

TEST(X11WindowServices, KeyboardGrabHoldsTheKeyboardUntilReleased)
{
    X11WindowServices services;
    OtherClient other;
    ASSERT_TRUE(other.isConnected());
    // Like a capture overlay: override-redirect, so it maps without the window manager.
    QWidget overlay(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    overlay.setGeometry(40, 40, 200, 100);
    overlay.winId();
    EXPECT_FALSE(services.grabKeyboard(overlay.windowHandle())) << "not shown yet";
    overlay.show();

    // A grab succeeds once the server has mapped the window.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return services.grabKeyboard(overlay.windowHandle()); }, 10000));
    EXPECT_EQ(other.tryGrabKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    services.releaseKeyboard(overlay.windowHandle());
    // The release is not a round trip: the other client may be served first for a moment.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return other.tryGrabKeyboard() == XCB_GRAB_STATUS_SUCCESS; }, 5000));
}

TEST(X11WindowServices, NoFocusPanelAsksForNoInput)
{
    X11WindowServices services;
    OtherClient other;
    ASSERT_TRUE(other.isConnected());
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    services.setNoFocusPanel(&panel);
    panel.show();
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // WM_HINTS starts with its flags and the input field: the input hint (bit 0) says "false".
    QList<quint32> hints;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            hints = test::cardinalProperty(other.connection(), quint32(panel.winId()), "WM_HINTS");
            return hints.size() >= 2;
        },
        10000));
    EXPECT_TRUE(hints[0] & 1);
    EXPECT_EQ(hints[1], 0u);
}

} // namespace
} // namespace sw
