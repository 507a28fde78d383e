/*
 * Queues frame requests and runs a limited number of decoding jobs at a time. grab() answers
 * unusable paths with a null image and queues the rest; startWaiting() fills free slots from the
 * front of the queue, and a finishing job calls it again. With a limit of 2 and five requests, two
 * start and three wait.
 */
#include "platform/qt/QtVideoFrameGrabber.h"

#include "platform/Scheduler.h"
#include "platform/qt/QtFrameGrabJob.h"

#include <QFileInfo>

namespace sw {

QtVideoFrameGrabber::QtVideoFrameGrabber(Scheduler &scheduler, int maximumRunning,
                                         std::chrono::milliseconds timeLimit, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_maximumRunning(std::max(1, maximumRunning))
    , m_timeLimit(timeLimit)
{
}

QtVideoFrameGrabber::~QtVideoFrameGrabber() = default;

void QtVideoFrameGrabber::grab(const QUrl &url, std::chrono::milliseconds position,
                               QSize maximumSize, Completion done)
{
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : QString());
    if (!url.isLocalFile() || !file.isFile() || file.size() == 0) {
        m_scheduler.post(this, [done = std::move(done)] {
            if (done)
                done(QImage());
        });
        return;
    }
    m_waiting.push_back(Request{url, position, maximumSize, std::move(done)});
    startWaiting();
}

void QtVideoFrameGrabber::startWaiting()
{
    while (m_running < m_maximumRunning && !m_waiting.empty()) {
        Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        auto *job = new QtFrameGrabJob(request.url, request.position, request.maximumSize,
                                       m_scheduler, m_timeLimit, this);
        // Counted before start(), since a job that fails in there reports back at once and lowers
        // the count.
        ++m_running;
        connect(job, &QtFrameGrabJob::finished, this,
                [this, job, done = std::move(request.done)](const QImage &frame) {
                    // The player may still be inside its own signal: delete it on a later turn.
                    job->deleteLater();
                    --m_running;
                    // A player may fail inside setSource(): hand every result over on a later
                    // turn so that no completion runs inside grab().
                    m_scheduler.post(this, [done, frame] {
                        if (done)
                            done(frame);
                    });
                    // The freed slot is refilled here. When the job failed inside start(), this
                    // call is nested in the outer loop, which tests the count and the queue
                    // afresh.
                    startWaiting();
                });
        job->start();
    }
}

} // namespace sw
