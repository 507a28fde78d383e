/*
 * Turns frame-animation progress into values between a start and a target, passing eases and jumps
 * alike through apply(), so valueChanged precedes settled.
 */
#include "ui/AnimatedValue.h"

#include "ui/Easing.h"
#include "ui/FrameAnimation.h"

namespace sw {

QEasingCurve AnimatedValue::easeInOut()
{
    return easeInOutCurve();
}

AnimatedValue::AnimatedValue(Scheduler &scheduler, double initial, QObject *parent)
    : QObject(parent)
    , m_animation(new FrameAnimation(scheduler, this))
    , m_value(initial)
    , m_target(initial)
{
}

AnimatedValue::~AnimatedValue()
{
    // The callbacks capture this, and the child animation is only deleted later, in QObject's
    // destructor.
    m_animation->stop();
}

bool AnimatedValue::isAnimating() const
{
    return m_animation->isRunning();
}

void AnimatedValue::animateTo(double target, Scheduler::Duration duration,
                              const QEasingCurve &curve)
{
    // Repeating the current target neither restarts a running ease nor emits settled again.
    if (target == m_target && (isAnimating() || m_value == target))
        return;
    m_target = target;
    if (duration.count() <= 0) {
        setValue(target);
        return;
    }
    const double from = m_value;
    m_animation->start(
        duration,
        [this, from, target, curve](double progress) {
            // The last step assigns the target itself, free of rounding; before that, 0.2 to 1.0
            // at curve value 0.5 gives 0.6.
            apply(progress >= 1.0 ? target
                                  : from + (target - from) * curve.valueForProgress(progress));
        },
        [this] { Q_EMIT settled(m_value); });
}

void AnimatedValue::setValue(double value)
{
    m_animation->stop();
    m_target = value;
    apply(value);
    Q_EMIT settled(value);
}

void AnimatedValue::apply(double value)
{
    // An unchanged value emits nothing here, though setValue() still emits settled.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace sw
