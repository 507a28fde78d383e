/*
 * Turns a repeating scheduler task into progress reports. start() resets the counters and replaces
 * the ticker; each tick then goes through frame(), which asks elapsedMs() for the time, reports
 * the progress and, at 1, ends the run. Handlers may call start() or stop() from inside, which
 * decides the order of steps in frame().
 */
#include "ui/FrameAnimation.h"

#include "platform/Clock.h"

#include <algorithm>
#include <utility>

namespace sw {

FrameAnimation::FrameAnimation(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_clock(nullptr)
{
}

FrameAnimation::FrameAnimation(Scheduler &scheduler, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_clock(&clock)
{
}

FrameAnimation::~FrameAnimation()
{
    m_ticker.cancel();
}

void FrameAnimation::start(Scheduler::Duration duration, FrameHandler onFrame,
                           std::function<void()> onFinished)
{
    m_ticker.cancel();
    m_duration = duration;
    m_onFrame = std::move(onFrame);
    m_onFinished = std::move(onFinished);
    m_progress = 0;
    m_frames = 0;
    if (m_clock) {
        m_startMs = m_clock->now().toMSecsSinceEpoch();
        m_lastMs = m_startMs;
    }
    m_ticker = m_scheduler.every(FrameInterval, this, [this] { frame(); });
}

void FrameAnimation::stop()
{
    m_ticker.cancel();
    m_onFrame = nullptr;
    m_onFinished = nullptr;
}

qint64 FrameAnimation::elapsedMs()
{
    if (!m_clock)
        return qint64(++m_frames) * FrameInterval.count();
    const qint64 now = m_clock->now().toMSecsSinceEpoch();
    // Moving the start back by the same step holds the elapsed time level: start 1000, last 1100
    // and now 1050 make the start 950, so elapsed stays 100.
    if (now < m_lastMs)
        m_startMs -= m_lastMs - now;
    m_lastMs = now;
    return now - m_startMs;
}

void FrameAnimation::frame()
{
    const qint64 duration = m_duration.count();
    const qint64 elapsed = elapsedMs();
    // A duration of zero or less finishes on the first frame, without dividing by it.
    m_progress = duration <= 0 ? 1.0 : std::clamp(double(elapsed) / double(duration), 0.0, 1.0);
    // The handler may stop or restart this animation: keep what this frame needs.
    const TaskHandle ticker = m_ticker;
    const FrameHandler onFrame = m_onFrame;
    if (onFrame)
        onFrame(m_progress);
    // If the handler stopped or restarted the animation, the old ticker is inactive, and the
    // cleanup below must not touch the new run.
    if (m_progress < 1.0 || !ticker.isActive())
        return;
    m_ticker.cancel();
    m_onFrame = nullptr;
    // Emptied before the call, so that a start() inside it can set a new finish handler.
    if (auto finished = std::exchange(m_onFinished, {}))
        finished();
}

} // namespace sw
