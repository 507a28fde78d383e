/*
 * Decides which running instance holds an X screen by owning a selection named after that screen.
 * The first claim() opens a separate connection through connect(), then takeIfFree() asks the
 * server for the owner and takes the selection if there is none. After that the socket notifier
 * drives handleEvents(), which drops the claim when another owner appears and calls takeIfFree()
 * again when the owner leaves. Both paths report through setHolds().
 */
#include "platform/x11/X11DisplayInstanceClaim.h"

#include "platform/x11/Xcb.h"

#include <QSocketNotifier>

#include <xcb/xfixes.h>

namespace sw {

X11DisplayInstanceClaim::X11DisplayInstanceClaim(QObject *parent)
    : DisplayInstanceClaim(parent)
{
}

X11DisplayInstanceClaim::~X11DisplayInstanceClaim()
{
    // The notifier watches the connection's file descriptor, so it must go before xcb_disconnect
    // closes that descriptor.
    m_notifier.reset();
    // The selection goes with the connection: a waiting instance hears of it at once.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11DisplayInstanceClaim::connect()
{
    // Only where the program itself runs on X11: elsewhere there is no display to share.
    if (!qtConnection())
        return false;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so m_connection is set here and claim()
    // disconnects it.
    if (xcb_connection_has_error(m_connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps to the default screen: for display ":0.1" screenNumber is 1, so one step reaches the
    // second root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return false;
    const xcb_screen_t *screen = screens.data;
    m_name = "_STASHWELL_KEYS_S" + QByteArray::number(screenNumber);
    m_atom = internAtom(m_connection, m_name.constData());
    m_window = xcb_generate_id(m_connection);
    // An unmapped input-only window, there just to own the selection and receive its events.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    const xcb_query_extension_reply_t *xfixes =
        xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    // Without XFixes m_xfixesFirstEvent stays -1 and no owner's departure is noticed; the
    // selection is then tried only when claim() is called.
    if (xfixes && xfixes->present) {
        const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
        if (version) {
            m_xfixesFirstEvent = xfixes->first_event;
            xcb_xfixes_select_selection_input(
                m_connection, m_window, m_atom,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                    XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                   QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this,
                     &X11DisplayInstanceClaim::handleEvents);
    return m_atom != XCB_ATOM_NONE;
}

bool X11DisplayInstanceClaim::claim()
{
    // Connecting is tried once; after a failure m_connection stays null and later calls return the
    // stored result.
    if (!m_claimed) {
        m_claimed = true;
        if (!connect()) {
            m_notifier.reset();
            if (m_connection)
                xcb_disconnect(m_connection);
            m_connection = nullptr;
            setHolds(true);
            return true;
        }
    }
    if (m_connection)
        takeIfFree();
    return holdsDisplay();
}

void X11DisplayInstanceClaim::takeIfFree()
{
    // The events selected above come before this reply: an owner gone since is seen as gone.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_atom), nullptr));
    if (owner && owner->owner == XCB_NONE) {
        xcb_set_selection_owner(m_connection, m_window, m_atom, XCB_CURRENT_TIME);
        // Setting an owner has no reply, so the server is asked again; another instance may have
        // taken the selection in between.
        const XcbReply<xcb_get_selection_owner_reply_t> check(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_atom), nullptr));
        setHolds(check && check->owner == m_window);
    } else {
        // A failed query counts as not holding.
        setHolds(owner && owner->owner == m_window);
    }
    // Replies may have brought events along that the notifier will not announce again.
    handleEvents();
}

void X11DisplayInstanceClaim::handleEvents()
{
    if (!m_connection)
        return;
    bool ownerGone = false;
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        // The top bit marks events sent by clients: 157 & 0x7f gives 29, SelectionClear.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event.get());
            if (clear->selection == m_atom)
                setHolds(false);
        } else if (m_xfixesFirstEvent >= 0 &&
                   type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify =
                reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
            if (notify->selection == m_atom && notify->owner == XCB_NONE)
                ownerGone = true;
        }
    }
    // Acts once the queue is drained, so several departures lead to one attempt, and takeIfFree()
    // checks the current owner anew.
    if (ownerGone && !holdsDisplay())
        takeIfFree();
}

} // namespace sw
