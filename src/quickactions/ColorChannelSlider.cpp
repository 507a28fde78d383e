/*
 * Paints a labelled slider row and turns mouse and key input into proposed values. Input handlers
 * all end in edit(), which clamps the value and emits valueEdited() without touching m_value. The
 * thumb, fill and number therefore move only once the owner answers with setValue(). Painting and
 * hit testing share trackArea(), so what is drawn and what can be pressed stay aligned.
 */
#include "quickactions/ColorChannelSlider.h"

#include "quickactions/QuickActionStyle.h"
#include "ui/Palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sw {

ColorChannelSlider::ColorChannelSlider(const QString &label, const QString &accessibleName,
                                       double lower, double upper, const QColor &color,
                                       QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_lower(lower)
    , m_upper(upper)
    , m_color(color)
    , m_value(lower)
{
    // Takes focus by Tab and by click; without it keyPressEvent() would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleName);
    setAccessibleDescription(valueText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Stores the value as given: clamping happens only in edit(), so the caller keeps it within the
// range. It emits nothing, so an owner calling it from a valueEdited() handler starts no loop.
void ColorChannelSlider::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleDescription(valueText());
    update();
}

// Drops the fraction instead of rounding: 254.9 reads "254".
QString ColorChannelSlider::valueText() const
{
    return QString::number(qint64(std::trunc(m_value)));
}

QRectF ColorChannelSlider::trackArea() const
{
    const double left = labelWidth + spacing;
    const double right = width() - valueWidth - spacing;
    // A widget too narrow for both text columns gets a track of width 0, never a negative one.
    return QRectF(left, (height() - trackHeight) / 2.0, std::max(0.0, right - left), trackHeight);
}

double ColorChannelSlider::fraction() const
{
    // An empty range would divide by zero below.
    if (m_upper <= m_lower)
        return 0;
    return (m_value - m_lower) / (m_upper - m_lower);
}

double ColorChannelSlider::fillWidth() const
{
    // At least as wide as the capsule is high, so the lowest value still shows a round dot.
    return std::max(trackArea().width() * fraction(), double(capsuleHeight));
}

double ColorChannelSlider::thumbOffset() const
{
    // The thumb travels the track less its own width, staying inside at both ends: a 160 px track
    // gives offsets 0 to 148.
    return std::max(0.0, (trackArea().width() - thumbSize) * fraction());
}

QSize ColorChannelSlider::sizeHint() const
{
    return QSize(labelWidth + valueWidth + 2 * spacing + 160, trackHeight);
}

QSize ColorChannelSlider::minimumSizeHint() const
{
    return QSize(labelWidth + valueWidth + 2 * spacing + 40, trackHeight);
}

void ColorChannelSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Palette::textSecondary(palette());

    p.setPen(secondary);
    p.setFont(QuickActionStyle::font(10, QFont::Medium));
    p.drawText(QRectF(0, 0, labelWidth, height()), Qt::AlignRight | Qt::AlignVCenter, m_label);
    p.setFont(QuickActionStyle::font(10, QFont::Normal, true));
    p.drawText(QRectF(width() - valueWidth, 0, valueWidth, height()),
               Qt::AlignRight | Qt::AlignVCenter, valueText());

    const QRectF area = trackArea();
    const double capsuleTop = area.center().y() - capsuleHeight / 2.0;
    const double radius = capsuleHeight / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QuickActionStyle::primary(palette(), 0.1));
    p.drawRoundedRect(QRectF(area.left(), capsuleTop, area.width(), capsuleHeight), radius, radius);
    QColor fill = m_color;
    fill.setAlphaF(0.7f);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(area.left(), capsuleTop, fillWidth(), capsuleHeight), radius, radius);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(area.left() + thumbOffset(), area.center().y() - thumbSize / 2.0,
                         thumbSize, thumbSize));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ColorChannelSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !trackArea().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press need not hit the thumb; the value jumps to the pointer.
    editAt(event->position().x());
}

void ColorChannelSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        editAt(event->position().x());
}

void ColorChannelSlider::editAt(double x)
{
    const QRectF area = trackArea();
    // Clamped so that a drag past either end holds that end's value. 40 px into a 160 px track is
    // 0.25, which over 0 to 255 gives 63.75.
    const double f =
        area.width() > 0 ? std::clamp((x - area.left()) / area.width(), 0.0, 1.0) : 0.0;
    edit(m_lower + (m_upper - m_lower) * f);
}

void ColorChannelSlider::edit(double value)
{
    Q_EMIT valueEdited(std::clamp(value, m_lower, m_upper));
}

void ColorChannelSlider::keyPressEvent(QKeyEvent *event)
{
    // For 0 to 255 a page is 25.5; steps past an end are clamped by edit().
    const double page = (m_upper - m_lower) / 10;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        edit(m_value - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        edit(m_value + 1);
        break;
    case Qt::Key_PageDown:
        edit(m_value - page);
        break;
    case Qt::Key_PageUp:
        edit(m_value + page);
        break;
    case Qt::Key_Home:
        edit(m_lower);
        break;
    case Qt::Key_End:
        edit(m_upper);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace sw
