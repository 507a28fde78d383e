#pragma once

#include "ui/HotkeyConfig.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace sw {

class Announcer;
class Clock;
class FrameAnimation;
class HotkeyCapture;
class HotkeyRecorder;
class KeyboardLayout;
class Scheduler;

// One row of the shortcuts pane: the shortcut's title (and a message under it when a key was
// refused) on the left, the shortcut button on the right. The row edits its shortcut only; the
// pane stores it when changed() arrives and sets the row's shortcut after resets. The button's
// colours blend into the recording look on Scheduler frames. Main thread only.
class HotkeyRecorderView : public QWidget
{
    Q_OBJECT
public:
    HotkeyRecorderView(const QString &title, const HotkeyConfig &config,
                       const QList<HotkeyConfig> &allConfigs, const KeyboardLayout *layout,
                       Scheduler &scheduler, const Clock &clock, QWidget *parent = nullptr);
    ~HotkeyRecorderView() override;

    HotkeyRecorder &recorder() const { return *m_recorder; }
    HotkeyCapture &capture() const { return *m_capture; }
    HotkeyConfig config() const;
    void setConfig(const HotkeyConfig &config);
    void setAllConfigs(const QList<HotkeyConfig> &configs);

    QPushButton *button() const { return m_button; }
    QLabel *errorLabel() const { return m_error; }
    // Tells a screen reader that recording began ("Press shortcut..."), what it ended with (the
    // row's name and shortcut) and each complaint about a key pressed.
    Announcer *announcer() const { return m_announcer; }
    bool isHovered() const { return m_hovered; }
    // How far the button shows the recording look: 0 not at all, 1 fully.
    qreal recordingBlend() const { return m_blend; }

Q_SIGNALS:
    // A new shortcut was recorded.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void restyle();

    HotkeyRecorder *m_recorder;
    HotkeyCapture *m_capture;
    QLabel *m_title;
    QLabel *m_error;
    QPushButton *m_button;
    FrameAnimation *m_recordingBlend;
    qreal m_blend = 0;
    bool m_hovered = false;
    bool m_shownRecording = false;
    Announcer *m_announcer;
    bool m_toldRecording = false;
    QString m_toldError;
};

} // namespace sw
