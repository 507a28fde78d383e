/*
 * Holds one shortcut under edit and decides which captured key may replace it. toggleRecording()
 * and cancelRecording() go through setRecording(), which also counts this recorder in or out of
 * HotkeyRecording, and capture() does the same once a key is accepted. The setters here send
 * stateChanged() when a value really changes, while changed() comes from capture() alone.
 */
#include "ui/HotkeyRecorder.h"

#include "platform/KeyCodes.h"
#include "ui/HotkeyRecording.h"
#include "ui/KeyNames.h"

namespace sw {

HotkeyRecorder::HotkeyRecorder(QString title, HotkeyConfig config, QList<HotkeyConfig> allConfigs,
                               QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_config(config)
    , m_allConfigs(std::move(allConfigs))
{
}

QString HotkeyRecorder::modifierRequiredMessage()
{
    return keyNamesForPeople(QStringLiteral("Add a modifier key (\u2318, \u2303, or \u2325)"),
                             CommandKeyRole::GlobalHotKey);
}

QString HotkeyRecorder::conflictMessage()
{
    return QStringLiteral("Conflicts with another shortcut");
}

QString HotkeyRecorder::recordingLabel()
{
    return QStringLiteral("Press shortcut...");
}

void HotkeyRecorder::setConfig(const HotkeyConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    Q_EMIT stateChanged();
}

QString HotkeyRecorder::buttonLabel() const
{
    return m_isRecording ? recordingLabel() : m_config.shortcutText();
}

QString HotkeyRecorder::accessibleLabel() const
{
    return m_title + QStringLiteral(", shortcut ") + m_config.shortcutText();
}

void HotkeyRecorder::toggleRecording()
{
    setRecording(!m_isRecording);
    if (!m_isRecording)
        setErrorMessage(QString());
}

void HotkeyRecorder::cancelRecording()
{
    setRecording(false);
}

void HotkeyRecorder::capture(quint32 keyCode, Qt::KeyboardModifiers flags)
{
    const quint32 mask = HotkeyConfig::carbonModifiersFromFlags(flags);
    // Shift alone is not enough: Shift+A gives mask 512, which shares no bit with 256 + 2048 +
    // 4096 = 6400, so it is refused.
    constexpr quint32 Required =
        CarbonModifier::Command | CarbonModifier::Option | CarbonModifier::Control;
    if (!(mask & Required) || carbonKeyName(keyCode).isEmpty()) {
        setErrorMessage(modifierRequiredMessage());
        return;
    }
    const HotkeyConfig captured{keyCode, mask};
    for (const HotkeyConfig &other : m_allConfigs) {
        // Entries equal to this row's own shortcut are skipped, so recording it again is fine.
        if (other == m_config)
            continue;
        if (other == captured) {
            setErrorMessage(conflictMessage());
            return;
        }
    }
    setErrorMessage(QString());
    // Stored before recording stops, because setRecording() sends stateChanged() and the view then
    // announces the row with the shortcut it finds here.
    m_config = captured;
    setRecording(false);
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

HotkeyRecorder::~HotkeyRecorder()
{
    // A recorder destroyed while recording must still leave the count, or HotkeyRecording would
    // stay active.
    if (m_isRecording)
        HotkeyRecording::instance().end();
}

void HotkeyRecorder::setRecording(bool recording)
{
    // Skipping equal states keeps begin() and end() paired, so this recorder counts once at most.
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    if (recording)
        HotkeyRecording::instance().begin();
    else
        HotkeyRecording::instance().end();
    Q_EMIT stateChanged();
}

void HotkeyRecorder::setErrorMessage(const QString &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT stateChanged();
}

} // namespace sw
