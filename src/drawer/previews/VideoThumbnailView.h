#pragma once

#include <QImage>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <chrono>

namespace sw {

class VideoFrameGrabber;

// The tile of a video file: a frame of the video (fitted and centred) or a grey box, under a play
// symbol and a "VIDEO" badge. The frame comes from the shared video-frame cache at once, else it
// is grabbed each time the view is shown; a failed grab keeps the grey box and caches nothing.
// A frame that arrives after the view is gone or shows another file is dropped (it still fills
// the cache). Without a grabber the view shows cached frames only. Main thread only.
class VideoThumbnailView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds framePosition{1000};
    static constexpr QSize maximumFrameSize{400, 300};

    explicit VideoThumbnailView(const QUrl &url, QWidget *parent = nullptr);
    // The grabber must outlive the view.
    VideoThumbnailView(const QUrl &url, VideoFrameGrabber *grabber, QWidget *parent = nullptr);

    // Shows another file: its cached frame at once, else the grey box until its grab ends.
    void setUrl(const QUrl &url);
    const QUrl &url() const { return m_url; }
    const QImage &thumbnail() const { return m_thumbnail; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool takeCachedFrame();
    void load();
    void paintFrame(QPainter &painter);
    void paintBadge(QPainter &painter);

    QUrl m_url;
    VideoFrameGrabber *m_grabber = nullptr;
    QImage m_thumbnail;
    QUrl m_loading; // the file whose grab is running, empty when none
};

} // namespace sw
