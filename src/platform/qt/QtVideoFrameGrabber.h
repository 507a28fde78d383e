#pragma once

#include "platform/VideoFrameGrabber.h"

#include <QObject>

#include <deque>

namespace sw {

class QtFrameGrabJob;
class Scheduler;

// Frame grabs through Qt Multimedia, at most `maximumRunning` at once (more wait in order), each
// bounded by `timeLimit`. Only regular, non-empty local files are opened, so a pipe or device
// named like a video never reaches the decoder. Main thread only; completions still pending when
// the grabber is destroyed are dropped.
class QtVideoFrameGrabber : public QObject, public VideoFrameGrabber
{
    Q_OBJECT
public:
    explicit QtVideoFrameGrabber(Scheduler &scheduler, int maximumRunning = 2,
                                 std::chrono::milliseconds timeLimit = std::chrono::seconds(5),
                                 QObject *parent = nullptr);
    ~QtVideoFrameGrabber() override;

    void grab(const QUrl &url, std::chrono::milliseconds position, QSize maximumSize,
              Completion done) override;

    int runningCount() const { return m_running; }
    int waitingCount() const { return int(m_waiting.size()); }

private:
    struct Request
    {
        QUrl url;
        std::chrono::milliseconds position;
        QSize maximumSize;
        Completion done;
    };

    void startWaiting();

    Scheduler &m_scheduler;
    int m_maximumRunning;
    std::chrono::milliseconds m_timeLimit;
    std::deque<Request> m_waiting;
    int m_running = 0;
};

} // namespace sw
