#pragma once

#include "platform/Scheduler.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace sw {

class KeyboardLayout;

// While recording, takes every key press in the application before any widget or shortcut sees
// it: Escape cancels (on the next turn), modifier keys alone are swallowed, and any other key is
// handed on as a Carbon key code with the event's modifiers. Key positions come from the native
// key code through the layout; a key without a Carbon position is handed on with
// UnknownKeyCode, which has no name. The scheduler must outlive it. Main thread only.
class HotkeyCapture : public QObject
{
    Q_OBJECT
public:
    using CaptureHandler = std::function<void(quint32 keyCode, Qt::KeyboardModifiers flags)>;
    static constexpr quint32 UnknownKeyCode = 0xFFFF;

    enum class Disposition {
        PassOn,  // not recording: the event goes on unchanged
        Cancel,  // Escape: recording ends
        Swallow, // a modifier key: taken, nothing happens
        Capture, // handed to the capture handler
    };

    HotkeyCapture(Scheduler &scheduler, const KeyboardLayout *layout, QObject *parent = nullptr);
    ~HotkeyCapture() override;

    static Disposition dispositionOf(bool recordingActive, quint32 keyCode);

    void setRecordingActive(bool active) { m_recordingActive = active; }
    bool isRecordingActive() const { return m_recordingActive; }
    void setOnCapture(CaptureHandler handler) { m_onCapture = std::move(handler); }
    void setOnCancel(std::function<void()> handler) { m_onCancel = std::move(handler); }

    // Installs the application-wide key monitor (once); stopRecording() removes it.
    void startRecording();
    void stopRecording();
    bool isMonitoring() const { return m_monitoring; }

    // The Carbon key code of a key event, or none.
    std::optional<quint32> carbonKeyCode(const QKeyEvent &event) const;
    // Handles one key-down; returns whether the event is taken.
    bool handleKeyDown(quint32 keyCode, Qt::KeyboardModifiers flags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Scheduler &m_scheduler;
    const KeyboardLayout *m_layout;
    bool m_recordingActive = false;
    bool m_monitoring = false;
    CaptureHandler m_onCapture;
    std::function<void()> m_onCancel;
};

} // namespace sw
