#pragma once

#include <QUrl>
#include <QWidget>

namespace sw {

// The tile of a video file: a grey box under a play symbol and a "VIDEO" badge. A frame of the
// video is not grabbed yet; the grey box is what an unreadable video shows. Main thread only.
class VideoThumbnailView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoThumbnailView(const QUrl &url, QWidget *parent = nullptr);

    const QUrl &url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
};

} // namespace sw
