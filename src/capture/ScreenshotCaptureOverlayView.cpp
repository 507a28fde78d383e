/*
 * Lets the user pick an area, a window or the whole screen on a frozen desktop picture and hands
 * the cut-out image to a callback. Mouse events update the pointer, drag and hover state, and a
 * left release runs the capture that fits the current mode. selectMode is the common path for
 * picker clicks and cycleMode: it resets that state, starts or cancels the window list and eases
 * the picker. One fade value per mode drives both its button's highlight and the opacity of its
 * content. Captures are posted and end in finish.
 */
#include "capture/ScreenshotCaptureOverlayView.h"

#include "capture/CaptureHintBar.h"
#include "capture/CaptureSymbol.h"
#include "capture/CrosshairView.h"
#include "capture/FrozenScreen.h"
#include "capture/ScreenshotModeButton.h"
#include "capture/SelectionOverlay.h"
#include "capture/SelectionSizeLabel.h"
#include "platform/Scheduler.h"
#include "ui/AnimatedValue.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace sw {

namespace {

using namespace std::chrono_literals;

constexpr Scheduler::Duration ModeFade = 150ms;

// The constructor fills m_modeButtons and m_modeFades in the order of allCases, so this index fits
// both. A mode missing from the list would give -1, which at() does not accept.
qsizetype indexOf(ScreenshotCaptureMode mode)
{
    return ScreenshotCaptureModes::allCases().indexOf(mode);
}

QColor white(qreal opacity)
{
    // The opacity is rounded to a byte: 0.5 × 255 = 127.5 becomes 128.
    return QColor(255, 255, 255, qRound(opacity * 255));
}

} // namespace

ScreenshotCaptureOverlayView::ScreenshotCaptureOverlayView(const CaptureTarget &target,
                                                           ScreenCaptureManager &captureManager,
                                                           const FrozenDesktop &desktop,
                                                           Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_target(target)
    , m_captureManager(captureManager)
    , m_desktop(desktop)
    , m_scheduler(scheduler)
    , m_hintBar(new CaptureHintBar(0, this))
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Screenshot"));
    setAccessibleDescription(QStringLiteral(
        "Drag an area, click a window or click anywhere for the full screen; Tab switches mode, "
        "Escape cancels."));
    m_hintBar->setSpacing(4);
    // The order of this loop is the left-to-right order of the picker and the index order indexOf
    // relies on.
    for (ScreenshotCaptureMode mode : ScreenshotCaptureModes::allCases()) {
        auto *button = new ScreenshotModeButton(mode, m_hintBar);
        connect(button, &QAbstractButton::clicked, this, [this, mode] { selectMode(mode); });
        m_hintBar->addWidget(button);
        m_modeButtons.append(button);
        auto *fade = new AnimatedValue(m_scheduler, mode == m_mode ? 1 : 0, this);
        // The view repaints along with the button because paintEvent blends the modes by these
        // same values.
        connect(fade, &AnimatedValue::valueChanged, this, [this, button](double value) {
            button->setHighlight(value);
            update();
        });
        // The starting value was set before the connection existed, so no signal has carried it to
        // the button.
        button->setHighlight(fade->value());
        m_modeFades.append(fade);
    }
    m_hintBar->addDivider();
    m_hintBar->addKeyHint(QStringLiteral("ESC"), QStringLiteral("Cancel"), 0.7, 0);
    m_hintBar->addDivider();
    m_hintBar->addKeyHint(QStringLiteral("TAB"), QStringLiteral("Switch mode"), 0.7, 0);
    refreshPicker();
    placeHintBar();
}

void ScreenshotCaptureOverlayView::showAtPointer()
{
    m_selection.mousePosition = QPointF(QCursor::pos() - m_target.frame.topLeft());
    // modeChanged loads the list only on a switch; an overlay that opens in Window mode has to ask
    // for it here.
    if (m_mode == ScreenshotCaptureMode::Window)
        loadWindows();
    update();
}

// Resets drag and highlight even when the current mode is picked again, but reloads and emits only
// on a real change. The signal comes last, so its receivers see the new mode with its state
// already in place.
void ScreenshotCaptureOverlayView::selectMode(ScreenshotCaptureMode mode)
{
    const bool changed = mode != m_mode;
    m_mode = mode;
    m_selection.clearDrag();
    m_hoveredWindowFrame.reset();
    if (changed)
        modeChanged();
    refreshPicker();
    update();
    if (changed)
        Q_EMIT modeSelected(mode);
}

// Carries out a click in the current mode. Where nothing fits, such as too small a drag or no
// window under the pointer, no capture is posted and the overlay stays.
void ScreenshotCaptureOverlayView::captureAsClicked()
{
    switch (m_mode) {
    case ScreenshotCaptureMode::Area:
        if (m_selection.isDragging()) {
            // endDrag forgets the drag even when it returns nothing, and the update below then
            // removes its traces.
            if (const std::optional<QRectF> rect = m_selection.endDrag())
                captureArea(*rect);
        }
        break;
    case ScreenshotCaptureMode::Window:
        if (m_selection.mousePosition) {
            // Looked up anew from the pointer position, since the hover state keeps only a frame
            // and the capture takes the whole window record.
            if (const std::optional<CapturableWindow> window =
                    windowUnderPoint(*m_selection.mousePosition))
                captureHoveredWindow(*window);
        }
        break;
    case ScreenshotCaptureMode::Fullscreen:
        captureWholeScreen();
        break;
    }
    update();
}

void ScreenshotCaptureOverlayView::cycleMode()
{
    selectMode(ScreenshotCaptureModes::next(m_mode));
}

void ScreenshotCaptureOverlayView::modeChanged()
{
    if (m_mode == ScreenshotCaptureMode::Window) {
        loadWindows();
        return;
    }
    // Makes a posted load stale: it carries the old number and returns without filling the list
    // that is cleared here.
    ++m_windowLoad;
    m_isLoadingWindows = false;
    m_availableWindows.clear();
    m_hoveredWindowFrame.reset();
}

void ScreenshotCaptureOverlayView::loadWindows()
{
    m_isLoadingWindows = true;
    // Only the latest load counts. Entering Window mode takes number 1, leaving makes it 2 and
    // returning 3, so the first posted load finds 1 ≠ 3 and does nothing.
    const int load = ++m_windowLoad;
    m_scheduler.post(this, [this, load] {
        if (load != m_windowLoad)
            return;
        m_availableWindows = m_captureManager.fetchAvailableWindows();
        m_isLoadingWindows = false;
        // The pointer may already rest on a window; without this the highlight would wait for the
        // next mouse move.
        if (m_selection.mousePosition)
            updateHoveredWindow(*m_selection.mousePosition);
        update();
    });
}

std::optional<CapturableWindow>
ScreenshotCaptureOverlayView::windowUnderPoint(const QPointF &viewPoint) const
{
    // The list holds desktop points while the mouse reports view points, so the screen's origin is
    // added.
    const QPointF global = viewPoint + QPointF(m_target.globalOrigin());
    const std::optional<qsizetype> index =
        ScreenCaptureManager::windowUnderPoint(m_availableWindows, global);
    if (!index)
        return std::nullopt;
    // Returned as a copy, so a posted capture still has its window after a mode switch has cleared
    // the list.
    return m_availableWindows.at(*index);
}

void ScreenshotCaptureOverlayView::updateHoveredWindow(const QPointF &point)
{
    const std::optional<CapturableWindow> window = windowUnderPoint(point);
    m_hoveredWindowFrame = window ? std::optional<QRect>(window->frame) : std::nullopt;
}

void ScreenshotCaptureOverlayView::captureArea(const QRectF &rect)
{
    // Posted so that finish, whose callbacks belong to the owner, runs outside the mouse handler
    // that asked for the capture. The rectangle is captured by value because the drag is already
    // forgotten by then.
    m_scheduler.post(this, [this, rect] {
        finish(ScreenCaptureManager::captureRegion(m_desktop, rect, m_target));
    });
}

void ScreenshotCaptureOverlayView::captureHoveredWindow(const CapturableWindow &window)
{
    m_scheduler.post(this, [this, window] {
        finish(ScreenCaptureManager::captureWindow(m_desktop, window, m_target));
    });
}

void ScreenshotCaptureOverlayView::captureWholeScreen()
{
    m_scheduler.post(
        this, [this] { finish(ScreenCaptureManager::captureFullScreen(m_desktop, m_target)); });
}

// The owner hears of success or cancellation only: a failed capture goes to onCancel without its
// error.
void ScreenshotCaptureOverlayView::finish(const CaptureResult &result)
{
    if (result.succeeded()) {
        if (onCapture)
            onCapture(result.image);
    } else if (onCancel) {
        onCancel();
    }
}

void ScreenshotCaptureOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Window and Fullscreen act on the release alone, so a press matters only as the start of a
    // drag.
    if (event->button() != Qt::LeftButton || m_mode != ScreenshotCaptureMode::Area)
        return;
    m_selection.dragTo(event->position());
    update();
}

void ScreenshotCaptureOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    switch (m_mode) {
    case ScreenshotCaptureMode::Area:
        if (event->buttons() & Qt::LeftButton)
            m_selection.dragTo(point);
        else
            m_selection.hover(point);
        break;
    case ScreenshotCaptureMode::Window:
        // Assigned directly rather than through hover: selectMode cleared any drag, and outside
        // Area mode none is started.
        m_selection.mousePosition = point;
        updateHoveredWindow(point);
        break;
    case ScreenshotCaptureMode::Fullscreen:
        m_selection.mousePosition = point;
        break;
    }
    update();
}

void ScreenshotCaptureOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Brings the drag up to the release point before captureAsClicked measures it.
    if (m_mode == ScreenshotCaptureMode::Area && m_selection.isDragging())
        m_selection.dragTo(event->position());
    captureAsClicked();
}

void ScreenshotCaptureOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Drops the highlight when the pointer goes elsewhere, for example to another screen, so no
    // window here keeps looking chosen.
    if (m_mode == ScreenshotCaptureMode::Window) {
        m_hoveredWindowFrame.reset();
        update();
    }
}

void ScreenshotCaptureOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FrozenScreen::paint(painter, rect(), m_desktop.image, m_target.frame, m_target.scale);
    // During a switch the old and the new mode are both painted, each at its own opacity, which
    // makes the cross-fade; at rest only the current one is above 0.
    for (ScreenshotCaptureMode mode : ScreenshotCaptureModes::allCases()) {
        const double opacity = modeOpacity(mode);
        if (opacity <= 0)
            continue;
        // Save and restore keep one mode's opacity and pen from reaching the next.
        painter.save();
        painter.setOpacity(opacity);
        paintMode(painter, mode);
        painter.restore();
    }
}

void ScreenshotCaptureOverlayView::paintMode(QPainter &painter, ScreenshotCaptureMode mode)
{
    switch (mode) {
    case ScreenshotCaptureMode::Area: {
        const std::optional<QRectF> selection = m_selection.selectionRect();
        const bool drawn = selection && RegionSelection::isDrawn(*selection);
        if (drawn)
            SelectionOverlay::paint(painter, *selection, size());
        // The crosshair gives way to the selection while a drag runs.
        if (m_selection.mousePosition && !m_selection.isDragging())
            CrosshairView::paint(painter, *m_selection.mousePosition, size());
        if (drawn)
            SelectionSizeLabel::paint(painter, *selection, 0);
        break;
    }
    case ScreenshotCaptureMode::Window:
        paintWindowMode(painter);
        break;
    case ScreenshotCaptureMode::Fullscreen:
        paintInstructionCard(painter, QStringLiteral("rectangle.inset.filled"), 36, 0.6,
                             QStringLiteral("Click anywhere to capture the full screen"), 15, 0.7,
                             16, 24);
        break;
    }
}

void ScreenshotCaptureOverlayView::paintWindowMode(QPainter &painter)
{
    if (m_hoveredWindowFrame) {
        // The stored frame is in desktop points; taking off the screen's origin gives view
        // coordinates. A window reaching onto another screen is simply cut off at the view's edge.
        const QRectF frame(m_hoveredWindowFrame->translated(-m_target.globalOrigin()));
        const QColor accent = palette().color(QPalette::Highlight);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(frame, 8, 8);
        QColor fill = accent;
        fill.setAlphaF(0.15f);
        painter.fillPath(shape, fill);
        // The 3 wide pen is centred on the outline, so half of it lies outside the window's frame.
        painter.strokePath(shape, QPen(accent, 3));
        painter.restore();
    } else if (!m_isLoadingWindows) {
        // Shown only once the list is loaded and no window is highlighted, so the card does not
        // flash up while loading.
        paintInstructionCard(painter, QStringLiteral("cursorarrow.click.2"), 28, 0.5,
                             QStringLiteral("Hover over a window and click to capture"), 14, 0.6, 8,
                             20);
    }
}

// Centres a dark card with a symbol above one line of text. The painter's current opacity
// multiplies all the opacities given here, so the card fades with its mode.
void ScreenshotCaptureOverlayView::paintInstructionCard(QPainter &painter, const QString &symbol,
                                                        int symbolSize, qreal symbolOpacity,
                                                        const QString &text, int textSize,
                                                        qreal textOpacity, int spacing, int padding)
{
    QFont font = painter.font();
    font.setPixelSize(textSize);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text);
    // Symbol 36, spacing 16 and a text height of 18 make 70; padding 24 above and below brings the
    // card to 118.
    const QSizeF content(std::max<qreal>(textWidth, symbolSize),
                         symbolSize + spacing + metrics.height());
    const QSizeF card(content.width() + 2 * padding, content.height() + 2 * padding);
    const QRectF box(QPointF((width() - card.width()) / 2, (height() - card.height()) / 2), card);
    painter.save();
    painter.fillRect(box, QColor(0, 0, 0, qRound(0.5 * 255)));
    const QRectF symbolBox(box.center().x() - symbolSize / 2.0, box.top() + padding, symbolSize,
                           symbolSize);
    CaptureSymbol::paint(painter, symbol, symbolBox, white(symbolOpacity));
    painter.setFont(font);
    painter.setPen(white(textOpacity));
    // The text's rectangle spans the whole card, so centring in it lines the text up with the
    // symbol.
    painter.drawText(
        QRectF(box.left(), symbolBox.bottom() + spacing, box.width(), metrics.height()),
        Qt::AlignCenter, text);
    painter.restore();
}

void ScreenshotCaptureOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHintBar();
}

void ScreenshotCaptureOverlayView::placeHintBar()
{
    m_hintBar->adjustSize();
    // Centred by the width adjustSize has just set, hence the order; a resize runs both again.
    m_hintBar->move((width() - m_hintBar->width()) / 2, 60);
}

void ScreenshotCaptureOverlayView::refreshPicker()
{
    // Asks the top-level window, which decides whether any of this is on screen. While it is
    // hidden, as during construction, the fades jump to their end values, so the first picture
    // shows the right mode without a transition.
    const bool shown = window()->isVisible();
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i) {
        ScreenshotModeButton *button = m_modeButtons.at(i);
        const bool current = button->mode() == m_mode;
        button->setCurrent(current);
        // Off screen there is nothing to ease.
        if (shown)
            m_modeFades.at(i)->animateTo(current ? 1 : 0, ModeFade, AnimatedValue::easeInOut());
        else
            m_modeFades.at(i)->setValue(current ? 1 : 0);
    }
}

double ScreenshotCaptureOverlayView::modeOpacity(ScreenshotCaptureMode mode) const
{
    return m_modeFades.at(indexOf(mode))->value();
}

ScreenshotModeButton *ScreenshotCaptureOverlayView::modeButton(ScreenshotCaptureMode mode) const
{
    return m_modeButtons.at(indexOf(mode));
}

} // namespace sw
