#pragma once

#include "platform/Scheduler.h"

#include <QEasingCurve>
#include <QObject>

namespace sw {

class FrameAnimation;

// A number that eases towards its target on Scheduler frames (an opacity, a highlight): a new
// target set while it moves starts a fresh ease from where it is now, so changing one's mind
// mid-way never jumps. Counted by frames like the drawer's fades, so tests step it with a manual
// scheduler. Main thread only.
class AnimatedValue : public QObject
{
    Q_OBJECT
public:
    // The standard ease-in-out (ui/Easing.h).
    static QEasingCurve easeInOut();

    AnimatedValue(Scheduler &scheduler, double initial, QObject *parent = nullptr);
    ~AnimatedValue() override;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isAnimating() const;

    // Eases from the current value to the target over the duration; a zero duration, or the
    // target already reached at rest, sets it at once.
    void animateTo(double target, Scheduler::Duration duration,
                   const QEasingCurve &curve = easeInOut());
    // Jumps to the value, dropping a running ease.
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);
    // The value has come to rest on its target (after an ease or a jump).
    void settled(double value);

private:
    void apply(double value);

    FrameAnimation *m_animation;
    double m_value;
    double m_target;
};

} // namespace sw
