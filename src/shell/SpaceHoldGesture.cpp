#include "shell/SpaceHoldGesture.h"

#include "ui/NavigationState.h"

namespace sw {

SpaceHoldGesture::SpaceHoldGesture(Scheduler &scheduler, const Clock &clock, Hooks hooks)
    : m_scheduler(scheduler)
    , m_hooks(std::move(hooks))
    , m_progress(scheduler, clock)
{
}

SpaceHoldGesture::~SpaceHoldGesture()
{
    m_completion.cancel();
}

bool SpaceHoldGesture::takeRepeatedPress(quint64 timestamp)
{
    if (!m_releasePending)
        return false;
    if (timestamp == m_releaseTime) {
        m_releasePending = false;
        return true;
    }
    carryOutRelease();
    return false;
}

void SpaceHoldGesture::start()
{
    cancel();
    NavigationState *nav = m_hooks.navigation();
    nav->setHoldingSpace(true);
    nav->setHoldProgress(0);
    m_completed = false;
    m_progress.start(HoldDuration, [this](double progress) {
        if (NavigationState *nav = m_hooks.navigation())
            nav->setHoldProgress(progress);
        else
            m_progress.stop();
    });
    m_completion = m_scheduler.after(HoldDuration, this, [this] { complete(); });
}

bool SpaceHoldGesture::release(bool autoRepeat, quint64 timestamp)
{
    const bool holding = m_hooks.navigation()->isHoldingSpace();
    // The release half of an auto-repeat pair: the key is still held.
    if (autoRepeat)
        return holding || m_completed;
    if (holding) {
        m_releasePending = true;
        m_releaseTime = timestamp;
        m_scheduler.post(this, [this] { carryOutRelease(); });
        return true;
    }
    const bool completed = m_completed;
    cancel();
    if (!completed)
        return false;
    m_completed = false;
    return true;
}

void SpaceHoldGesture::carryOutRelease()
{
    if (!m_releasePending)
        return;
    m_releasePending = false;
    NavigationState *nav = m_hooks.navigation();
    if (!nav)
        return;
    cancel();
    if (m_completed) {
        m_completed = false;
        return;
    }
    nav->setHoldProgress(0);
    if (m_hooks.tapped)
        m_hooks.tapped();
}

void SpaceHoldGesture::complete()
{
    m_progress.stop();
    m_completion = {};
    m_completed = true;
    NavigationState *nav = m_hooks.navigation();
    if (!nav)
        return;
    nav->setHoldingSpace(false);
    nav->setHoldProgress(0);
    if (m_hooks.completed)
        m_hooks.completed();
}

void SpaceHoldGesture::cancel()
{
    m_progress.stop();
    m_completion.cancel();
    NavigationState *nav = m_hooks.navigation();
    if (!nav)
        return;
    nav->setHoldingSpace(false);
    nav->setHoldProgress(0);
}

void SpaceHoldGesture::reset()
{
    cancel();
    m_releasePending = false;
}

} // namespace sw
