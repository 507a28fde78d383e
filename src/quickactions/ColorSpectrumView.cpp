/*
 * Paints a hue and saturation field with a ring marker, and turns mouse and arrow key input into
 * edited() signals. Input leaves the stored colour untouched: only setColor() changes it, so the
 * ring moves once the owner passes the values back. indicatorCenter() and editAt() are inverse
 * mappings and have to change together.
 */
#include "quickactions/ColorSpectrumView.h"

#include "quickactions/ColorEditorState.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

// The clamps keep the fractions within 0 to 1 even if a caller passes a saturation or brightness
// outside its range.
QColor hsbColor(double hue, double saturation, double brightness)
{
    const std::array<double, 3> rgb = ColorEditorState::rgbFromHSB(hue, saturation, brightness);
    return QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)),
                            float(std::clamp(rgb[1], 0.0, 1.0)),
                            float(std::clamp(rgb[2], 0.0, 1.0)));
}

} // namespace

ColorSpectrumView::ColorSpectrumView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Hue and saturation"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(fieldHeight);
}

void ColorSpectrumView::setColor(double hue, double saturation, double brightness)
{
    if (hue == m_hue && saturation == m_saturation && brightness == m_brightness)
        return;
    m_hue = hue;
    m_saturation = saturation;
    m_brightness = brightness;
    setAccessibleDescription(QStringLiteral("Hue %1 degrees, saturation %2 percent")
                                 .arg(qRound(hue))
                                 .arg(qRound(saturation * 100)));
    update();
}

QPointF ColorSpectrumView::indicatorCenter() const
{
    // Hue 90 and saturation 0.75 in a field of 200 by 80 give the point (50, 20); editAt() turns
    // that point back into the same values.
    return QPointF(m_hue / 360 * width(), (1 - m_saturation) * height());
}

void ColorSpectrumView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    QLinearGradient hues(0, 0, width(), 0);
    // Channels change linearly with hue between multiples of 60 degrees. Stops every 30 degrees
    // include all those corners, so the gradient's own blending meets the true hues in between.
    // The first and last stops are both red.
    for (int i = 0; i <= 12; ++i)
        hues.setColorAt(i / 12.0, hsbColor(i * 30.0, 1, m_brightness));
    p.fillRect(rect(), hues);
    QLinearGradient wash(0, 0, 0, height());
    wash.setColorAt(0, QColor(255, 255, 255, 0));
    wash.setColorAt(1, QColor(255, 255, 255, 255));
    p.fillRect(rect(), wash);

    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = indicatorCenter();
    // With r = 7 the white pen covers radii 5 to 7 and the dark pen 8 to 9, so the ring stands out
    // on light and dark colours alike.
    const double r = indicatorSize / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(hsbColor(m_hue, m_saturation, m_brightness));
    p.drawEllipse(centre, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(centre, r - 1, r - 1);
    p.setPen(QPen(QColor(0, 0, 0, qRound(0.45 * 255)), 1));
    p.drawEllipse(centre, r + 1.5, r + 1.5);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ColorSpectrumView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    editAt(event->position());
}

void ColorSpectrumView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no single button, so the set of held buttons is tested instead.
    if (event->buttons() & Qt::LeftButton)
        editAt(event->position());
}

void ColorSpectrumView::editAt(QPointF position)
{
    // The lower bound of 1 avoids dividing by zero while the widget has no size.
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    // A drag can go on outside the widget, so positions beyond an edge are held to that edge's
    // value.
    Q_EMIT edited(std::clamp(position.x() / w, 0.0, 1.0) * 360,
                  1 - std::clamp(position.y() / h, 0.0, 1.0));
}

void ColorSpectrumView::keyPressEvent(QKeyEvent *event)
{
    double hue = m_hue;
    double saturation = m_saturation;
    switch (event->key()) {
    case Qt::Key_Left:
        hue -= 1;
        break;
    case Qt::Key_Right:
        hue += 1;
        break;
    case Qt::Key_Up:
        saturation += 0.01;
        break;
    case Qt::Key_Down:
        saturation -= 0.01;
        break;
    default:
        // Other keys go to the base class, which leaves them unaccepted so that a parent can
        // handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    // The hue stops at its ends and does not wrap: Right at 360 emits 360 again.
    Q_EMIT edited(std::clamp(hue, 0.0, 360.0), std::clamp(saturation, 0.0, 1.0));
}

} // namespace sw
