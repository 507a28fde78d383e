#include "capture/FloatingOverlayView.h"

#include "capture/OverlayCornerButton.h"
#include "capture/OverlayTextButton.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

namespace {

void call(const std::function<void()> &action)
{
    if (action)
        action();
}

} // namespace

FloatingOverlayView::FloatingOverlayView(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_copy(new OverlayTextButton(QStringLiteral("Copy"), true, this))
    , m_save(new OverlayTextButton(QStringLiteral("Save"), false, this))
    , m_dismiss(new OverlayCornerButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), this))
    , m_annotate(
          new OverlayCornerButton(QStringLiteral("pencil"), QStringLiteral("Annotate"), this))
{
    setAccessibleName(QStringLiteral("Screenshot"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] { call(onCopy); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { call(onSave); });
    connect(m_annotate, &QAbstractButton::clicked, this, [this] { call(onAnnotate); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { call(onClose); });
    for (QWidget *button : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_save),
                            static_cast<QWidget *>(m_dismiss), static_cast<QWidget *>(m_annotate)})
        button->hide();
    resize(sizeHint());
    placeButtons();
}

QSize FloatingOverlayView::sizeHint() const
{
    return {ContentWidth, ContentWidth * 10 / 16};
}

void FloatingOverlayView::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    for (QWidget *button : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_save),
                            static_cast<QWidget *>(m_dismiss), static_cast<QWidget *>(m_annotate)})
        button->setVisible(hovered);
    update();
}

void FloatingOverlayView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void FloatingOverlayView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void FloatingOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void FloatingOverlayView::placeButtons()
{
    m_dismiss->move(8, 8);
    m_annotate->move(width() - 8 - m_annotate->width(), 8);
    const int column = m_copy->height() + 8 + m_save->height();
    const int top = (height() - column) / 2;
    m_copy->move((width() - m_copy->width()) / 2, top);
    m_save->move((width() - m_save->width()) / 2, top + m_copy->height() + 8);
}

void FloatingOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        // Fill the card keeping the picture's shape; what overflows is cut off.
        const QSizeF source = QSizeF(m_image.size());
        const QSizeF filled = source.scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.setClipRect(rect());
        painter.drawImage(target, m_image, QRectF(QPointF(0, 0), source));
        painter.setClipping(false);
    }
    if (m_isHovered)
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.62 * 255)));
    painter.setPen(QPen(Palette::color(PaletteColor::surfaceElevated, palette()), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace sw
