#pragma once

#include <QtGlobal>

#include <functional>

struct xcb_connection_t;

namespace sw {

// One global hot key grabbed on an X connection of the program's own as its first step, before
// Qt connects: building the application takes a few hundred milliseconds on a loaded machine,
// and a press made meanwhile would go to the focused window. The grab is made like
// X11HotKeyService's (the same key table, lock variants and modifiers), so the combination is
// the one the service takes over with handOver(). A combination another program holds, or no X
// server, leaves nothing held and the program goes on as without it. Main thread only.
class X11EarlyHotKey
{
public:
    // Whether Qt is going to run on an X server: a display is set and the xcb platform is the
    // one chosen (by -platform, QT_QPA_PLATFORM, or else not a Wayland session).
    static bool appliesTo(int argc, char **argv);

    // Grabs the combination (Carbon key code and modifiers) on a new connection to $DISPLAY.
    X11EarlyHotKey(quint32 carbonKeyCode, quint32 carbonModifiers);
    ~X11EarlyHotKey();
    X11EarlyHotKey(const X11EarlyHotKey &) = delete;
    X11EarlyHotKey &operator=(const X11EarlyHotKey &) = delete;

    bool isHeld() const { return m_connection != nullptr; }

    // Lets the combination go and runs `grabAgain`, which grabs it on another connection, at
    // once: the server has processed the release before grabAgain asks (a grab asked earlier
    // would be refused as another program's), and every press made until the release is read
    // here. Closes the connection. Returns whether the combination was pressed while held.
    // Without a grab held it only runs grabAgain.
    bool handOver(const std::function<void()> &grabAgain);

private:
    void close();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
    quint16 m_numLock = 0;
};

} // namespace sw
