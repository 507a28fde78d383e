#pragma once

#include "platform/ScreenCapturer.h"
#include "platform/memory/TestingOnly.h"

#include <functional>

namespace sw {

// A desktop for tests: a picture the test paints, windows it lists, and failures it asks for.
// Grabs cut the area out of the picture; the picture is read at the moment of each grab, so a
// test can change it between grabs (or before each through onGrab).
class MemoryScreenCapturer : public ScreenCapturer
{
public:
    explicit MemoryScreenCapturer(QImage desktop = {})
        : m_desktop(std::move(desktop))
    {
    }

    Grab grab(const QRect &area) override
    {
        ++m_grabs;
        if (onGrab)
            onGrab();
        if (m_error)
            return {{}, m_error};
        const QRect clipped = area.intersected(m_desktop.rect());
        if (clipped.isEmpty())
            return {{}, PlatformError{QStringLiteral("MemoryGrabError"), QStringLiteral("empty")}};
        return {m_desktop.copy(clipped), std::nullopt};
    }
    QList<CapturableWindow> windows() override
    {
        ++m_windowLists;
        return m_windows;
    }
    void sync() override { ++m_syncs; }
    bool leaveOutWindows(const QList<quint32> &windows) override
    {
        if (!m_canLeaveOut)
            return false;
        m_leftOut = windows;
        return true;
    }
    void bringBackWindows() override { m_leftOut.clear(); }

    // Whether windows can be left out of the screen (the X server's Composite without a
    // compositor); by default they cannot.
    void setCanLeaveOut(bool can) { m_canLeaveOut = can; }
    // The windows left out now.
    const QList<quint32> &leftOut() const { return m_leftOut; }

    void setDesktop(const QImage &desktop) { m_desktop = desktop; }
    const QImage &desktop() const { return m_desktop; }
    void setWindows(const QList<CapturableWindow> &windows) { m_windows = windows; }
    // Every later grab fails with this error (none: grabs work again).
    void setError(std::optional<PlatformError> error) { m_error = std::move(error); }
    int grabs() const { return m_grabs; }
    int windowLists() const { return m_windowLists; }
    int syncs() const { return m_syncs; }

    // Runs before each grab reads the picture.
    std::function<void()> onGrab;

private:
    QImage m_desktop;
    QList<CapturableWindow> m_windows;
    std::optional<PlatformError> m_error;
    QList<quint32> m_leftOut;
    bool m_canLeaveOut = false;
    int m_grabs = 0;
    int m_windowLists = 0;
    int m_syncs = 0;
};

} // namespace sw
