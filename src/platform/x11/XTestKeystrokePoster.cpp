#include "platform/x11/XTestKeystrokePoster.h"

#include "platform/KeyCodes.h"
#include "platform/ProcessRunTime.h"
#include "platform/XkbKeyTable.h"
#include "platform/x11/TerminalWindowClasses.h"
#include "platform/x11/X11ClipboardFormats.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/Xcb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSysInfo>

#include <xcb/res.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace sw {
namespace {

constexpr quint32 ControlCarbonKeyCode = 59;

// The process of the client that made the window, as the X server saw it connect (local
// connections only): 0 where the server lacks X-Resource or cannot tell.
qint64 clientProcessOf(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present)
        return 0;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), &error));
    std::free(error);
    if (!reply)
        return 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(ids.data) == 1)
            return qint64(*xcb_res_client_id_value_value(ids.data));
    }
    return 0;
}

// The process of a top-level window, where it runs on this machine (WM_CLIENT_MACHINE names this
// host): 0 where that cannot be told. Another machine's process id names nothing here.
qint64 localProcessOf(xcb_connection_t *c, xcb_window_t window)
{
    if (!c || window == XCB_WINDOW_NONE)
        return 0;
    const auto pidCookie =
        xcb_get_property(c, 0, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    const auto hostCookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64);
    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidCookie, &error));
    std::free(std::exchange(error, nullptr));
    const XcbReply<xcb_get_property_reply_t> host(xcb_get_property_reply(c, hostCookie, &error));
    std::free(error);
    if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) != 4 || !host ||
        host->format != 8)
        return 0;
    QByteArray hostName(static_cast<const char *>(xcb_get_property_value(host.get())),
                        xcb_get_property_value_length(host.get()));
    while (hostName.endsWith('\0'))
        hostName.chop(1);
    if (hostName != QSysInfo::machineHostName().toUtf8())
        return 0;
    return qint64(*static_cast<const uint32_t *>(xcb_get_property_value(pid.get())));
}
constexpr quint16 ShiftMask = XCB_MOD_MASK_SHIFT;
constexpr quint16 ControlMask = XCB_MOD_MASK_CONTROL;
constexpr int LockIndex = 1;
// How long a release waits for the user to let go of a modifier a held key was typed without,
// in steps; then the keys are typed anyway.
constexpr std::chrono::milliseconds ReleaseStep{10};
constexpr int MaxReleaseWaits = 100;
// A hold nobody released ends by itself: the keyboard must never stay taken. Longer than a
// snippet's longest waits for its field's kind, for a target's read and for a target still
// working its way to the paste (2 s, 5 s and 30 s).
constexpr std::chrono::milliseconds MaxHold{32000};
// How far up the tree the window carrying WM_CLASS is looked for.
constexpr int MaxAncestors = 16;

// Holds the server for the connection's requests alone while it lives.
class ServerGrab
{
public:
    explicit ServerGrab(xcb_connection_t *connection)
        : m_connection(connection)
    {
        xcb_grab_server(m_connection);
    }
    ~ServerGrab()
    {
        xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
    }
    ServerGrab(const ServerGrab &) = delete;
    ServerGrab &operator=(const ServerGrab &) = delete;

private:
    xcb_connection_t *m_connection;
};

} // namespace

XTestKeystrokePoster::XTestKeystrokePoster(X11KeyboardLayout &layout, Scheduler &scheduler,
                                           QObject *parent)
    : QObject(parent)
    , m_layout(layout)
    , m_scheduler(scheduler)
{
    if (!m_layout.connection())
        return;
    // A connection of our own: the grab's key events are read here, never by Qt, and grabs,
    // ungrabs and posted keys reach the server in the order we send them.
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.rem ? screens.data->root : m_layout.rootWindow();
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(m_connection, &xcb_test_id);
    m_hasXTest = extension && extension->present;
}

XTestKeystrokePoster::~XTestKeystrokePoster()
{
    if (!m_connection)
        return;
    if (m_holding) {
        collectHeldKeys(true);
        replay(m_held, readModifiers());
    }
    xcb_disconnect(m_connection);
}

bool XTestKeystrokePoster::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool XTestKeystrokePoster::isTrusted() const
{
    return m_hasXTest && m_layout.isValid() && !isWaylandSession();
}

QList<QByteArray> XTestKeystrokePoster::focusedWindowClass() const
{
    xcb_connection_t *c = m_connection;
    if (!c)
        return {};
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    for (int i = 0; i < MaxAncestors && window > XCB_INPUT_FOCUS_POINTER_ROOT && window != m_root;
         ++i) {
        const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr));
        if (property && xcb_get_property_value_length(property.get()) > 0) {
            const QByteArray value(
                static_cast<const char *>(xcb_get_property_value(property.get())),
                xcb_get_property_value_length(property.get()));
            QList<QByteArray> names = value.split('\0');
            names.removeAll(QByteArray());
            return names;
        }
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return {};
}

KeystrokePoster::PasteKeys XTestKeystrokePoster::pasteKeysForFocusedWindow() const
{
    if (!isTrusted())
        return PasteKeys::None;
    xcb_connection_t *c = m_connection;
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Keys typed now would go nowhere.
    if (!focus || focus->focus == XCB_NONE)
        return PasteKeys::None;
    for (const QByteArray &name : focusedWindowClass()) {
        if (isTerminalWindowClass(name))
            return PasteKeys::ShiftInsert;
    }
    return PasteKeys::ControlV;
}

quint32 XTestKeystrokePoster::currentLayoutGroup() const
{
    const XkbKeyTable *table = m_layout.table();
    xcb_connection_t *c = m_layout.connection();
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (!table || device < 0)
        return 0;
    xkb_state *state = xkb_x11_state_new_from_device(table->keymap(), c, device);
    if (!state)
        return 0;
    const quint32 group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    return group;
}

std::optional<quint8> XTestKeystrokePoster::keyForKeysym(quint32 keysym) const
{
    const XkbKeyTable *table = m_layout.table();
    if (!table)
        return std::nullopt;
    const auto key = table->nativeKeyCodeForKeysym(keysym, currentLayoutGroup());
    if (!key || *key > 255)
        return std::nullopt;
    return quint8(*key);
}

quint16 XTestKeystrokePoster::significantMask() const
{
    return quint16(0xff & ~XCB_MOD_MASK_LOCK & ~m_layout.modifierMasks().numLock);
}

XTestKeystrokePoster::Modifiers XTestKeystrokePoster::readModifiers() const
{
    xcb_connection_t *c = m_connection;
    Modifiers out;
    const XcbReply<xcb_query_keymap_reply_t> down(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!down || !mapping)
        return out;
    std::copy(std::begin(down->keys), std::end(down->keys), std::begin(out.down));
    const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    const quint16 significant = significantMask();
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t key = keys[modifier * perModifier + i];
            if (key == 0)
                continue;
            out.modifierKeys.append(key);
            if (!out.keyFor[modifier])
                out.keyFor[modifier] = key;
            // Lock keys toggle on press: Caps Lock and Num Lock are never touched.
            if (modifier == LockIndex || !(significant & (1u << modifier)))
                continue;
            if (down->keys[key / 8] & (1u << (key % 8))) {
                out.mask |= quint16(1u << modifier);
                if (!out.heldKeys.contains(key))
                    out.heldKeys.append(key);
            }
        }
    }
    return out;
}

void XTestKeystrokePoster::fake(quint8 type, quint8 key)
{
    xcb_test_fake_input(m_connection, type, key, XCB_CURRENT_TIME, m_root, 0, 0, 0);
}

bool XTestKeystrokePoster::grab()
{
    xcb_connection_t *c = m_connection;
    const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void XTestKeystrokePoster::ungrab()
{
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
}

void XTestKeystrokePoster::beginPosting()
{
    if (m_holding)
        ungrab();
}

void XTestKeystrokePoster::endPosting()
{
    xcb_connection_t *c = m_connection;
    if (m_holding) {
        // No reply awaited: the server handles the grab right after our keys, and a refusal
        // (another client grabbed meanwhile) only means the next keys are not held.
        xcb_grab_keyboard(c, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    xcb_flush(c);
}

void XTestKeystrokePoster::copyClipboardToPrimary()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard())
        return;
    const QMimeData *source = clipboard->mimeData(QClipboard::Clipboard);
    if (!source)
        return;
    auto *copy = new QMimeData;
    for (const QString &format : source->formats())
        copy->setData(format, source->data(format));
    clipboard->setMimeData(copy, QClipboard::Selection);
}

void XTestKeystrokePoster::offerToTerminals(const PasteboardContent &content)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard && !content.isEmpty())
        clipboard->setMimeData(X11ClipboardFormats::mimeDataFromContent(content),
                               QClipboard::Selection);
}

void XTestKeystrokePoster::postPaste()
{

    const PasteKeys keys = pasteKeysForFocusedWindow();
    if (keys == PasteKeys::None)
        return;
    const XkbKeyTable *table = m_layout.table();
    std::optional<quint8> modifier;
    std::optional<quint8> key;
    quint16 modifierMask = 0;
    if (keys == PasteKeys::ShiftInsert) {
        copyClipboardToPrimary();
        modifier = keyForKeysym(XKB_KEY_Shift_L);
        modifierMask = ShiftMask;
        key = keyForKeysym(XKB_KEY_Insert);
    } else {
        // Applications match Ctrl+V by the letter the key types, so use the key that gives "v"
        // in the layout in use (on Dvorak that is not the V position).
        key = keyForKeysym(XKB_KEY_v);
        if (!key) {
            if (const auto v = table->nativeKeyCode(CarbonKey::V); v && *v <= 255)
                key = quint8(*v);
        }
        modifier = keyForKeysym(XKB_KEY_Control_L);
        if (!modifier) {
            if (const auto control = table->nativeKeyCode(ControlCarbonKeyCode);
                control && *control <= 255)
                modifier = quint8(*control);
        }
        modifierMask = ControlMask;
    }
    const auto insert = keyForKeysym(XKB_KEY_Insert);
    if (!key || !modifier)
        return;
    m_pasteWindow = m_activeWindow.activeWindow().value_or(XCB_WINDOW_NONE);
    m_pasteProcess = 0;
    m_pasteRunTime.reset();

    // No other client's request (another tool's key release) may come between reading the
    // modifiers and posting around them: a modifier let go in between would be pressed again by
    // us and stay down.
    const ServerGrab serverGrab(m_connection);
    const Modifiers held = readModifiers();
    if (m_afterReadingModifiers)
        m_afterReadingModifiers();
    beginPosting();
    if (held.mask == 0) {
        fake(XCB_KEY_PRESS, *modifier);
        fake(XCB_KEY_PRESS, *key);
        fake(XCB_KEY_RELEASE, *key);
        fake(XCB_KEY_RELEASE, *modifier);
    } else if (held.mask == modifierMask) {
        fake(XCB_KEY_PRESS, *key);
        fake(XCB_KEY_RELEASE, *key);
    } else if (held.mask == ShiftMask && insert) {
        // The user's Shift and our Insert paste everywhere.
        fake(XCB_KEY_PRESS, *insert);
        fake(XCB_KEY_RELEASE, *insert);
    } else {
        // Nothing pastes under Alt or Super: those are let go around the stroke.
        for (const quint8 k : held.heldKeys)
            fake(XCB_KEY_RELEASE, k);
        fake(XCB_KEY_PRESS, *modifier);
        fake(XCB_KEY_PRESS, *key);
        fake(XCB_KEY_RELEASE, *key);
        fake(XCB_KEY_RELEASE, *modifier);
        for (const quint8 k : held.heldKeys)
            fake(XCB_KEY_PRESS, k);
    }
    endPosting();
}

void XTestKeystrokePoster::watchPasteTarget()
{
    if (m_pasteWindow == XCB_WINDOW_NONE || !m_connection) {
        m_pasteProcess = 0;
    } else {
        m_pasteProcess = clientProcessOf(m_connection, m_pasteWindow);
        if (m_pasteProcess == 0)
            m_pasteProcess = localProcessOf(m_connection, m_pasteWindow);
    }
    m_pasteRunTime = ProcessRunTime::of(m_pasteProcess);
}

bool XTestKeystrokePoster::pasteTargetRan()
{
    const std::optional<quint64> now = ProcessRunTime::of(m_pasteProcess);
    const std::optional<quint64> before = std::exchange(m_pasteRunTime, now);
    return now && before && *now > *before;
}

void XTestKeystrokePoster::whenPasteHandled(QObject *context, std::function<void(bool)> handled)
{
    m_ping.ping(m_pasteWindow, context, std::move(handled));
}

void XTestKeystrokePoster::postKey(quint32 carbonKeyCode)
{
    const auto key = m_layout.nativeKeyCode(carbonKeyCode);
    if (!m_hasXTest || !key || *key > 255)
        return;
    // Shift does not change Backspace or the caret keys; other chords cannot be under way
    // while text is typed. While keys are held, no other client's key (a tool typing) may reach
    // the window in the moment the grab is off.
    std::optional<ServerGrab> serverGrab;
    if (m_holding)
        serverGrab.emplace(m_connection);
    beginPosting();
    fake(XCB_KEY_PRESS, quint8(*key));
    fake(XCB_KEY_RELEASE, quint8(*key));
    endPosting();
}

bool XTestKeystrokePoster::holdTypedKeys()
{

    if (m_holding)
        return true;
    if (!isTrusted() || !m_connection)
        return false;
    {
        const ServerGrab serverGrab(m_connection);
        if (!grab())
            return false;
        if (m_holdStarted)
            m_holdStarted(m_connection);
    }
    m_holding = true;
    m_releaseWaits = 0;
    m_held.clear();
    const quint64 serial = ++m_holdSerial;
    m_holdBound.cancel();
    m_holdBound = m_scheduler.after(MaxHold, this, [this, serial] {
        // Cancelled as its hold ends; the serial also keeps a later hold from being ended here.
        if (m_holding && m_holdSerial == serial) {
            m_releaseWaits = MaxReleaseWaits;
            releaseHeldKeys();
        }
    });
    return true;
}

void XTestKeystrokePoster::retypeFirst(const QList<GlobalKeyEvent> &keys)
{
    if (!m_holding)
        return;
    QList<HeldKey> strokes;
    for (const GlobalKeyEvent &key : keys) {
        if (key.nativeKeyCode == 0 || key.nativeKeyCode > 255)
            continue;
        const auto code = quint8(key.nativeKeyCode);
        const auto state = quint16(key.nativeModifiers);
        strokes.append({true, code, state});
        strokes.append({false, code, state});
    }
    m_held = strokes + m_held;
}

void XTestKeystrokePoster::sync(xcb_connection_t *c)
{
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void XTestKeystrokePoster::collectHeldKeys(bool roundTrip)
{
    if (roundTrip)
        sync(m_connection);
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            continue;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event.get());
        m_held.append({type == XCB_KEY_PRESS, key->detail, key->state});
    }
}

void XTestKeystrokePoster::releaseHeldKeys()
{
    if (!m_holding)
        return;
    collectHeldKeys(true);
    const Modifiers now = readModifiers();
    const quint16 significant = significantMask();
    bool conflict = false;
    for (const HeldKey &held : std::as_const(m_held)) {
        if (held.press && !now.modifierKeys.contains(held.key) &&
            (now.mask & ~held.state & significant))
            conflict = true;
    }
    if (conflict && m_releaseWaits < MaxReleaseWaits) {
        ++m_releaseWaits;
        const quint64 serial = m_holdSerial;
        m_releaseStep.cancel();
        m_releaseStep = m_scheduler.after(ReleaseStep, this, [this, serial] {
            if (m_holdSerial == serial)
                releaseHeldKeys();
        });
        return;
    }
    // Whatever application answered a paste on Qt's connection has its answer before the keys
    // typed after it (and Qt's connection must not wait for the server grab below).
    if (xcb_connection_t *qt = m_layout.connection())
        sync(qt);
    // From the last look at the queue to the replay no other client's key (a tool typing with
    // no pause) may come in: it would reach the window before the held keys.
    const ServerGrab serverGrab(m_connection);
    collectHeldKeys(true);
    ungrab();
    if (m_holdEnded)
        m_holdEnded(m_connection);
    endHold();
    // Which keys are down now, not at the look above: a key pressed since is down already.
    replay(std::exchange(m_held, {}), readModifiers());
    // A key of the user's own hands typed between that look and the ungrab came to the grab
    // too: it follows at once.
    collectHeldKeys(true);
    if (!m_held.isEmpty())
        replay(std::exchange(m_held, {}), readModifiers());
}

void XTestKeystrokePoster::endHold()
{
    m_holding = false;
    ++m_holdSerial;
    m_holdBound.cancel();
    m_releaseStep.cancel();
}

void XTestKeystrokePoster::replay(const QList<HeldKey> &keys, const Modifiers &now)
{

    if (m_holding) {
        ungrab();
        endHold();
    }
    const quint16 significant = significantMask();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const HeldKey &held = keys.at(i);
        if (now.modifierKeys.contains(held.key))
            continue;
        if (!held.press) {
            fake(XCB_KEY_RELEASE, held.key);
            continue;
        }
        // A key whose release was not held: while the user still holds it, a press of it would
        // be dropped (it is down already), so it is let up and pressed again, and the user's
        // release ends it; once it is up, it is typed as a whole stroke and never stays down.
        bool released = false;
        for (qsizetype j = i + 1; j < keys.size() && !released; ++j)
            released = !keys.at(j).press && keys.at(j).key == held.key;
        const bool stillDown = now.down[held.key / 8] & (1u << (held.key % 8));
        if (stillDown)
            fake(XCB_KEY_RELEASE, held.key);
        QList<quint8> pressed;
        const quint16 missing = held.state & significant & ~now.mask;
        for (int modifier = 0; modifier < 8; ++modifier) {
            if ((missing & (1u << modifier)) && now.keyFor[modifier]) {
                fake(XCB_KEY_PRESS, now.keyFor[modifier]);
                pressed.append(now.keyFor[modifier]);
            }
        }
        fake(XCB_KEY_PRESS, held.key);
        if (!released && !stillDown)
            fake(XCB_KEY_RELEASE, held.key);
        for (auto it = pressed.crbegin(); it != pressed.crend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
    }
    xcb_flush(m_connection);
}

} // namespace sw
