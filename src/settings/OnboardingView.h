#pragma once

#include "platform/Scheduler.h"
#include "settings/OnboardingServices.h"
#include "settings/OnboardingStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace sw {

class Announcer;
class CheckboxRow;
class Clock;
class FrameAnimation;
class GhostButton;
class PrimaryButton;
class SettingsManager;
class StepRail;
class UserDefaults;

// The whole content of the first-run guide: the step rail, the current step and the footer with
// its buttons. Owns the guide's state and moves between steps; on the last step it applies the
// open-at-login choice and runs its completion. Each step slides and fades in on Scheduler
// frames. Main thread only.
class OnboardingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration EntranceDuration{350};

    OnboardingView(SettingsManager &settings, UserDefaults &defaults, Scheduler &scheduler,
                   const Clock &clock, OnboardingServices services, OnboardingStep initialStep,
                   std::function<void()> onComplete, QWidget *parent = nullptr);
    ~OnboardingView() override;

    // The user-defaults flag that records that the guide was finished or closed.
    static QString hasSeenWelcomeKey() { return QStringLiteral("Stashwell.hasSeenWelcome"); }

    OnboardingStep step() const { return m_step; }
    bool hotkeyConfirmed() const { return m_hotkeyConfirmed; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool openAtLogin() const { return m_openAtLogin; }
    void setOpenAtLogin(bool on);

    // Moves by offset steps; nothing happens when no step lies there.
    void move(int offset);
    QString primaryTitle() const;
    bool isPrimaryEnabled() const;
    void performPrimaryAction();

    // The history shortcut fired; counts only while the shortcut step is on screen.
    void onboardingHotkeyPressed();

    // The key caps of the history shortcut, read afresh.
    QStringList historyKeyCaps() const;
    // What the current step says, as a screen reader reads it: its title and text, the keys to
    // press and what the guide waits for ("Press this now: Super Shift A. … Waiting for …").
    QString stepText() const;
    Announcer *announcer() const { return m_announcer; }
    QWidget *currentStepView() const { return m_stepView; }
    bool isStepEntering() const;
    StepRail *rail() const { return m_rail; }

Q_SIGNALS:
    void stepChanged(OnboardingStep step);
    // stepText() changed (another step, the shortcut confirmed or changed).
    void stepTextChanged(const QString &text);

protected:
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *createRightColumn();
    QLayout *createFooter();
    void showStep();
    QWidget *createStepView();
    void updateFooter();
    void focusFooterAction();
    // Tells the new step text: after the focus has moved, so a screen reader says both.
    void presentStepText();
    void refreshHistoryShortcut();
    void animateEntrance(QWidget *view);
    void showEntranceProgress(QWidget *view, double progress);
    void finishEntrance();

    SettingsManager &m_settings;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    OnboardingServices m_services;
    std::function<void()> m_onComplete;

    OnboardingStep m_step;
    bool m_hotkeyConfirmed = false;
    bool m_accessibilityGranted;
    bool m_openAtLogin;

    StepRail *m_rail = nullptr;
    QVBoxLayout *m_stepHost = nullptr;
    QPointer<QWidget> m_stepView;
    FrameAnimation *m_entrance;
    Announcer *m_announcer;
    GhostButton *m_backButton = nullptr;
    CheckboxRow *m_openAtLoginBox = nullptr;
    GhostButton *m_skipButton = nullptr;
    PrimaryButton *m_primaryButton = nullptr;
};

} // namespace sw
