#pragma once

#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace sw {

class GuideLabel;
class KeyCombo;
class StepHeader;

// The second step: the history shortcut as large, gently breathing key caps, waiting for the
// user to press it. Presses count only while the step is on screen. Main thread only.
class ShortcutStep : public QWidget
{
    Q_OBJECT
public:
    ShortcutStep(const QStringList &keys, bool confirmed, QWidget *parent = nullptr);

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

    bool m_confirmed;
    bool m_listening = false;
    StepHeader *m_header;
    KeyCombo *m_combo;
    QWidget *m_gotIt;
    QWidget *m_hint;
    QVariantAnimation *m_pulse;
};

} // namespace sw
