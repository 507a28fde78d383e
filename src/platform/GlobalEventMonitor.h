#pragma once

#include "platform/ClipboardRequest.h"
#include "platform/GlobalKeyEvent.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace sw {

// Watches keys and clicks that go to other applications, and which application is active.
// Events typed into our own windows are never reported. The monitor listens only while someone
// holds a Watch; nothing it sees is stored or logged. Signals arrive on the main thread.
// Main thread only.
class GlobalEventMonitor : public QObject
{
    Q_OBJECT
public:
    // Keeps the monitor listening while it lives. Move-only; an empty Watch holds nothing.
    class Watch
    {
    public:
        Watch() = default;
        Watch(Watch &&other) noexcept;
        Watch &operator=(Watch &&other) noexcept;
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
        ~Watch();

        bool isActive() const { return !m_monitor.isNull(); }
        void reset();

    private:
        friend class GlobalEventMonitor;
        explicit Watch(GlobalEventMonitor *monitor);
        QPointer<GlobalEventMonitor> m_monitor;
    };

    using QObject::QObject;
    ~GlobalEventMonitor() override = default;

    // Starts listening (if not yet) until the returned Watch is gone.
    Watch watch();
    // Whether it listens: someone watches, and it may.
    bool isListening() const { return m_watchers > 0 && m_allowed; }
    // While not allowed (another instance of the program on the display watches the keys), it
    // listens to nothing, whoever watches. Allowed at first.
    void setAllowed(bool allowed);

    // Calls `done` (on the main thread, while `context` lives) with how many keys went down
    // after `event` (modifier keys excepted) until the moment this call reaches the window
    // system. Where that cannot be told, at once with 0.
    virtual void countKeysSince(const GlobalKeyEvent &event, QObject *context,
                                std::function<void(quint64)> done)
    {
        Q_UNUSED(event);
        Q_UNUSED(context);
        done(0);
    }

Q_SIGNALS:
    // A key went down in another application. Keys this program posts arrive too.
    void keyDown(const sw::GlobalKeyEvent &event);
    // A key went up in another application: its key code and time only. The server repeats a
    // held key without a word to monitors, so a press with no release yet may be repeating.
    void keyUp(const sw::GlobalKeyEvent &event);
    // A left or right button went down in another application.
    void mouseDown();
    // Another application's window became the active one.
    void otherApplicationActivated();
    // Another application has taken the content this program put on the clipboard (or, where
    // that cannot be told, asked for it): which program, and the time its request carried.
    void clipboardRead(const sw::ClipboardRequest &read);

protected:
    // Turns listening on (first Watch) or off (last Watch gone).
    virtual void setListening(bool listening) = 0;

private:
    void release();

    int m_watchers = 0;
    bool m_allowed = true;
};

} // namespace sw
