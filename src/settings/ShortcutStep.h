#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>

namespace sw {

class Clock;
class FrameAnimation;
class GuideLabel;
class KeyCombo;
class Scheduler;
class StepHeader;

// The second step: the history shortcut as large, gently breathing key caps, waiting for the
// user to press it. Presses count only while the step is on screen. The breathing runs on
// Scheduler frames. Main thread only.
class ShortcutStep : public QWidget
{
    Q_OBJECT
public:
    // Grows to 103 % and back in this time, for as long as the step waits.
    static constexpr std::chrono::milliseconds PulsePeriod{2200};

    ShortcutStep(const QStringList &keys, bool confirmed, Scheduler &scheduler, const Clock &clock,
                 QWidget *parent = nullptr);

    bool isConfirmed() const { return m_confirmed; }
    QStringList keys() const;
    void setKeys(const QStringList &keys);
    bool isPulsing() const;

    // The history shortcut fired (the shell's "onboarding hot key pressed" notice).
    void onboardingHotkeyPressed();

Q_SIGNALS:
    void confirmedChanged(bool confirmed);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyConfirmed();
    void startPulse();

    bool m_confirmed;
    bool m_listening = false;
    StepHeader *m_header;
    KeyCombo *m_combo;
    QWidget *m_gotIt;
    QWidget *m_hint;
    FrameAnimation *m_pulse;
};

} // namespace sw
