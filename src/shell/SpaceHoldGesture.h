#pragma once

#include "platform/Scheduler.h"
#include "ui/FrameAnimation.h"

#include <QObject>

#include <functional>

namespace sw {

class Clock;
class NavigationState;

// Holding Space in the drawer: while held, the hold ring fills for half a second and then the
// hold completes (the editor opens); a release before that is a tap (the preview). The state is
// written into the open drawer's NavigationState (holding, progress).
// X11 auto-repeat sends a release and a press with the same time stamp while the key is held,
// not always flagged as auto-repeat, and the press may come a few turns after its release. So
// the key counts as down from the press that acted until a release that no press of the same
// time stamp follows within RepeatGap; any press while it is down is a repeat and does nothing.
// Main thread only; the scheduler and clock must outlive it.
class SpaceHoldGesture : public QObject
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration HoldDuration{500};
    // How long an unmarked release waits for the press of its auto-repeat pair; well under a
    // real release-and-press, well over the pair's delivery (the server sends both at once).
    static constexpr Scheduler::Duration RepeatGap{50};

    struct Hooks
    {
        // The open drawer's navigation state; null when no drawer is open.
        std::function<NavigationState *()> navigation;
        // The hold lasted its full time.
        std::function<void()> completed;
        // Space went up before the hold completed.
        std::function<void()> tapped;
    };

    SpaceHoldGesture(Scheduler &scheduler, const Clock &clock, Hooks hooks);
    ~SpaceHoldGesture() override;

    // A Space press arrived. Returns true while the key is still down (an auto-repeat press,
    // taken); otherwise a release that waits is carried out first and false is returned.
    bool takeRepeatedPress(quint64 timestamp);
    // The press acted (started a hold or toggled the preview): the key is down until released.
    void keyWentDown() { m_keyDown = true; }
    // Starts holding: the progress fills from 0, and the hold completes after HoldDuration.
    // The key counts as down.
    void start();
    // A Space release; returns whether the gesture takes it. Needs an open drawer.
    bool release(bool autoRepeat, quint64 timestamp);
    // Stops holding; the ring empties.
    void cancel();
    // Stops holding and forgets a waiting release (the drawer no longer listens).
    void reset();
    // The hold completed and the key has not been released since.
    bool isCompleted() const { return m_completed; }

private:
    void complete();
    void carryOutRelease();

    Scheduler &m_scheduler;
    Hooks m_hooks;
    FrameAnimation m_progress;
    TaskHandle m_completion;
    TaskHandle m_releaseWait;
    bool m_completed = false;
    bool m_keyDown = false;
    bool m_releasePending = false;
    quint64 m_releaseTime = 0;
};

} // namespace sw
