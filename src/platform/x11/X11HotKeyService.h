#pragma once

#include "platform/HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

#include <array>
#include <map>
#include <optional>

namespace sw {

// Global hot keys as key grabs on the root window, made on Qt's own connection: one grab for the
// combination and one each with Caps Lock, Num Lock and both added, so the locks do not matter.
// Grabs are counted per (X key code, X modifiers): registering a combination again and then
// releasing the older registration keeps the grab. A combination another program holds is
// refused silently. The press passes on to Qt after the handlers ran, so Qt learns the user time
// that window managers ask for when our windows activate. Grabs follow keymap changes.
// Main thread only; handles must be released before the service goes away.
class X11HotKeyService : public QObject, public HotKeyService, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11HotKeyService(X11KeyboardLayout &layout, QObject *parent = nullptr);
    ~X11HotKeyService() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // A combination as the X server sees it: a key code and modifier bits.
    struct Combination
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
    };
    // The combination given in Carbon terms on this keyboard; none when it cannot be pressed
    // (no such key, or no key on the modifier).
    static std::optional<Combination> combinationFor(const KeyboardLayout &keys,
                                                     const X11KeyboardLayout::ModifierMasks &masks,
                                                     quint32 carbonKeyCode,
                                                     quint32 carbonModifiers);
    // The modifiers alone and with Caps Lock, Num Lock and both: one grab each, so that the
    // locks do not matter. The first is the combination itself.
    static std::array<quint16, 4> lockVariants(quint16 modifiers, quint16 numLock);

protected:
    quint64 add(quint32 carbonKeyCode, quint32 carbonModifiers, Handler onKeyDown) override;
    void remove(quint64 id) override;
    bool isActive(quint64 id) const override;

private:
    // X key code in the high half, X modifier mask in the low half.
    using GrabKey = quint32;

    struct Registration
    {
        quint32 carbonKeyCode = 0;
        quint32 carbonModifiers = 0;
        Handler handler;
        std::optional<GrabKey> grab;
    };

    struct Grab
    {
        int references = 0;
        quint16 numLock = 0; // the Num Lock bit the grab was made with
    };

    std::optional<GrabKey> grabKeyFor(quint32 carbonKeyCode, quint32 carbonModifiers) const;
    std::optional<GrabKey> acquire(std::optional<GrabKey> key);
    void releaseGrab(GrabKey key);
    bool grabOnServer(GrabKey key, quint16 numLock);
    void ungrabOnServer(GrabKey key, quint16 numLock);
    void followLayout();
    void keyPressed(quint8 keycode, quint16 state, quint32 time);
    void keyReleased(quint8 keycode, quint32 time);

    X11KeyboardLayout &m_layout;
    std::map<quint64, Registration> m_registrations;
    QHash<GrabKey, Grab> m_grabs;
    // Keys held down (with the time last seen) and the last release time of each key: with or
    // without detectable auto-repeat, a held hot key runs its handlers once.
    QHash<quint8, quint32> m_held;
    QHash<quint8, quint32> m_lastRelease;
    quint64 m_nextId = 0;
    bool m_filterInstalled = false;
};

} // namespace sw
