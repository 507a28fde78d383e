#pragma once

#include "platform/WindowServices.h"
#include "platform/memory/TestingOnly.h"

#include <QSet>

namespace sw {

// Window services for tests: remembers what was asked for which window. Windows are compared,
// never used.
class MemoryWindowServices : public WindowServices
{
public:
    void setOnAllDesktops(QWindow *window) override { m_allDesktops.insert(window); }
    void setNoFocusPanel(QWidget *panel) override { m_noFocusPanels.insert(panel); }
    bool grabKeyboard(QWindow *window) override
    {
        if (!window || m_keyboardTaken)
            return false;
        m_keyboardGrab = window;
        return true;
    }
    void releaseKeyboard(QWindow *window) override
    {
        if (m_keyboardGrab == window)
            m_keyboardGrab = nullptr;
    }
    bool isOwnWindow(WindowId window) const override { return m_ownWindows.contains(window); }
    bool canCaptureScreen() const override { return m_canCaptureScreen; }
    // Tests render offscreen, where OpenGL widgets are not supported.
    bool hostsOpenGLWidgets() const override { return false; }

    bool isOnAllDesktops(const QWindow *window) const { return m_allDesktops.contains(window); }
    bool isNoFocusPanel(const QWidget *panel) const { return m_noFocusPanels.contains(panel); }
    const QWindow *keyboardGrab() const { return m_keyboardGrab; }
    // Another program holds the keyboard: grabs fail.
    void setKeyboardTaken(bool taken) { m_keyboardTaken = taken; }
    void addOwnWindow(WindowId window) { m_ownWindows.insert(window); }
    void setCanCaptureScreen(bool can) { m_canCaptureScreen = can; }

private:
    QSet<const QWindow *> m_allDesktops;
    QSet<const QWidget *> m_noFocusPanels;
    const QWindow *m_keyboardGrab = nullptr;
    bool m_keyboardTaken = false;
    QSet<WindowId> m_ownWindows;
    bool m_canCaptureScreen = false;
};

} // namespace sw
