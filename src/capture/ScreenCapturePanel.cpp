/*
 * Runs one text-capture drag on a screen-covering window, from placing the crosshair to reporting
 * a rectangle or a cancellation. Mouse events feed the shared selection state and request a
 * repaint, and painting reads only that state. A drag that is large enough leads to
 * completeCapture, Escape to cancelCapture; both take the callbacks out first and end in teardown,
 * which releases the keyboard and closes the window. installKeyMonitor needs the native window to
 * exist, since it grabs through its handle.
 */
#include "capture/ScreenCapturePanel.h"

#include "capture/CaptureHintBar.h"
#include "capture/CrosshairView.h"
#include "capture/FrozenScreen.h"
#include "capture/KeyboardGrabRetry.h"
#include "capture/SelectionOverlay.h"
#include "capture/SelectionSizeLabel.h"
#include "platform/Scheduler.h"
#include "platform/WindowServices.h"
#include "ui/AccessibleFactory.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sw {

ScreenCapturePanel::ScreenCapturePanel(const QRect &screenFrame, const QImage &desktop, qreal scale,
                                       Scheduler &scheduler, WindowServices *windows,
                                       QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint)
    , m_screenFrame(screenFrame)
    , m_desktop(desktop)
    , m_scale(scale)
    , m_scheduler(scheduler)
    , m_windows(windows)
    , m_hintBar(new CaptureHintBar(10, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Text capture"));
    giveAccessibleRole(this, QAccessible::Window);
    setAccessibleDescription(
        QStringLiteral("Drag over text on the screen to recognise it; Escape cancels."));
    // Without tracking, Qt sends moves only while a button is down, and the crosshair would stand
    // still until a drag.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screenFrame);
    m_hintBar->addSymbolText(QStringLiteral("rectangle.dashed"),
                             QStringLiteral("Drag to select region"));
    m_hintBar->addText(QStringLiteral("|"), 0.3);
    m_hintBar->addKeyHint(QStringLiteral("ESC"), QStringLiteral("Cancel"), 1.0, 4);
    placeHintBar();
}

ScreenCapturePanel::~ScreenCapturePanel()
{
    // Covers a panel destroyed without teardown. After teardown the flag is false, so the keyboard
    // is not released twice; the handle is checked because the native window may be gone by now.
    if (m_keyboardGrabbed && m_windows && windowHandle())
        m_windows->releaseKeyboard(windowHandle());
}

void ScreenCapturePanel::setupContent()
{
    // Global to panel coordinates: a pointer at (2000, 300) on a screen starting at (1920, 0)
    // stands at (80, 300).
    m_selection.mousePosition = QPointF(QCursor::pos() - m_screenFrame.topLeft());
    update();
}

void ScreenCapturePanel::installKeyMonitor()
{
    // The window bypasses the window manager, which therefore does not hand it the keyboard; Qt's
    // focus alone is not enough and a grab has to follow.
    setFocus();
    tryGrabKeyboard(KeyboardGrabRetry::Attempts);
}

void ScreenCapturePanel::tryGrabKeyboard(int attemptsLeft)
{
    // A scheduled retry can arrive after the panel was torn down or already holds the grab.
    if (m_tornDown || !m_windows || m_keyboardGrabbed)
        return;
    m_keyboardGrabbed = m_windows->grabKeyboard(windowHandle());
    // The count includes the current try, so a call with 1 left does not schedule another.
    if (!m_keyboardGrabbed && attemptsLeft > 1)
        m_scheduler.after(KeyboardGrabRetry::Interval, this,
                          [this, attemptsLeft] { tryGrabKeyboard(attemptsLeft - 1); });
}

void ScreenCapturePanel::completeCapture(const QRectF &rect)
{
    unsetCursor();
    // Moved into a local because the panel deletes itself once closed, possibly before the report
    // is due.
    std::function<void(const QRectF &)> report = std::move(onCapture);
    onCapture = nullptr;
    onCancel = nullptr;
    hide();
    teardown();
    // Scheduled without the panel as context and without capturing it, so the report outlives the
    // panel.
    if (report)
        m_scheduler.after(ReportDelay, [report = std::move(report), rect] { report(rect); });
}

void ScreenCapturePanel::cancelCapture()
{
    unsetCursor();
    std::function<void()> report = std::move(onCancel);
    onCapture = nullptr;
    onCancel = nullptr;
    teardown();
    // Called at once, unlike a capture: after a cancellation there is no rectangle to be read from
    // the repainted screen.
    if (report)
        report();
}

void ScreenCapturePanel::teardown()
{
    if (m_tornDown)
        return;
    // Set before close(), so a second call arriving while the window closes returns above.
    m_tornDown = true;
    // Done before close(), while the window handle the grab was made with is still there.
    if (m_keyboardGrabbed && m_windows)
        m_windows->releaseKeyboard(windowHandle());
    m_keyboardGrabbed = false;
    close();
}

void ScreenCapturePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FrozenScreen::paint(painter, rect(), m_desktop, m_screenFrame, m_scale);
    const std::optional<QRectF> selection = m_selection.selectionRect();
    const bool drawn = selection && RegionSelection::isDrawn(*selection);
    if (drawn)
        SelectionOverlay::paint(painter, *selection, size());
    if (m_selection.mousePosition)
        CrosshairView::paint(painter, *m_selection.mousePosition, size());
    // Painted last so that neither the selection nor the crosshair covers the size.
    if (drawn)
        SelectionSizeLabel::paint(painter, *selection, 4);
}

void ScreenCapturePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selection.dragTo(event->position());
    update();
}

void ScreenCapturePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        m_selection.dragTo(event->position());
    else
        m_selection.hover(event->position());
    update();
}

void ScreenCapturePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selection.isDragging())
        return;
    // The release position counts as the drag's end even if no move event reported it.
    m_selection.dragTo(event->position());
    const std::optional<QRectF> rect = m_selection.endDrag();
    update();
    // After a drag that was too small the panel stays open and waits for another.
    if (rect)
        completeCapture(*rect);
}

void ScreenCapturePanel::keyPressEvent(QKeyEvent *event)
{
    // Escape is tested before onOtherKey, so no handler there can take away the way out.
    if (event->key() == Qt::Key_Escape) {
        cancelCapture();
        return;
    }
    if (onOtherKey && onOtherKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScreenCapturePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHintBar();
}

void ScreenCapturePanel::placeHintBar()
{
    // The bar must have its final width before it is centred: 400 wide on a 1920 wide panel, it
    // starts at x = 760.
    m_hintBar->adjustSize();
    m_hintBar->move((width() - m_hintBar->width()) / 2, 60);
}

} // namespace sw
