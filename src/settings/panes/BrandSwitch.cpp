/*
 * Draws a checkable button as a sliding switch. A change of the checked state reaches slideTo()
 * through the toggled signal; slideTo() moves m_position from frame to frame, and paintEvent()
 * derives both the knob's place and the track's colour from that one value.
 */
#include "settings/panes/BrandSwitch.h"

#include "ui/FrameAnimation.h"
#include "ui/Palette.h"

#include <QPainter>

#include <cmath>

namespace sw {

namespace {

// In milliseconds, as slideTo() divides by 1000 for the spring. At 0.24 s the spring's decay is
// about exp(-8) = 0.0003, so the final step to exactly 1 is not visible.
constexpr Scheduler::Duration SlideDuration{240};

// A spring of response 0.16 s and damping 0.85 released from 0 towards 1, at the time t seconds.
qreal springProgress(qreal t)
{
    constexpr qreal response = 0.16;
    // Must stay below 1: at 1 the damped frequency is 0 and the formula divides by it. At 0.85 the
    // spring overshoots its end by about 0.6 %.
    constexpr qreal damping = 0.85;
    const qreal omega = 2 * M_PI / response;
    const qreal dampedOmega = omega * std::sqrt(1 - damping * damping);
    const qreal decay = std::exp(-damping * omega * t);
    return 1 - decay * (std::cos(dampedOmega * t) +
                        damping * omega / dampedOmega * std::sin(dampedOmega * t));
}

} // namespace

BrandSwitch::BrandSwitch(const QString &accessibleName, Scheduler &scheduler, QWidget *parent)
    : QAbstractButton(parent)
    , m_slide(new FrameAnimation(scheduler, this))
{
    setCheckable(true);
    setFixedSize(32, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    connect(this, &QAbstractButton::toggled, this, &BrandSwitch::slideTo);
}

void BrandSwitch::slideTo(bool on)
{
    // The slide starts from where the knob is drawn now, not from the opposite end, so a change in
    // mid-slide does not make it jump.
    const qreal from = m_position;
    const qreal to = on ? 1 : 0;
    // A hidden switch goes straight to its end. The running slide is stopped first, or its next
    // frame would overwrite the position.
    if (!isVisible()) {
        m_slide->stop();
        m_position = to;
        return;
    }
    m_slide->start(SlideDuration, [this, from, to](double progress) {
        const qreal eased =
            progress >= 1 ? 1 : springProgress(progress * SlideDuration.count() / 1000.0);
        m_position = from + (to - from) * eased;
        update();
    });
}

void BrandSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    // The overshoot may carry the knob slightly past its end, but a colour component above 1 would
    // be invalid.
    const qreal on = std::clamp(m_position, 0.0, 1.0);
    const QColor off = Palette::surfaceBorder(p);
    const QColor onColor = Palette::textPrimary(p);
    const QColor track = QColor::fromRgbF(off.redF() + (onColor.redF() - off.redF()) * on,
                                          off.greenF() + (onColor.greenF() - off.greenF()) * on,
                                          off.blueF() + (onColor.blueF() - off.blueF()) * on);
    painter.fillRect(QRectF(0, 0, 32, 18), track);
    const qreal knobX = 3 + m_position * (32 - 18);
    painter.fillRect(QRectF(knobX, 3, 12, 12), Palette::surfaceBackground(p));
    if (hasFocus()) {
        painter.setPen(QPen(Palette::textSecondary(p), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace sw
