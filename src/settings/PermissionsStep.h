#pragma once

#include "platform/Scheduler.h"
#include "settings/OnboardingServices.h"

#include <QWidget>

namespace sw {

class PermissionRow;

// The first step: the Accessibility and Screen Recording permissions, each with a way to ask for
// it. While on screen it re-reads both every second, so a permission granted elsewhere shows by
// itself. Main thread only.
class PermissionsStep : public QWidget
{
    Q_OBJECT
public:
    PermissionsStep(Scheduler &scheduler, const OnboardingServices &services,
                    bool accessibilityGranted, QWidget *parent = nullptr);
    ~PermissionsStep() override;

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool screenRecordingGranted() const { return m_screenRecordingGranted; }
    bool isPolling() const { return m_pollTimer.isActive(); }

    void startPolling();
    void stopPolling();
    void refreshStatus();
    void requestAccessibility();
    void requestScreenRecording();

Q_SIGNALS:
    void accessibilityGrantedChanged(bool granted);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setAccessibilityGranted(bool granted);
    void setScreenRecordingGranted(bool granted);

    Scheduler &m_scheduler;
    const OnboardingServices &m_services;
    bool m_accessibilityGranted;
    bool m_screenRecordingGranted;
    TaskHandle m_pollTimer;
    PermissionRow *m_accessibilityRow;
    PermissionRow *m_screenRecordingRow;
};

} // namespace sw
