/*
 * Runs a second X11 client inside the test process that takes CLIPBOARD and, depending on its
 * mode, answers, ignores or postpones conversion requests. Construction claims the selection and
 * only then starts a thread, which from that point serves the connection until destruction joins
 * it. The test thread reaches the worker through atomic flags plus an eventfd that interrupts its
 * wait. The static helpers need no instance: two ask on Qt's own connection, the others open a
 * short-lived one.
 */
#include "x11/TestClipboardOwner.h"

#include <QGuiApplication>
#include <QTest>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace sw::test {

TestClipboardOwner::TestClipboardOwner(Targets targets, Mode mode)
    : m_targets(std::move(targets))
    , m_mode(mode)
{
    m_connection = xcb_connect(nullptr, nullptr);
    // Returning here leaves no thread, no eventfd and owns() false, so the destructor has only the
    // connection to release.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_clipboard = intern("CLIPBOARD");
    m_targetsAtom = intern("TARGETS");
    // Positions in m_atoms match those in m_targets; answer() relies on this to find the bytes for
    // an atom.
    for (const auto &target : m_targets)
        m_atoms.append(intern(target.first));
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
    // Claiming a selection yields no reply, so the owner is read back. The result is a snapshot:
    // m_owns does not change if another client takes over later.
    auto *reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
    m_owns = reply && reply->owner == m_window;
    std::free(reply);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Started last, because run() reads the members set above without locking.
    m_thread = std::thread([this] { run(); });
}

TestClipboardOwner::~TestClipboardOwner()
{
    if (m_thread.joinable()) {
        // The flag is set before the write, so the woken loop sees it. Joining comes before
        // closing the descriptor and the connection, which the thread uses until it ends.
        m_stop.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    xcb_disconnect(m_connection);
}

void TestClipboardOwner::resume()
{
    m_resumed.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

xcb_window_t TestClipboardOwner::currentOwner()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return XCB_NONE;
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
    auto *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(atom);
    std::free(owner);
    return window;
}

bool TestClipboardOwner::isQtWindow(xcb_window_t window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    // An X client's ids share its base outside the mask: with base 0x400000 and mask 0x1fffff,
    // window 0x400007 reduces to 0x400000 and matches.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool TestClipboardOwner::emptyClipboard()
{
    {
        // Offers no targets; leaving the block disconnects, which makes the server drop the
        // ownership.
        const TestClipboardOwner owner({});
        if (!owner.owns())
            return false;
    }
    return QTest::qWaitFor([] { return currentOwner() == XCB_NONE; }, 15000);
}

xcb_timestamp_t TestClipboardOwner::serverTime()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    // Appending zero bytes leaves the property's content alone, yet the server still reports a
    // PropertyNotify carrying its timestamp.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // A broken connection yields null and ends the loop, so the result is then XCB_CURRENT_TIME.
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // The mask strips the top bit, which marks events sent by another client.
        const bool done = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (done)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (done)
            break;
    }
    xcb_disconnect(c);
    return time;
}

xcb_atom_t TestClipboardOwner::intern(const QByteArray &name)
{
    auto *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

void TestClipboardOwner::run()
{
    while (!m_stop.load() && !xcb_connection_has_error(m_connection)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                m_requests.fetch_add(1);
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
                // Hang falls through both branches: the request is counted but gets no reply.
                // Stalled stores a copy, since the event is freed below.
                if (m_mode == Mode::Answer)
                    answer(request);
                else if (m_mode == Mode::Stalled)
                    m_held.append(*request);
            }
            std::free(event);
        }
        // Checked after draining, so requests held in this same pass are answered too. The
        // exchange empties the list, so later passes repeat nothing.
        if (m_resumed.load()) {
            m_mode = Mode::Answer;
            for (const xcb_selection_request_event_t &request : std::exchange(m_held, {}))
                answer(&request);
        }
        xcb_flush(m_connection);
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the eventfd's counter; otherwise poll() would keep returning at once.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
    }
}

void TestClipboardOwner::answer(const xcb_selection_request_event_t *request)
{
    // Older requestors may name no property; by convention the target atom then serves as the
    // property.
    const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    bool answered = true;
    if (request->target == m_targetsAtom) {
        QList<xcb_atom_t> atoms = m_atoms;
        // TARGETS lists itself too, so two offered formats give three atoms. The length counts
        // 32-bit items, not bytes.
        atoms.prepend(m_targetsAtom);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.constData());
    } else if (const qsizetype i = m_atoms.indexOf(request->target); i >= 0) {
        const QByteArray &bytes = m_targets.at(i).second;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                            request->target, 8, uint32_t(bytes.size()), bytes.constData());
    } else {
        answered = false;
    }
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    // A property of None tells the requestor that the conversion was refused, so an unknown target
    // still gets a reply. On success the data was written earlier on this connection, so it is in
    // place when the notice arrives.
    notify.property = answered ? property : XCB_NONE;
    xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(m_connection);
}

} // namespace sw::test
