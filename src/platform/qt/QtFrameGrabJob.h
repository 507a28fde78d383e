#pragma once

#include "platform/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QVideoFrame>

#include <chrono>

class QMediaPlayer;
class QVideoSink;

namespace sw {

// One frame grab through Qt Multimedia: opens the file in a silent player, seeks, plays until a
// frame at or after the position arrives (or the last frame at the end), and reports it once.
// A failure, an error or the time limit reports a null image. Main thread only (the player is
// driven by the event loop); delete it with deleteLater() after finished().
class QtFrameGrabJob : public QObject
{
    Q_OBJECT
public:
    QtFrameGrabJob(const QUrl &url, std::chrono::milliseconds position, QSize maximumSize,
                   Scheduler &scheduler, std::chrono::milliseconds timeLimit,
                   QObject *parent = nullptr);
    ~QtFrameGrabJob() override;

    void start();

    // Scales a frame's image down to fit the bound; a smaller image is kept as it is.
    static QImage fitted(const QImage &image, QSize maximumSize);

Q_SIGNALS:
    void finished(const QImage &frame);

private:
    void mediaStatusChanged();
    void frameArrived(const QVideoFrame &frame);
    void finish(const QVideoFrame &frame);

    QUrl m_url;
    std::chrono::milliseconds m_position;
    QSize m_maximumSize;
    Scheduler &m_scheduler;
    std::chrono::milliseconds m_timeLimit;
    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    TaskHandle m_timeout;
    qint64 m_targetMicroseconds = -1; // -1 until the seek is issued
    QVideoFrame m_lastFrame;
    bool m_seekPending = false;
    bool m_done = false;
};

} // namespace sw
