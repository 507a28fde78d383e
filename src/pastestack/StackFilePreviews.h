#pragma once

#include "platform/BoundedCache.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <optional>

namespace sw {

class FileIconSource;
class VideoFrameGrabber;

// The pictures of files in the paste stack's rows: a video's frame at 1 s (at most 64 × 64, in
// the video-frame cache the drawer shares) and a file's own icon. A cached picture is there at
// once; otherwise a request loads it off the main thread, once per file however often the rows
// are rebuilt meanwhile, and announces it. A file that gives no picture (missing, corrupt, no
// video) is announced with nothing and not asked again while this object lives, so its row keeps
// its symbol. Main thread only.
class StackFilePreviews : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds framePosition{1000};
    static constexpr QSize maximumFrameSize{64, 64};
    static constexpr QSize iconSize{32, 32};

    // Both may be null (no frames, no icons) and must outlive this object.
    StackFilePreviews(VideoFrameGrabber *videoFrames, FileIconSource *fileIcons,
                      QObject *parent = nullptr);

    std::optional<QImage> videoFrame(const QUrl &url) const;
    void requestVideoFrame(const QUrl &url);
    // A null image: the file has no icon.
    std::optional<QImage> fileIcon(const QUrl &url) const;
    void requestFileIcon(const QUrl &url);

Q_SIGNALS:
    void videoFrameReady(const QUrl &url);
    void fileIconReady(const QUrl &url);

private:
    // Icons are per file type and small: far more than a stack shows at once.
    static constexpr int IconCacheEntries = 200;

    VideoFrameGrabber *m_videoFrames;
    FileIconSource *m_fileIcons;
    QSet<QUrl> m_grabbing;
    QSet<QUrl> m_noFrame;
    QSet<QUrl> m_loadingIcons;
    BoundedCache<QUrl, QImage> m_icons{IconCacheEntries, BoundedCache<QUrl, QImage>::NoLimit};
};

} // namespace sw
