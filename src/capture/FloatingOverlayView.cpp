/*
 * Paints the cropped picture and its border, and lays a dark child layer with the four buttons
 * over it. Pointer events and the keep-shown flag both end in setHovered, which drives the fade
 * when there is a scheduler. Every opacity change is then carried to the layer by
 * applyHoverOpacity, which also decides whether the buttons can be reached at all. Clicks are
 * passed on through the public callbacks, any of which may be left empty.
 */
#include "capture/FloatingOverlayView.h"

#include "capture/OverlayCornerButton.h"
#include "capture/OverlayTextButton.h"
#include "ui/AnimatedValue.h"
#include "ui/Palette.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace sw {

namespace {

using namespace std::chrono_literals;

constexpr Scheduler::Duration HoverFade = 150ms;

void call(const std::function<void()> &action)
{
    if (action)
        action();
}

// The dark layer under the buttons, inside the card's border.
class HoverLayer : public QWidget
{
public:
    explicit HoverLayer(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.62 * 255)));
    }
};

} // namespace

FloatingOverlayView::FloatingOverlayView(const QImage &image, Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_hoverFade(scheduler ? new AnimatedValue(*scheduler, 0, this) : nullptr)
    , m_layer(new HoverLayer(this))
    , m_copy(new OverlayTextButton(QStringLiteral("Copy"), true, m_layer))
    , m_save(new OverlayTextButton(QStringLiteral("Save"), false, m_layer))
    , m_dismiss(
          new OverlayCornerButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), m_layer))
    , m_annotate(
          new OverlayCornerButton(QStringLiteral("pencil"), QStringLiteral("Annotate"), m_layer))
{
    setAccessibleName(QStringLiteral("Screenshot"));
    // The callbacks are looked up at click time, so they may be set or replaced after
    // construction.
    connect(m_copy, &QAbstractButton::clicked, this, [this] { call(onCopy); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { call(onSave); });
    connect(m_annotate, &QAbstractButton::clicked, this, [this] { call(onAnnotate); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { call(onClose); });
    m_copy->setScheduler(scheduler);
    m_save->setScheduler(scheduler);
    m_dismiss->setScheduler(scheduler);
    m_annotate->setScheduler(scheduler);
    // The effect is installed once and then only switched on and off; applyHoverOpacity relies on
    // it being there and being of this type.
    m_layer->setGraphicsEffect(new QGraphicsOpacityEffect(m_layer));
    m_layer->graphicsEffect()->setEnabled(false);
    m_layer->hide();
    if (m_hoverFade) {
        connect(m_hoverFade, &AnimatedValue::valueChanged, this,
                &FloatingOverlayView::applyHoverOpacity);
        connect(m_hoverFade, &AnimatedValue::settled, this,
                &FloatingOverlayView::applyHoverOpacity);
    }
    // A hidden widget gets its resize event only when shown, so the buttons are placed by hand
    // here.
    resize(sizeHint());
    placeButtons();
}

QSize FloatingOverlayView::sizeHint() const
{
    // Multiplying first keeps the integer division exact: 2400 / 16 = 150, whereas 10 / 16 alone
    // would be 0.
    return {ContentWidth, ContentWidth * 10 / 16};
}

void FloatingOverlayView::setHovered(bool hovered)
{
    // An unchanged state must not start the fade again.
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    const double target = hovered ? 1 : 0;
    if (!m_hoverFade) {
        applyHoverOpacity();
        return;
    }
    if (window()->isVisible())
        m_hoverFade->animateTo(target, HoverFade, AnimatedValue::easeInOut());
    else
        m_hoverFade->setValue(target);
}

double FloatingOverlayView::hoverOpacity() const
{
    if (!m_hoverFade)
        return m_isHovered ? 1 : 0;
    return m_hoverFade->value();
}

void FloatingOverlayView::applyHoverOpacity()
{
    const double opacity = hoverOpacity();
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_layer->graphicsEffect());
    // At 0.4 the layer shows through the effect, at 1 it shows without it, and at 0 it is hidden,
    // so that its buttons take neither clicks nor focus.
    effect->setOpacity(opacity);
    // At rest the layer draws without the effect.
    effect->setEnabled(opacity > 0 && opacity < 1);
    m_layer->setVisible(opacity > 0);
}

void FloatingOverlayView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void FloatingOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving the card hides the actions only if the keyboard does not keep them shown.
    setHovered(m_keepsActionsShown);
}

void FloatingOverlayView::setKeepsActionsShown(bool kept)
{
    m_keepsActionsShown = kept;
    // When the keyboard is handed back, the pointer may still be over the card, and then the
    // actions stay.
    setHovered(kept || underMouse());
    // Skips the fade, so the buttons are there at once for the focus. This also covers a pointer
    // already over the card with its fade halfway, where setHovered returns early.
    if (kept && m_hoverFade)
        m_hoverFade->setValue(1);
    applyHoverOpacity();
}

void FloatingOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void FloatingOverlayView::placeButtons()
{
    // The layer leaves the 1-point border uncovered; the buttons are placed in card points.
    m_layer->setGeometry(rect().adjusted(1, 1, -1, -1));
    // The layer starts at (1, 1), so the offset is (-1, -1): Dismiss sits at (7, 7) in the layer,
    // which is (8, 8) on the card. Annotate, 24 wide, lands at x = 240 - 8 - 24 = 208 on the card.
    const QPoint offset = -m_layer->pos();
    m_dismiss->move(offset + QPoint(8, 8));
    m_annotate->move(offset + QPoint(width() - 8 - m_annotate->width(), 8));
    const int column = m_copy->height() + 8 + m_save->height();
    const int top = (height() - column) / 2;
    m_copy->move(offset + QPoint((width() - m_copy->width()) / 2, top));
    m_save->move(offset + QPoint((width() - m_save->width()) / 2, top + m_copy->height() + 8));
}

void FloatingOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        // Fill the card keeping the picture's shape; what overflows is cut off.
        const QSizeF source = QSizeF(m_image.size());
        // A 1920 × 1080 picture becomes about 266.7 × 150 and starts at x = -13.3, losing the same
        // strip on both sides.
        const QSizeF filled = source.scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.setClipRect(rect());
        painter.drawImage(target, m_image, QRectF(QPointF(0, 0), source));
        painter.setClipping(false);
    }
    painter.setPen(QPen(Palette::color(PaletteColor::surfaceElevated, palette()), 1));
    // A 1-point pen is centred on its path, so the half-point inset keeps the whole border inside
    // the card, on the edge the layer leaves free.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace sw
