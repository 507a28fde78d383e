/*
 * Reads the pixels of the X root window and lists the windows on it, with requests on Qt's own
 * connection that wait for their replies. The ids that windows() returns are client windows;
 * leaveOutWindows() climbs from such ids to the frames directly under the root and redirects
 * those, so that they are no longer part of what grab() reads. m_leftOut holds the redirected
 * frames between calls, and bringBackWindows() undoes exactly these.
 */
#include "platform/x11/X11ScreenCapturer.h"

#include "platform/x11/Xcb.h"

#include <xcb/composite.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <QtEndian>

namespace sw {

namespace {

const QString GrabErrorType = QStringLiteral("X11ScreenGrabError");

// Points into the setup data that the connection owns, so callers must not free it or keep it
// longer than the connection.
xcb_screen_t *firstScreen(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

ScreenCapturer::Grab grabFailure(const QString &description)
{
    return {{}, PlatformError{GrabErrorType, description}};
}

// The depth alone does not tell how many bits a pixel takes in an image: depth 24 may be packed in
// 24 bits or padded to 32. The server's own table decides; null means that it lists no such depth.
const xcb_format_t *pixmapFormat(xcb_connection_t *c, uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data;
    }
    return nullptr;
}

// `longs` counts units of 32 bits, so 1024 reads at most 4096 bytes and a longer value is cut
// there. When the property has another type than asked for, the server sends its real type and
// format with no data.
XcbReply<xcb_get_property_reply_t> property(xcb_connection_t *c, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type, uint32_t longs)
{
    xcb_generic_error_t *error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, longs), &error));
    // A window gone meanwhile answers with an error: taken here, not reported as an event.
    std::free(error);
    return reply;
}

// Copies the values out, so a caller may pass a reply that lives only for that expression. In xcb
// an item of format 32 takes 4 bytes on every platform: 12 bytes give 3 values. A null reply or
// another format gives an empty list.
QList<uint32_t> cardinals(const xcb_get_property_reply_t *reply)
{
    QList<uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

QString text(const xcb_get_property_reply_t *reply, bool utf8)
{
    if (!reply || reply->format != 8)
        return {};
    const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    return utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
}

// The child of the root that holds the window: the window manager's frame, or the window itself.
xcb_window_t topLevelAncestor(xcb_connection_t *c, xcb_window_t window, xcb_window_t root)
{
    // Climbs one parent per round trip. For a client inside frame F the first pass moves to F, the
    // second sees that F's parent is the root and returns F. A window that vanishes on the way
    // ends the climb at the last id reached, and 32 levels bound the number of requests.
    xcb_window_t current = window;
    for (int depth = 0; depth < 32; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return current;
        current = tree->parent;
    }
    return current;
}

} // namespace

bool X11ScreenCapturer::leaveOutWindows(const QList<quint32> &windows)
{
    // Undoes the previous set first: m_leftOut is overwritten below, and frames dropped from it
    // would stay redirected.
    bringBackWindows();
    xcb_connection_t *c = qtConnection();
    if (!c)
        return false;
    // Must come before any Composite request: xcb shuts down the connection when a request uses an
    // extension the server lacks, and this connection is Qt's.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    const XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        c, xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
        nullptr));
    if (!version)
        return false;
    const xcb_window_t root = firstScreen(c)->root;
    QList<quint32> frames;
    for (const quint32 window : windows) {
        const xcb_window_t frame = topLevelAncestor(c, window, root);
        // Several windows can share one frame, which is redirected once and later brought back
        // once.
        if (frames.contains(frame))
            continue;
        // Drawn into a picture of its own, no longer into the screen's; the server exposes what
        // lay under it. Only one client may redirect a window by hand: a compositor refuses us.
        xcb_generic_error_t *error = xcb_request_check(
            c, xcb_composite_redirect_window_checked(c, frame, XCB_COMPOSITE_REDIRECT_MANUAL));
        if (error) {
            std::free(error);
            // All or nothing: `frames` holds just the ones redirected so far. If the third of
            // three is refused, the first two are brought back and m_leftOut ends up empty.
            m_leftOut = frames;
            bringBackWindows();
            return false;
        }
        frames.append(frame);
    }
    m_leftOut = frames;
    return true;
}

void X11ScreenCapturer::bringBackWindows()
{
    xcb_connection_t *c = qtConnection();
    // The list is emptied before anything is sent, so a repeated call, such as the one from the
    // destructor, finds nothing to do.
    const QList<quint32> frames = std::exchange(m_leftOut, {});
    if (!c || frames.isEmpty())
        return;
    // All requests go out before the first check, so the wait for the server is shared instead of
    // costing a round trip per frame.
    QList<xcb_void_cookie_t> cookies;
    for (const quint32 frame : frames)
        cookies.append(
            xcb_composite_unredirect_window_checked(c, frame, XCB_COMPOSITE_REDIRECT_MANUAL));
    // A frame destroyed meanwhile answers with an error: taken here, never reported as an event.
    for (const xcb_void_cookie_t cookie : cookies)
        std::free(xcb_request_check(c, cookie));
}

ScreenCapturer::Grab X11ScreenCapturer::grab(const QRect &area)
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return grabFailure(QStringLiteral("There is no X display to read."));
    // The image covers only the part of the area on the screen and can be smaller than asked: an
    // area 300 wide that starts at x = -100 yields 200 columns, starting at x = 0.
    xcb_screen_t *screen = firstScreen(c);
    // Outside the root window the server refuses the whole request.
    const QRect clipped =
        area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (clipped.isEmpty())
        return grabFailure(QStringLiteral("The area lies outside the screen."));
    // The copy loop reads one quint32 per pixel with 8 bits per colour. Testing the bits alone is
    // not enough, since a screen of depth 30 also stores 32 bits per pixel.
    const xcb_format_t *format = pixmapFormat(c, screen->root_depth);
    if (!format || format->bits_per_pixel != 32 ||
        (screen->root_depth != 24 && screen->root_depth != 32))
        return grabFailure(QStringLiteral("The screen's pixel format (depth %1) is not supported.")
                               .arg(screen->root_depth));

    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(clipped.x()),
                      int16_t(clipped.y()), uint16_t(clipped.width()), uint16_t(clipped.height()),
                      ~0u),
        &error));
    if (!reply) {
        // A missing reply can come without an error object, for instance when the connection
        // broke; the message then says 0.
        const int code = error ? error->error_code : 0;
        std::free(error);
        return grabFailure(
            QStringLiteral("The X server did not send the screen's pixels (error %1).").arg(code));
    }
    const int width = clipped.width();
    const int height = clipped.height();
    const auto *data = xcb_get_image_data(reply.get());
    const int length = xcb_get_image_data_length(reply.get());
    // Scanlines of 32-bit pixels are never padded further.
    const qsizetype stride = qsizetype(width) * 4;
    // Checked before the loop reads the buffer. An area of 200 x 200 has a stride of 800 and needs
    // 160000 bytes.
    if (length < stride * height)
        return grabFailure(QStringLiteral("The X server sent too few pixels."));
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return grabFailure(QStringLiteral("There is not enough memory for the screen's pixels."));
    const bool swap = xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    for (int y = 0; y < height; ++y) {
        const auto *source = reinterpret_cast<const quint32 *>(data + y * stride);
        auto *target = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = swap ? qbswap(source[x]) : source[x];
            // With depth 24 the top byte is padding of no defined value, while Format_RGB32
            // requires 0xFF there: 0x00336699 becomes 0xFF336699.
            target[x] = 0xFF000000u | (pixel & 0x00FFFFFFu);
        }
    }
    return {image, std::nullopt};
}

// Keeps the order of its source, which is bottom to top for the stacking list and for the root's
// children alike. Each item pairs the client's id with the rectangle of its frame.
QList<CapturableWindow> X11ScreenCapturer::windows()
{
    QList<CapturableWindow> result;
    xcb_connection_t *c = qtConnection();
    if (!c)
        return result;
    const xcb_window_t root = firstScreen(c)->root;
    // The indexes below rely on the order of these names.
    const QList<xcb_atom_t> atoms = internAtoms(
        c, {"_NET_CLIENT_LIST_STACKING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP",
            "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING"});
    const xcb_atom_t stacking = atoms[0], windowType = atoms[1], desktopType = atoms[2],
                     pidAtom = atoms[3], netName = atoms[4], utf8 = atoms[5];

    QList<uint32_t> clients =
        cardinals(property(c, root, stacking, XCB_ATOM_WINDOW, 1u << 16).get());
    // An absent or empty list is taken to mean that no window manager runs, which also changes the
    // filtering and the frame lookup below.
    const bool managed = !clients.isEmpty();
    if (!managed) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                clients.append(children[i]);
        }
    }

    const xcb_setup_t *setup = xcb_get_setup(c);
    const uint32_t ownPid = uint32_t(QCoreApplication::applicationPid());
    for (const uint32_t window : clients) {
        // Ids a client creates consist of its base plus bits within the mask. With base 0x04200000
        // and mask 0x001FFFFF, window 0x04200007 reduces to the base and so was made on this
        // connection.
        if ((window & ~setup->resource_id_mask) == setup->resource_id_base)
            continue;
        xcb_generic_error_t *error = nullptr;
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
        std::free(error);
        // Among the root's bare children, override-redirect windows are typically menus and
        // tooltips, so they are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            (!managed && attributes->override_redirect))
            continue;
        if (cardinals(property(c, window, windowType, XCB_ATOM_ATOM, 32).get())
                .contains(desktopType))
            continue;
        // Catches windows this process opened on another connection, which the id test misses. A
        // window that states no process id is kept.
        const QList<uint32_t> pid =
            cardinals(property(c, window, pidAtom, XCB_ATOM_CARDINAL, 1).get());
        if (!pid.isEmpty() && pid.first() == ownPid)
            continue;
        const xcb_window_t frame = managed ? topLevelAncestor(c, window, root) : window;
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
        if (!geometry)
            continue;
        // The frame is a child of the root, so x and y are screen coordinates of the border's
        // outer corner, but the width and height exclude the border: 800 wide with a border of 2
        // covers 804.
        const int border = geometry->border_width;
        CapturableWindow item;
        item.id = window;
        item.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                           geometry->height + 2 * border);
        item.title = text(property(c, window, netName, utf8, 1024).get(), true);
        if (item.title.isEmpty())
            item.title =
                text(property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024).get(), false);
        result.append(item);
    }
    return result;
}

// The server handles a client's requests in order, so the reply to this cheap query shows that
// everything sent earlier on the connection has been processed. The reply itself is of no
// interest.
void X11ScreenCapturer::sync()
{
    if (xcb_connection_t *c = qtConnection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace sw
