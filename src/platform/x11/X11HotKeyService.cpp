#include "platform/x11/X11HotKeyService.h"

#include "platform/KeyCodes.h"
#include "platform/x11/X11KeyboardLayout.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace sw {
namespace {

constexpr quint16 ModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                 XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// A repeat arrives within the keyboard's repeat delay; a press long after the last one seen for a
// key whose release went missing is a new press.
constexpr quint32 RepeatWindowMs = 2000;

quint8 keycodeOf(quint32 grabKey)
{
    return quint8(grabKey >> 16);
}

quint16 modifiersOf(quint32 grabKey)
{
    return quint16(grabKey & 0xffff);
}

} // namespace

std::array<quint16, 4> X11HotKeyService::lockVariants(quint16 modifiers, quint16 numLock)
{
    return {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK), quint16(modifiers | numLock),
            quint16(modifiers | XCB_MOD_MASK_LOCK | numLock)};
}

std::optional<X11HotKeyService::Combination>
X11HotKeyService::combinationFor(const KeyboardLayout &keys,
                                 const X11KeyboardLayout::ModifierMasks &masks,
                                 quint32 carbonKeyCode, quint32 carbonModifiers)
{
    const auto keycode = keys.nativeKeyCode(carbonKeyCode);
    if (!keycode || *keycode > 255)
        return std::nullopt;
    quint16 modifiers = 0;
    if (carbonModifiers & CarbonModifier::Shift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & CarbonModifier::Control)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & CarbonModifier::Option) {
        // A keyboard without Alt on any modifier cannot press the combination.
        if (!masks.alt)
            return std::nullopt;
        modifiers |= masks.alt;
    }
    if (carbonModifiers & CarbonModifier::Command) {
        if (!masks.super)
            return std::nullopt;
        modifiers |= masks.super;
    }
    return Combination{quint8(*keycode), modifiers};
}

X11HotKeyService::X11HotKeyService(X11KeyboardLayout &layout, QObject *parent)
    : QObject(parent)
    , m_layout(layout)
{
    connect(&m_layout, &X11KeyboardLayout::changed, this, &X11HotKeyService::followLayout);
    if (m_layout.connection() && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

X11HotKeyService::~X11HotKeyService()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it)
        ungrabOnServer(it.key(), it->numLock);
    if (m_layout.connection())
        xcb_flush(m_layout.connection());
}

std::optional<X11HotKeyService::GrabKey> X11HotKeyService::grabKeyFor(quint32 carbonKeyCode,
                                                                      quint32 carbonModifiers) const
{
    const auto combination =
        combinationFor(m_layout, m_layout.modifierMasks(), carbonKeyCode, carbonModifiers);
    if (!combination)
        return std::nullopt;
    return (GrabKey(combination->keycode) << 16) | combination->modifiers;
}

bool X11HotKeyService::grabOnServer(GrabKey key, quint16 numLock)
{
    xcb_connection_t *c = m_layout.connection();
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint16 modifiers : lockVariants(modifiersOf(key), numLock)) {
        // Not owner events: every press of the combination comes to the root window, also while
        // one of our own windows has the focus.
        cookies.push_back(xcb_grab_key_checked(c, 0, m_layout.rootWindow(), modifiers,
                                               keycodeOf(key), XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    bool granted = true;
    for (size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t *error = xcb_request_check(c, cookies[i]);
        // Another program holding the combination itself (BadAccess) refuses it; a lock variant
        // held elsewhere only means that variant is missing.
        if (error && i == 0)
            granted = false;
        std::free(error);
    }
    if (!granted)
        ungrabOnServer(key, numLock);
    return granted;
}

void X11HotKeyService::ungrabOnServer(GrabKey key, quint16 numLock)
{
    xcb_connection_t *c = m_layout.connection();
    if (!c)
        return;
    // Ungrabbing a variant this client never held does nothing.
    for (const quint16 modifiers : lockVariants(modifiersOf(key), numLock))
        xcb_ungrab_key(c, keycodeOf(key), m_layout.rootWindow(), modifiers);
}

std::optional<X11HotKeyService::GrabKey> X11HotKeyService::acquire(std::optional<GrabKey> key)
{
    if (!key || !m_layout.connection())
        return std::nullopt;
    auto it = m_grabs.find(*key);
    if (it != m_grabs.end()) {
        ++it->references;
        return key;
    }
    const quint16 numLock = m_layout.modifierMasks().numLock;
    if (!grabOnServer(*key, numLock))
        return std::nullopt;
    m_grabs.insert(*key, Grab{1, numLock});
    return key;
}

void X11HotKeyService::releaseGrab(GrabKey key)
{
    auto it = m_grabs.find(key);
    if (it == m_grabs.end())
        return;
    if (--it->references > 0)
        return;
    ungrabOnServer(key, it->numLock);
    xcb_flush(m_layout.connection());
    m_grabs.erase(it);
}

quint64 X11HotKeyService::add(quint32 carbonKeyCode, quint32 carbonModifiers, Handler onKeyDown)
{
    const quint64 id = ++m_nextId;
    Registration registration{carbonKeyCode, carbonModifiers, std::move(onKeyDown), std::nullopt};
    registration.grab = acquire(grabKeyFor(carbonKeyCode, carbonModifiers));
    m_registrations.emplace(id, std::move(registration));
    return id;
}

void X11HotKeyService::remove(quint64 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    const std::optional<GrabKey> grab = it->second.grab;
    m_registrations.erase(it);
    if (grab)
        releaseGrab(*grab);
}

bool X11HotKeyService::isActive(quint64 id) const
{
    const auto it = m_registrations.find(id);
    return it != m_registrations.end() && it->second.grab.has_value();
}

void X11HotKeyService::followLayout()
{
    // Keys move when the keymap changes, and the lock variants when Num Lock moves. Tools such as
    // xdotool remap a spare key for a moment; when nothing we grab moved, leave the grabs alone.
    const quint16 numLock = m_layout.modifierMasks().numLock;
    bool moved = false;
    for (const auto &[id, registration] : m_registrations) {
        const auto wanted = grabKeyFor(registration.carbonKeyCode, registration.carbonModifiers);
        const auto current = registration.grab;
        if (wanted != current || (current && m_grabs.value(*current).numLock != numLock))
            moved = true;
    }
    if (!moved)
        return;
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it)
        ungrabOnServer(it.key(), it->numLock);
    m_grabs.clear();
    m_held.clear();
    for (auto &[id, registration] : m_registrations)
        registration.grab =
            acquire(grabKeyFor(registration.carbonKeyCode, registration.carbonModifiers));
    xcb_flush(m_layout.connection());
}

void X11HotKeyService::keyPressed(quint8 keycode, quint16 state, quint32 time)
{
    const quint16 modifiers = state & ModifierBits & ~m_layout.modifierMasks().numLock;
    const GrabKey key = (GrabKey(keycode) << 16) | modifiers;
    if (!m_grabs.contains(key))
        return;
    const auto held = m_held.constFind(keycode);
    const bool repeat = (held != m_held.constEnd() && time - *held <= RepeatWindowMs) ||
                        (m_lastRelease.contains(keycode) && m_lastRelease.value(keycode) == time);
    m_held.insert(keycode, time);
    if (repeat)
        return;
    // A handler may release registrations; run the ones found at the time of the press.
    std::vector<Handler> handlers;
    for (const auto &[id, registration] : m_registrations) {
        if (registration.grab == key && registration.handler)
            handlers.push_back(registration.handler);
    }
    for (const Handler &handler : handlers)
        handler();
}

void X11HotKeyService::keyReleased(quint8 keycode, quint32 time)
{
    m_held.remove(keycode);
    m_lastRelease.insert(keycode, time);
}

bool X11HotKeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !message || m_grabs.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const int type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (press->event == m_layout.rootWindow())
            keyPressed(press->detail, press->state, press->time);
    } else if (type == XCB_KEY_RELEASE) {
        const auto *release = reinterpret_cast<const xcb_key_release_event_t *>(event);
        if (release->event == m_layout.rootWindow())
            keyReleased(release->detail, release->time);
    }
    // Qt still sees the press: it takes the event's time as the user time of our next window.
    return false;
}

} // namespace sw
