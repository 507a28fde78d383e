/*
 * Runs one capture over one screen and ends it with a single report to the owner. setupContent()
 * builds the overlay, and installKeyMonitor() then asks for the keyboard, retrying on the
 * scheduler while the grab fails. Results from the overlay go to completeCapture() or
 * cancelCapture(), Escape goes straight to the latter, and both reach teardown(), the first only
 * after the flash. m_tornDown is shared by these paths: it makes a second ending do nothing and
 * stops a pending retry.
 */
#include "capture/ScreenshotCapturePanel.h"

#include "capture/KeyboardGrabRetry.h"
#include "capture/ScreenshotCaptureOverlayView.h"
#include "platform/Scheduler.h"
#include "platform/WindowServices.h"
#include "ui/AccessibleFactory.h"
#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace sw {

ScreenshotCapturePanel::ScreenshotCapturePanel(const CaptureTarget &target, FrozenDesktop desktop,
                                               ScreenCapturer &capturer, Scheduler &scheduler,
                                               WindowServices *windows, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint)
    , m_target(target)
    , m_desktop(std::move(desktop))
    , m_scheduler(scheduler)
    , m_windows(windows)
    , m_captureManager(std::make_unique<ScreenCaptureManager>(capturer, scheduler))
{
    // close() in teardown() therefore also deletes the panel, on a later turn, which is why the
    // callbacks below hold it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Screenshot capture"));
    setAccessibleDescription(
        QStringLiteral("Tab switches the mode, Return or Space captures, Escape cancels"));
    giveAccessibleRole(this, QAccessible::Window);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(target.frame);
}

ScreenshotCapturePanel::~ScreenshotCapturePanel()
{
    // Covers a panel destroyed without teardown(), which clears m_keyboardGrabbed and so prevents
    // a second release here.
    if (m_keyboardGrabbed && m_windows && windowHandle())
        m_windows->releaseKeyboard(windowHandle());
}

void ScreenshotCapturePanel::setupContent()
{
    m_overlay =
        new ScreenshotCaptureOverlayView(m_target, *m_captureManager, m_desktop, m_scheduler, this);
    m_overlay->setGeometry(rect());
    QPointer<ScreenshotCapturePanel> self(this);
    m_overlay->onCapture = [self](const QImage &image) {
        if (self)
            self->completeCapture(image);
    };
    m_overlay->onCancel = [self] {
        if (self)
            self->cancelCapture();
    };
    connect(this, &ScreenshotCapturePanel::screenshotCaptureCycleMode, m_overlay,
            &ScreenshotCaptureOverlayView::cycleMode);
    m_announcer = new Announcer(this);
    connect(m_overlay, &ScreenshotCaptureOverlayView::modeSelected, this,
            [this](ScreenshotCaptureMode mode) {
                nameMode(mode);
                // The window's name is not read again while it has the keyboard.
                m_announcer->announce(ScreenshotCaptureModes::rawValue(mode) +
                                      QStringLiteral(" mode"));
            });
    // modeSelected reports only changes, so the starting mode is named here, without an
    // announcement.
    nameMode(m_overlay->mode());
    m_overlay->showAtPointer();
}

void ScreenshotCapturePanel::installKeyMonitor()
{
    setFocus();
    tryGrabKeyboard(KeyboardGrabRetry::Attempts);
}

void ScreenshotCapturePanel::tryGrabKeyboard(int attemptsLeft)
{
    if (m_tornDown || !m_windows || m_keyboardGrabbed)
        return;
    m_keyboardGrabbed = m_windows->grabKeyboard(windowHandle());
    // The count includes the current try: with 2 left, a failure schedules one more try with 1,
    // and a failure there schedules nothing.
    if (!m_keyboardGrabbed && attemptsLeft > 1)
        m_scheduler.after(KeyboardGrabRetry::Interval, this,
                          [this, attemptsLeft] { tryGrabKeyboard(attemptsLeft - 1); });
}

void ScreenshotCapturePanel::completeCapture(const QImage &image)
{
    unsetCursor();
    std::function<void(const QImage &)> report = std::move(onCapture);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. With
    // onCancel empty too, an Escape during the flash reports nothing.
    onCapture = nullptr;
    onCancel = nullptr;
    QPointer<ScreenshotCapturePanel> self(this);
    playFlash([self, report = std::move(report), image] {
        // The panel may already be deleted when the flash ends. The report does not depend on it,
        // and it follows the teardown so that the owner gets the image with the keyboard already
        // released.
        if (self)
            self->teardown();
        if (report)
            report(image);
    });
}

void ScreenshotCapturePanel::playFlash(std::function<void()> completion)
{
    m_flashing = true;
    // The overlay covers the whole panel and would hide the black that paintEvent() fills in while
    // m_flashing is set.
    if (m_overlay)
        m_overlay->hide();
    setWindowOpacity(1.0);
    update();
    if (!m_fade)
        m_fade = new FrameAnimation(m_scheduler, this);
    QPointer<ScreenshotCapturePanel> self(this);
    // The ease-out curve drops the opacity quickly at first: at progress 0.5 it yields 0.875,
    // leaving the window at 0.125.
    m_fade->start(FlashDuration, [self](double progress) {
        if (self)
            self->setWindowOpacity(1.0 -
                                   QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress));
    });
    // The end of the flash is its own timer: an Escape meanwhile closes the panel (and stops the
    // fade) without losing the picture.
    m_scheduler.after(FlashDuration, std::move(completion));
}

void ScreenshotCapturePanel::cancelCapture()
{
    unsetCursor();
    std::function<void()> report = std::move(onCancel);
    onCapture = nullptr;
    onCancel = nullptr;
    teardown();
    if (report)
        report();
}

void ScreenshotCapturePanel::teardown()
{
    if (m_tornDown)
        return;
    // Set before close(), so that anything close() sets off finds the panel already torn down.
    m_tornDown = true;
    if (m_fade)
        m_fade->stop();
    if (m_keyboardGrabbed && m_windows)
        m_windows->releaseKeyboard(windowHandle());
    m_keyboardGrabbed = false;
    close();
}

void ScreenshotCapturePanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelCapture();
        return;
    case Qt::Key_Tab:
        Q_EMIT screenshotCaptureCycleMode();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keypad flag is masked out so that the keypad's Enter counts as plain. With another
        // modifier, such as Shift+Return, the key falls through to onOtherKey.
        if (m_overlay && !(event->modifiers() & ~Qt::KeypadModifier)) {
            m_overlay->captureAsClicked();
            return;
        }
        break;
    default:
        break;
    }
    if (onOtherKey && onOtherKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenshotCapturePanel::nameMode(ScreenshotCaptureMode mode)
{
    setAccessibleName(
        QStringLiteral("Screenshot capture, %1 mode").arg(ScreenshotCaptureModes::rawValue(mode)));
}

// Returning false makes QWidget pass Tab on to keyPressEvent() instead of consuming it as a focus
// change.
bool ScreenshotCapturePanel::focusNextPrevChild(bool)
{
    // Tab belongs to the mode switch.
    return false;
}

void ScreenshotCapturePanel::paintEvent(QPaintEvent *)
{
    if (m_flashing) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
}

void ScreenshotCapturePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Null until setupContent() has run.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

} // namespace sw
