#pragma once

#include "ui/HotkeyConfig.h"

#include <QList>
#include <QObject>
#include <QString>

namespace sw {

// What one shortcut row of the settings does, apart from drawing it: a click starts or stops
// recording; the next key with Super, Ctrl or Alt becomes the shortcut unless another shortcut
// already has it; a refused key leaves a message under the title and recording goes on. While it
// records, HotkeyRecording says so. Main thread only.
class HotkeyRecorder : public QObject
{
    Q_OBJECT
public:
    HotkeyRecorder(QString title, HotkeyConfig config, QList<HotkeyConfig> allConfigs,
                   QObject *parent = nullptr);
    ~HotkeyRecorder() override;

    static QString modifierRequiredMessage();
    static QString conflictMessage();
    static QString recordingLabel();

    QString title() const { return m_title; }
    HotkeyConfig config() const { return m_config; }
    // From the settings side (a reset, another window): no changed() is sent.
    void setConfig(const HotkeyConfig &config);
    QList<HotkeyConfig> allConfigs() const { return m_allConfigs; }
    void setAllConfigs(const QList<HotkeyConfig> &configs) { m_allConfigs = configs; }

    bool isRecording() const { return m_isRecording; }
    // Empty when there is no message.
    QString errorMessage() const { return m_errorMessage; }
    // The button's text: the prompt while recording, else the shortcut.
    QString buttonLabel() const;
    // The row as one accessible element: the title, ", shortcut ", the shortcut.
    QString accessibleLabel() const;

    // The button: starts or stops recording; stopping clears the message.
    void toggleRecording();
    // Escape: recording stops, the shortcut and any message stay.
    void cancelRecording();
    // A captured key: its Carbon key code and the event's modifiers.
    void capture(quint32 keyCode, Qt::KeyboardModifiers flags);

Q_SIGNALS:
    // A new combination was stored in config().
    void changed();
    // Anything shown changed: recording, message or shortcut.
    void stateChanged();

private:
    void setRecording(bool recording);
    void setErrorMessage(const QString &message);

    QString m_title;
    HotkeyConfig m_config;
    QList<HotkeyConfig> m_allConfigs;
    bool m_isRecording = false;
    QString m_errorMessage;
};

} // namespace sw
