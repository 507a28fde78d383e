#pragma once

#include "platform/Scheduler.h"

#include <QObject>

#include <functional>

namespace sw {

class Clock;

// Drives one animation on Scheduler frames, so tests run it on virtual time: every frame reports
// the progress from 0 to 1 over the duration, and the last frame reports exactly 1. The first
// frame comes one interval after start(); the caller shows the starting state itself. Easing is
// the caller's. Time is counted one of two ways:
// - by frames (no clock): each frame adds one interval, so a busy main thread stretches the
//   animation instead of skipping it;
// - by the clock: the progress follows the time since start(), so a late frame catches up and
//   the end comes on time. A clock that steps back does not count the step.
// Stopping or destroying it drops the remaining frames and the finish handler. Main thread only.
class FrameAnimation : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration FrameInterval{16};
    using FrameHandler = std::function<void(double progress)>;

    explicit FrameAnimation(Scheduler &scheduler, QObject *parent = nullptr);
    // The clock must outlive the animation.
    FrameAnimation(Scheduler &scheduler, const Clock &clock, QObject *parent = nullptr);
    ~FrameAnimation() override;

    // Starts from progress 0, replacing a running animation. onFinished runs after the last
    // frame, when the animation no longer runs (it may start the next one).
    void start(Scheduler::Duration duration, FrameHandler onFrame,
               std::function<void()> onFinished = {});
    void stop();
    bool isRunning() const { return m_ticker.isActive(); }
    // The progress last reported: 0 before the first frame, 1 after the last.
    double progress() const { return m_progress; }

private:
    void frame();
    qint64 elapsedMs();

    Scheduler &m_scheduler;
    const Clock *m_clock;
    TaskHandle m_ticker;
    Scheduler::Duration m_duration{0};
    FrameHandler m_onFrame;
    std::function<void()> m_onFinished;
    double m_progress = 0;
    int m_frames = 0;
    qint64 m_startMs = 0;
    qint64 m_lastMs = 0;
};

} // namespace sw
