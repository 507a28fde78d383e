#pragma once

#include "settings/OnboardingView.h"

#include "platform/Scheduler.h"
#include "settings/OnboardingServices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace sw {

class Clock;
class SettingsManager;
class UserDefaults;

// Owns the first-run guide's window: an ordinary titled, closable window of 760 × 480 that is
// kept (not deleted) when closed. Every close, finished or not, records that the guide was seen
// and then tells the creator once. Main thread only.
class WelcomeWindowController : public QObject
{
    Q_OBJECT
public:
    // The scheduler and clock drive the guide's timers and animations.
    WelcomeWindowController(UserDefaults &defaults, Scheduler &scheduler, const Clock &clock,
                            OnboardingServices services, QObject *parent = nullptr);
    ~WelcomeWindowController() override;

    // Puts a fresh guide, at its first step, into the window and remembers the completion,
    // replacing an earlier one. Does not show the window: the caller centres, raises and
    // activates it.
    void show(SettingsManager &settings, std::function<void()> onComplete);

    // Where the guide's window goes (its frame's top-left) on a work area: centred, and lifted
    // clear of a drawer of that height at the area's bottom, which the shortcut step opens over
    // it; never above the area's top.
    static QPoint placement(QSize frameSize, const QRect &workArea, int drawerHeight);

    QWidget *window() const { return m_window.data(); }
    bool isVisible() const;
    OnboardingView *view() const { return m_view.data(); }

public Q_SLOTS:
    // The shell's notice that the history shortcut fired (toggled or opened the drawer) while the
    // guide is visible. Receiving it twice for one press has the effect of once.
    void onboardingHotkeyPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowWillClose();

    UserDefaults &m_defaults;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    OnboardingServices m_services;
    std::function<void()> m_onComplete;
    QPointer<QWidget> m_window;
    QPointer<OnboardingView> m_view;
};

} // namespace sw
