/*
 * Shows two permission rows and keeps them current by polling. Showing the step starts a repeating
 * task and hiding it stops the task; each tick leads to refreshStatus(), which asks both probes
 * and passes the answers to the setters. The buttons take another path, requestThenOpen(), which
 * asks the desktop but does not mark anything as granted: the next poll does that.
 */
#include "settings/PermissionsStep.h"

#include "settings/GuideLabel.h"
#include "settings/GuideList.h"
#include "settings/PermissionRow.h"
#include "settings/StepHeader.h"

#include <QVBoxLayout>

namespace sw {

namespace {

using namespace std::chrono_literals;

// An empty std::function throws when called, so a probe that was not supplied counts as "not
// granted".
bool check(const std::function<bool()> &probe)
{
    return probe && probe();
}

// Asks the desktop, then opens its settings half a second later unless the permission arrived
// meanwhile. The delayed part does not depend on the step still being shown.
void requestThenOpen(Scheduler &scheduler, const std::function<void()> &request,
                     std::function<bool()> probe, std::function<void()> open)
{
    if (request)
        request();
    // The probe and the opener are captured by value, since the step may be gone when the task
    // runs. If the permission arrives after 300 ms, the probe is true at 500 ms and no settings
    // open.
    scheduler.after(500ms, [probe = std::move(probe), open = std::move(open)] {
        if (!check(probe) && open)
            open();
    });
}

} // namespace

// Keeps references to the scheduler and the services, so both must outlive their use here. The
// accessibility state comes from the caller, whereas screen recording is probed at once; if the
// passed value is out of date, the first refresh corrects it and emits the change.
PermissionsStep::PermissionsStep(Scheduler &scheduler, const OnboardingServices &services,
                                 bool accessibilityGranted, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_services(services)
    , m_accessibilityGranted(accessibilityGranted)
    , m_screenRecordingGranted(check(services.hasScreenCaptureAccess))
    , m_accessibilityRow(new PermissionRow(
          QStringLiteral("Accessibility"),
          QStringLiteral("Paste into other apps and expand snippets as you type."),
          QStringLiteral("Required"), m_accessibilityGranted))
    , m_screenRecordingRow(
          new PermissionRow(QStringLiteral("Screen Recording"),
                            QStringLiteral("Take screenshots and grab text from the screen."),
                            QStringLiteral("Optional"), m_screenRecordingGranted))
{
    auto *list = new GuideList(this);
    list->addRow(m_accessibilityRow);
    list->addRow(m_screenRecordingRow);

    auto *footnote = new GuideLabel(
        QStringLiteral("Both work in an X11 session; under Wayland, Stashwell can neither paste "
                       "nor read the screen. This list updates by itself."),
        12, QFont::Normal, &OnboardingStyle::textTertiary, this);
    footnote->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(28);
    layout->addWidget(new StepHeader(
        QStringLiteral("Two quick permissions"),
        QStringLiteral("Stashwell runs in the background and works inside every app. Your "
                       "desktop session decides whether it may."),
        this));
    layout->addWidget(list);
    layout->addWidget(footnote);
    layout->addStretch(1);

    connect(m_accessibilityRow, &PermissionRow::actionRequested, this,
            &PermissionsStep::requestAccessibility);
    connect(m_screenRecordingRow, &PermissionRow::actionRequested, this,
            &PermissionsStep::requestScreenRecording);
}

PermissionsStep::~PermissionsStep()
{
    stopPolling();
}

void PermissionsStep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startPolling();
}

void PermissionsStep::hideEvent(QHideEvent *event)
{
    stopPolling();
    QWidget::hideEvent(event);
}

void PermissionsStep::startPolling()
{
    // showEvent() and outside callers can both get here; without this check a second call would
    // start another timer.
    if (m_pollTimer.isActive())
        return;
    // The tick posts the refresh as a task of its own instead of running the probes inside the
    // timer callback.
    m_pollTimer = m_scheduler.every(
        1000ms, this, [this] { m_scheduler.post(this, [this] { refreshStatus(); }); });
}

void PermissionsStep::stopPolling()
{
    m_pollTimer.cancel();
    // Puts the member back to the default handle it held before the first start.
    m_pollTimer = TaskHandle();
}

// Both answers are applied whichever way they changed, so a permission that is withdrawn turns its
// row back to the lock and the button.
void PermissionsStep::refreshStatus()
{
    setAccessibilityGranted(check(m_services.isAccessibilityTrusted));
    setScreenRecordingGranted(check(m_services.hasScreenCaptureAccess));
}

void PermissionsStep::requestAccessibility()
{
    requestThenOpen(m_scheduler, m_services.requestAccessibility, m_services.isAccessibilityTrusted,
                    m_services.openAccessibilitySettings);
}

void PermissionsStep::requestScreenRecording()
{
    requestThenOpen(m_scheduler, m_services.requestScreenCapture, m_services.hasScreenCaptureAccess,
                    m_services.openScreenCaptureSettings);
}

void PermissionsStep::setAccessibilityGranted(bool granted)
{
    m_accessibilityRow->setGranted(granted);
    if (granted == m_accessibilityGranted)
        return;
    // Stored before the signal, so a listener that reads accessibilityGranted() gets the new
    // value. The guide uses the signal to retitle its primary button.
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

// No signal here: the footer of the guide does not depend on this permission.
void PermissionsStep::setScreenRecordingGranted(bool granted)
{
    m_screenRecordingGranted = granted;
    m_screenRecordingRow->setGranted(granted);
}

} // namespace sw
