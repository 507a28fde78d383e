/*
 * Tells a tap of Space from a hold by two timers: one completes the hold, the other delays each
 * unmarked release until it is clear that no repeat follows. A press goes through
 * takeRepeatedPress first, and only if that returns false may it call start or keyWentDown.
 */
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
    m_releaseWait.cancel();
}

bool SpaceHoldGesture::takeRepeatedPress(quint64 timestamp)
{
    if (m_releasePending) {
        // After a release stamped 1000, a press stamped 1000 cancels the release and the hold runs
        // on; one stamped 1200 is a new press, so the old release takes effect first.
        if (timestamp == m_releaseTime) {
            m_releasePending = false;
            m_releaseWait.cancel();
            return true;
        }
        carryOutRelease();
    }
    return m_keyDown;
}

void SpaceHoldGesture::start()
{
    cancel();
    m_keyDown = true;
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
    // Read before the release is carried out, which clears both states.
    const bool taken = holding || m_completed;
    // The release half of an auto-repeat pair: the key is still held.
    if (autoRepeat || !m_keyDown)
        return taken;
    m_releasePending = true;
    m_releaseTime = timestamp;
    m_releaseWait.cancel();
    m_releaseWait = m_scheduler.after(RepeatGap, this, [this] { carryOutRelease(); });
    return taken;
}

void SpaceHoldGesture::carryOutRelease()
{
    if (!m_releasePending)
        return;
    m_releasePending = false;
    m_releaseWait.cancel();
    m_keyDown = false;
    NavigationState *nav = m_hooks.navigation();
    if (!nav)
        return;
    // Must be read before cancel(), which resets it; otherwise no release would count as a tap.
    const bool holding = nav->isHoldingSpace();
    cancel();
    if (m_completed || !holding) {
        m_completed = false;
        return;
    }
    if (m_hooks.tapped)
        m_hooks.tapped();
}

void SpaceHoldGesture::complete()
{
    m_progress.stop();
    m_completion = {};
    // The key still counts as down, so further repeats are absorbed and the coming release is not
    // reported as a tap.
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
    m_releaseWait.cancel();
    m_keyDown = false;
    m_completed = false;
}

} // namespace sw
