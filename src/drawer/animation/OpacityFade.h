#pragma once

#include "platform/Scheduler.h"
#include "ui/FrameAnimation.h"

#include <QObject>

class QGraphicsOpacityEffect;
class QWidget;

namespace sw {

// Shows and hides one widget with an opacity fade driven by Scheduler frames (a busy main thread
// stretches a fade instead of skipping it). The widget enters the layout at once and fades in; it
// fades out and only then leaves the layout. The shown state answers the request at once. At rest
// the effect is off, so a shown widget draws as fast as without a fade. Belongs to the widget.
// Main thread only.
class OpacityFade : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration duration{150};
    static constexpr Scheduler::Duration frameInterval = FrameAnimation::FrameInterval;

    // Gives the widget its fade, starting from the widget's current visibility. A scroll area's
    // content is what fades (the area enters and leaves the layout). The scheduler must outlive
    // the widget.
    static OpacityFade *attach(QWidget *widget, Scheduler &scheduler);
    // The fade attached to the widget, or null.
    static OpacityFade *of(const QWidget *widget);

    ~OpacityFade() override;

    // A widget whose window is not on screen takes the new state at once.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // 0 transparent, 1 opaque.
    double opacity() const { return m_opacity; }
    bool isFading() const { return m_fade->isRunning(); }
    QWidget *widget() const { return m_widget; }

private:
    OpacityFade(QWidget *widget, Scheduler &scheduler);
    void setOpacity(double opacity);
    void finish();

    QWidget *m_widget;
    // Counted by frames: a busy main thread stretches a fade instead of skipping it.
    FrameAnimation *m_fade;
    QGraphicsOpacityEffect *m_effect;
    bool m_shown;
    double m_opacity;
};

} // namespace sw
