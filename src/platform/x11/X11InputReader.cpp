#include "platform/x11/X11InputReader.h"

#include "platform/XkbKeyTable.h"
#include "platform/x11/Xcb.h"

#include <xcb/xinput.h>
// xcb/xkb.h names a field "explicit": rename it while the header is read.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sw {
namespace {

// The XKB events a keyboard sends; every XKB event shares this head.
struct XkbAnyEvent
{
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

constexpr uint8_t LeftButton = 1;

// Shift, Control, Alt, Super and the like, the lock keys and the level and group switches: keys
// that type nothing by themselves.
bool isModifierKeysym(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock) ||
           sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock;
}
constexpr uint8_t RightButton = 3;

} // namespace

X11InputReader::X11InputReader(Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{
}

X11InputReader::~X11InputReader()
{
    stop();
}

bool X11InputReader::start()
{
    if (m_thread.joinable())
        return true;
    if (!connect())
        return false;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        disconnect();
        return false;
    }
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void X11InputReader::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        wake();
        m_thread.join();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    disconnect();
}

bool X11InputReader::connect()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        disconnect();
        return false;
    }
    m_root = screens.data->root;
    if (!loadKeymap() || !selectEvents()) {
        disconnect();
        return false;
    }
    m_activeWindowAtom = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_idMask = xcb_get_setup(m_connection)->resource_id_mask;
    // Root property changes are selected already: a change from here on is seen.
    m_activeWindow = queryActiveWindow();
    m_markAtom = internAtom(m_connection, "_STASHWELL_KEY_MARK");
    // Marks are client messages sent to a window of this connection, which gets them alone.
    m_markWindow = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, 0, m_markWindow, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(m_connection);
    return true;
}

void X11InputReader::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void X11InputReader::mark(quint32 id, xcb_connection_t *sender, MarkKind kind)
{
    if (!m_connection || !m_markWindow)
        return;
    xcb_connection_t *c = sender ? sender : m_connection;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_markWindow;
    event.type = m_markAtom;
    event.data.data32[0] = id;
    event.data.data32[1] = quint32(kind);
    xcb_send_event(c, 0, m_markWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    wake();
}

bool X11InputReader::watchProperties(quint32 window)
{
    if (!m_connection)
        return false;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection,
        xcb_change_window_attributes_checked(m_connection, window, XCB_CW_EVENT_MASK, &events)));
    wake();
    return !error;
}

void X11InputReader::unwatchProperties(quint32 window)
{
    if (!m_connection)
        return;
    const uint32_t events = XCB_EVENT_MASK_NO_EVENT;
    // A window gone meanwhile only answers with an error, which nobody waits for.
    xcb_discard_reply(m_connection, xcb_change_window_attributes_checked(m_connection, window,
                                                                         XCB_CW_EVENT_MASK, &events)
                                        .sequence);
    xcb_flush(m_connection);
    wake();
}

void X11InputReader::catchUp()
{
    if (!m_connection)
        return;
    // The reply comes after every event the server sent before it.
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    const std::lock_guard lock(m_handling);
    while (xcb_generic_event_t *queued = xcb_poll_for_queued_event(m_connection)) {
        const XcbReply<xcb_generic_event_t> event(queued);
        handleEvent(event.get());
    }
}

bool X11InputReader::loadKeymap()
{
    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(
            m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return false;
    m_xkbFirstEvent = firstEvent;
    m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (m_keyboardDevice < 0)
        return false;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return false;
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_keyboardDevice,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state *state = xkb_x11_state_new_from_device(keymap, m_connection, m_keyboardDevice);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
    m_table = std::make_unique<XkbKeyTable>(m_keymap);
    return true;
}

bool X11InputReader::selectEvents()
{
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!input || !input->present)
        return false;
    m_inputOpcode = input->major_opcode;
    const XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return false;

    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
          XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(m_connection, m_root, 1, &raw.head);

    const uint16_t eventTypes = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16_t stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE |
                                XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(m_connection, uint16_t(m_keyboardDevice), eventTypes, 0, 0, mapParts,
                              mapParts, &details);

    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(m_connection);
    return true;
}

void X11InputReader::run()
{
    while (!m_stopping) {
        xcb_flush(m_connection);
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            if (m_stopping)
                break;
        }
        while (!m_stopping) {
            const std::lock_guard lock(m_handling);
            const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
            if (!event)
                break;
            handleEvent(event.get());
        }
        if (xcb_connection_has_error(m_connection))
            return;
    }
}

void X11InputReader::handleEvent(const void *raw)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        handleInputEvent(raw);
    } else if (m_xkbFirstEvent >= 0 && type == m_xkbFirstEvent) {
        handleXkbEvent(raw);
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(raw);
        if (property->window == m_root) {
            if (property->atom == m_activeWindowAtom)
                readActiveWindow();
        } else if (property->state == XCB_PROPERTY_DELETE && m_callbacks.propertyDeleted) {
            m_callbacks.propertyDeleted(property->window, property->atom);
        }
    } else if (type == XCB_CLIENT_MESSAGE) {
        const auto *message = static_cast<const xcb_client_message_event_t *>(raw);
        if (message->window != m_markWindow || message->type != m_markAtom)
            return;
        const auto kind = MarkKind(message->data.data32[1]);
        if (kind == MarkKind::HoldStarts)
            m_holding = true;
        else if (kind == MarkKind::HoldEnds)
            m_holding = false;
        if (m_callbacks.marked)
            m_callbacks.marked(message->data.data32[0], m_keyPresses);
    }
}

void X11InputReader::handleXkbEvent(const void *raw)
{
    const auto *event = static_cast<const XkbAnyEvent *>(raw);
    if (event->deviceID != m_keyboardDevice)
        return;
    switch (event->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        loadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto *state = static_cast<const xcb_xkb_state_notify_event_t *>(raw);
        xkb_state_update_mask(m_state, state->baseMods, state->latchedMods, state->lockedMods,
                              xkb_layout_index_t(state->baseGroup),
                              xkb_layout_index_t(state->latchedGroup),
                              xkb_layout_index_t(state->lockedGroup));
        break;
    }
    default:
        break;
    }
}

void X11InputReader::handleInputEvent(const void *raw)
{
    const auto *generic = static_cast<const xcb_ge_generic_event_t *>(raw);
    if (generic->extension != m_inputOpcode)
        return;
    if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto *button = static_cast<const xcb_input_raw_button_press_event_t *>(raw);
        // Wheel steps are buttons 4 to 7: they do not count as clicks.
        if ((button->detail == LeftButton || button->detail == RightButton) &&
            m_callbacks.mouseDown)
            m_callbacks.mouseDown();
        return;
    }
    if (generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto *key = static_cast<const xcb_input_raw_key_release_event_t *>(raw);
        // A release the hold kept back comes again when it types the key.
        if (m_holding || !m_callbacks.keyUp)
            return;
        GlobalKeyEvent out;
        out.time = key->time;
        out.nativeKeyCode = key->detail;
        out.keyCode = m_table ? m_table->carbonKeyCode(key->detail) : std::nullopt;
        m_callbacks.keyUp(std::move(out));
        return;
    }
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS || !m_state)
        return;
    const auto *key = static_cast<const xcb_input_raw_key_press_event_t *>(raw);
    const xkb_keycode_t keycode = key->detail;

    GlobalKeyEvent out;
    if (!isModifierKeysym(xkb_state_key_get_one_sym(m_state, keycode)))
        ++m_keyPresses;
    // A held key reaches the window (and this reader) again when the hold ends.
    if (m_holding)
        return;
    out.sequence = m_keyPresses;
    out.time = key->time;
    if (m_activeWindow != 0)
        out.targetClient = m_activeWindow & ~m_idMask;
    out.nativeKeyCode = keycode;
    // The core state: the real modifiers are XKB's first eight, in the same order.
    out.nativeModifiers = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_EFFECTIVE) & 0xff;
    out.keyCode = m_table ? m_table->carbonKeyCode(keycode) : std::nullopt;
    // Repeats reach no monitor: what the server would do tells a repeat's paste from a
    // program's own later stamp.
    const XcbReply<xcb_xkb_get_controls_reply_t> controls(xcb_xkb_get_controls_reply(
        m_connection, xcb_xkb_get_controls(m_connection, xcb_xkb_device_spec_t(m_keyboardDevice)),
        nullptr));
    if (controls && (controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS)) {
        out.repeatDelay = controls->repeatDelay;
        out.repeatInterval = controls->repeatInterval;
    }
    char utf8[64] = {};
    const int length = xkb_state_key_get_utf8(m_state, keycode, utf8, sizeof utf8);
    if (length > 0 && length < int(sizeof utf8))
        out.text = QString::fromUtf8(utf8, length);
    const auto active = [this](const char *name) {
        return xkb_state_mod_name_is_active(m_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_CTRL))
        out.modifiers |= Qt::ControlModifier;
    if (active(XKB_MOD_NAME_ALT))
        out.modifiers |= Qt::AltModifier;
    if (active(XKB_MOD_NAME_LOGO))
        out.modifiers |= Qt::MetaModifier;
    if (active(XKB_MOD_NAME_SHIFT))
        out.modifiers |= Qt::ShiftModifier;
    if (m_callbacks.keyDown)
        m_callbacks.keyDown(std::move(out));
}

void X11InputReader::readActiveWindow()
{
    m_activeWindow = queryActiveWindow();
    if (m_callbacks.activeWindowChanged)
        m_callbacks.activeWindowChanged(m_activeWindow);
}

quint32 X11InputReader::queryActiveWindow()
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return 0;
}

void X11InputReader::disconnect()
{
    m_table.reset();
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
    m_state = nullptr;
    m_keymap = nullptr;
    m_context = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_markWindow = 0;
}

} // namespace sw
