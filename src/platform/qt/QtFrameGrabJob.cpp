#include "platform/qt/QtFrameGrabJob.h"

#include <QMediaPlayer>
#include <QVideoSink>

namespace sw {

namespace {

// Seeks land on the requested time give or take a frame; a frame this close counts as there.
constexpr qint64 seekToleranceMicroseconds = 100'000;

} // namespace

QtFrameGrabJob::QtFrameGrabJob(const QUrl &url, std::chrono::milliseconds position,
                               QSize maximumSize, Scheduler &scheduler,
                               std::chrono::milliseconds timeLimit, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_position(position)
    , m_maximumSize(maximumSize)
    , m_scheduler(scheduler)
    , m_timeLimit(timeLimit)
{
}

QtFrameGrabJob::~QtFrameGrabJob()
{
    m_timeout.cancel();
}

void QtFrameGrabJob::start()
{
    m_timeout = m_scheduler.after(m_timeLimit, this, [this] { finish(QVideoFrame()); });
    // No audio output is attached, so the grab is silent and needs no sound device.
    m_player = new QMediaPlayer(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtFrameGrabJob::mediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { finish(QVideoFrame()); });
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &QtFrameGrabJob::frameArrived);
    m_player->setSource(m_url);
}

void QtFrameGrabJob::mediaStatusChanged()
{
    if (m_done)
        return;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
        if (m_targetMicroseconds >= 0)
            return;
        if (!m_player->hasVideo()) {
            finish(QVideoFrame());
            return;
        }
        {
            // A video shorter than the position shows its first frame rather than none.
            const qint64 duration = m_player->duration();
            const qint64 position =
                duration > 0 && m_position.count() >= duration ? 0 : qint64(m_position.count());
            m_targetMicroseconds = position * 1000;
            // The player ignores a seek before playback runs: seek once the first frame is in.
            m_seekPending = position > 0;
            m_player->play();
        }
        return;
    case QMediaPlayer::EndOfMedia:
        finish(m_lastFrame);
        return;
    case QMediaPlayer::InvalidMedia:
        finish(QVideoFrame());
        return;
    default:
        return;
    }
}

void QtFrameGrabJob::frameArrived(const QVideoFrame &frame)
{
    if (m_done || !frame.isValid() || m_targetMicroseconds < 0)
        return;
    m_lastFrame = frame;
    // Frames decoded before the seek took effect carry earlier times; wait for the target.
    const qint64 start = frame.startTime();
    const bool early = start >= 0 && start + seekToleranceMicroseconds < m_targetMicroseconds;
    if (m_seekPending) {
        m_seekPending = false;
        if (early) {
            m_player->setPosition(m_targetMicroseconds / 1000);
            return;
        }
    }
    if (!early)
        finish(frame);
}

void QtFrameGrabJob::finish(const QVideoFrame &frame)
{
    if (m_done)
        return;
    m_done = true;
    m_timeout.cancel();
    disconnect(m_player, nullptr, this, nullptr);
    disconnect(m_sink, nullptr, this, nullptr);
    m_player->stop();
    const QImage image = frame.isValid() ? fitted(frame.toImage(), m_maximumSize) : QImage();
    Q_EMIT finished(image);
}

QImage QtFrameGrabJob::fitted(const QImage &image, QSize maximumSize)
{
    if (image.isNull() || maximumSize.isEmpty())
        return image;
    if (image.width() <= maximumSize.width() && image.height() <= maximumSize.height())
        return image;
    return image.scaled(maximumSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace sw
