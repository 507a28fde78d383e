// Screen grabs and the window list on a real X server, with windows of another client.
#include "capture/ScreenCaptureManager.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ScreenCapturer.h"
#include "platform/x11/Xcb.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace sw {
namespace {

// Serves both as the server's pixel value and as the expected RGB. Grabbed pixels are masked with
// 0xFFFFFF before comparing, because QImage::pixel() puts alpha in the top byte.
constexpr quint32 Red = 0xFF0000;

// A plain window of another client, filled with one colour by the server itself.
class ColouredWindow
{
public:
    // Opens its own connection to the display in DISPLAY, which is what makes the server treat the
    // window as another client's, though it lives in this process.
    ColouredWindow(QRect geometry, quint32 pixel)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // As the background pixel, this colour is painted by the server whenever the window is
        // exposed, so no event loop is needed here.
        const uint32_t values[] = {pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root,
                          int16_t(geometry.x()), int16_t(geometry.y()), uint16_t(geometry.width()),
                          uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        const QByteArray title("Coloured test window");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, uint32_t(title.size()), title.constData());
        xcb_map_window(m_connection, m_window);
        // xcb buffers requests; without the flush the window might never be created while the test
        // waits for it.
        xcb_flush(m_connection);
    }
    // Closing the connection also makes the server destroy the window, so it needs no separate
    // destroy call.
    ~ColouredWindow() { xcb_disconnect(m_connection); }

    quint32 id() const { return m_window; }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

// Takes a new listing at each call and returns a copy, so the result is a snapshot: a window moved
// later still has its old frame in it.
std::optional<CapturableWindow> listed(X11ScreenCapturer &capturer, quint32 id)
{
    for (const CapturableWindow &window : capturer.windows()) {
        if (window.id == id)
            return window;
    }
    return std::nullopt;
}

std::optional<CapturableWindow> waitUntilListed(X11ScreenCapturer &capturer, quint32 id)
{
    std::optional<CapturableWindow> found;
    // A busy machine lists windows late.
    if (!QTest::qWaitFor([&] { return (found = listed(capturer, id)).has_value(); }, 20000))
        return std::nullopt;
    // Let the window manager finish placing and the server painting it.
    QTest::qWait(200);
    // Looks again rather than returning the first find, whose frame may date from before the
    // window was placed. The result is empty if the window has gone meanwhile.
    return listed(capturer, id);
}

TEST(ScreenCaptureX11Test, AGrabShowsAnotherProgramsWindow)
{
    X11ScreenCapturer capturer;
    ColouredWindow red(QRect(120, 140, 200, 120), Red);
    const std::optional<CapturableWindow> window = waitUntilListed(capturer, red.id());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, QStringLiteral("Coloured test window"));
    // At least, not equal: the frame may include the window manager's decorations around the 200
    // by 120 client area.
    EXPECT_GE(window->frame.width(), 200) << "the frame holds the window";
    EXPECT_GE(window->frame.height(), 120);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Asks for far more than the screen holds; the image is expected to come back cut to the
    // screen's size.
    const ScreenCapturer::Grab whole = capturer.grab(QRect(0, 0, 32767, 32767));
    ASSERT_FALSE(whole.error) << whole.error->description.toStdString();
    EXPECT_EQ(whole.image.size(), screen.size());
    // The middle of the frame is the client's own red area.
    const QPoint middle = window->frame.center();
    EXPECT_EQ(whole.image.pixel(middle) & 0xFFFFFF, Red);
    // The 10 by 10 piece starts at the middle and so stays inside the red area. Its pixel (5, 5)
    // is relative to the piece, not to the screen.
    const ScreenCapturer::Grab part = capturer.grab(QRect(middle, QSize(10, 10)));
    EXPECT_EQ(part.image.size(), QSize(10, 10));
    EXPECT_EQ(part.image.pixel(5, 5) & 0xFFFFFF, Red);
}

TEST(ScreenCaptureX11Test, OurOwnWindowsAreNeitherListedNorGrabbed)
{
    X11ScreenCapturer capturer;
    QtScheduler scheduler;
    ColouredWindow red(QRect(300, 300, 300, 200), Red);
    const std::optional<CapturableWindow> window = waitUntilListed(capturer, red.id());
    ASSERT_TRUE(window);

    // A green card of ours right over the red window.
    QWidget card(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    card.setAutoFillBackground(true);
    QPalette palette = card.palette();
    palette.setColor(QPalette::Window, Qt::green);
    card.setPalette(palette);
    // Half the card's size is taken off, so the card covers the frame's middle. A frame of exactly
    // 300 by 200 at (300, 300) has its centre at (449, 399), which puts the card's corner at (409,
    // 369).
    card.setGeometry(QRect(window->frame.center() - QPoint(40, 30), QSize(80, 60)));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_FALSE(listed(capturer, quint32(card.winId())));
    // A plain grab does show our card. Seeing green here first is what gives the later red its
    // meaning: the card really was in the way.
    const QRect middle(window->frame.center(), QSize(1, 1));
    // A busy machine paints late: wait until the card is on the screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return capturer.grab(middle).image.pixel(0, 0) == QColor(Qt::green).rgb(); }, 5000))
        << "the card is on the screen";

    // Leaving our windows out is the manager's work, on top of the same capturer that has just
    // seen the card.
    ScreenCaptureManager manager(capturer, scheduler);
    // Filled by the callback, which refers to this local, so the test waits for it before going
    // on.
    std::optional<FrozenDesktop> frozen;
    manager.freezeWithoutOwnWindows(&card, [&](FrozenDesktop d) { frozen = std::move(d); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frozen.has_value(); }, 5000));
    ASSERT_FALSE(frozen->error);
    // The same point that was green in the plain grab now shows the window beneath.
    EXPECT_EQ(frozen->image.pixel(window->frame.center()) & 0xFFFFFF, Red);
    EXPECT_TRUE(card.isVisible()) << "the card comes back";
}

} // namespace
} // namespace sw
