/*
 * Filters the application's events and turns key presses into capture or cancel callbacks. Two
 * switches must both be on: startRecording() installs the filter, and setRecordingActive() makes
 * it take events. A press then goes from eventFilter() through carbonKeyCode() to handleKeyDown(),
 * which acts on the verdict of dispositionOf().
 */
#include "ui/HotkeyCapture.h"

#include "platform/KeyCodes.h"
#include "ui/KeyEvents.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace sw {
namespace {

// Right command to function: the modifier keys, which alone never make a shortcut.
constexpr quint32 FirstModifierKey = CarbonKey::RightCommand;
constexpr quint32 LastModifierKey = CarbonKey::Function;
// Any modifier position does.
constexpr quint32 ModifierKeyStandIn = CarbonKey::Shift;

} // namespace

HotkeyCapture::HotkeyCapture(Scheduler &scheduler, const KeyboardLayout *layout, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_layout(layout)
{
}

HotkeyCapture::~HotkeyCapture()
{
    stopRecording();
}

HotkeyCapture::Disposition HotkeyCapture::dispositionOf(bool recordingActive, quint32 keyCode)
{
    if (!recordingActive)
        return Disposition::PassOn;
    if (keyCode == CarbonKey::Escape)
        return Disposition::Cancel;
    // A range check, so it relies on the modifier codes lying together between the two constants.
    if (keyCode >= FirstModifierKey && keyCode <= LastModifierKey)
        return Disposition::Swallow;
    return Disposition::Capture;
}

void HotkeyCapture::startRecording()
{
    if (m_monitoring)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_monitoring = true;
}

void HotkeyCapture::stopRecording()
{
    if (!m_monitoring)
        return;
    // The destructor also comes through here, and the application object may be gone by then.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_monitoring = false;
}

std::optional<quint32> HotkeyCapture::carbonKeyCode(const QKeyEvent &event) const
{
    // The physical position goes first; the Qt key is consulted only when that gives no code.
    if (const auto code = carbonKeyCodeByPosition(event, m_layout))
        return code;
    // Without a position (no X keyboard, an unusual key), a modifier is still a modifier and
    // Escape still cancels.
    if (isModifierKey(event.key()))
        return ModifierKeyStandIn;
    if (event.key() == Qt::Key_Escape)
        return CarbonKey::Escape;
    return std::nullopt;
}

bool HotkeyCapture::handleKeyDown(quint32 keyCode, Qt::KeyboardModifiers flags)
{
    switch (dispositionOf(m_recordingActive, keyCode)) {
    case Disposition::PassOn:
        return false;
    case Disposition::Cancel:
        // Recording stays active until the posted task runs, so keys arriving before then are
        // still taken and do not reach a widget.
        m_scheduler.post(this, [this] {
            m_recordingActive = false;
            if (m_onCancel)
                m_onCancel();
        });
        return true;
    case Disposition::Swallow:
        return true;
    case Disposition::Capture:
        // Capturing does not end the recording: further keys are captured too until the owner
        // switches it off. Without a handler the key is still taken.
        if (m_onCapture)
            m_onCapture(keyCode, flags);
        return true;
    }
    return false;
}

bool HotkeyCapture::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recordingActive)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Keep application shortcuts (Ctrl+W, Ctrl+Q…) from firing, so the press itself arrives.
        event->accept();
        // Returning true stops the override event here; being accepted, it makes Qt send the
        // combination as an ordinary KeyPress, handled below.
        return true;
    }
    // Key releases and all other events go on to their receivers even while recording.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return handleKeyDown(carbonKeyCode(*key).value_or(UnknownKeyCode), key->modifiers());
}

} // namespace sw
