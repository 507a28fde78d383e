/*
 * Serves pictures of files from two caches and fills them on request. A caller reads a picture
 * first, requests it when there is none, and reads again on the ready signal. Video frames land in
 * the shared frame cache, icons in one held here, while sets of pending URLs keep a second request
 * from starting beside the first.
 */
#include "pastestack/StackFilePreviews.h"

#include "pastestack/FileIconSource.h"
#include "platform/VideoFrameGrabber.h"
#include "ui/VideoFrameCache.h"

#include <QPointer>

namespace sw {

StackFilePreviews::StackFilePreviews(VideoFrameGrabber *videoFrames, FileIconSource *fileIcons,
                                     QObject *parent)
    : QObject(parent)
    , m_videoFrames(videoFrames)
    , m_fileIcons(fileIcons)
{
}

std::optional<QImage> StackFilePreviews::videoFrame(const QUrl &url) const
{
    return VideoFrameCache::shared().frame(url);
}

void StackFilePreviews::requestVideoFrame(const QUrl &url)
{
    // A frame already in the cache ends the request without a signal, so the caller has to look at
    // videoFrame() itself.
    if (!m_videoFrames || url.isEmpty() || m_grabbing.contains(url) || m_noFrame.contains(url) ||
        videoFrame(url))
        return;
    m_grabbing.insert(url);
    // Stamped before the grab, so a file changed meanwhile is grabbed again next time.
    const VideoFrameCache::FileStamp stamp = VideoFrameCache::stampOf(url);
    // The completion may run after this object is gone; the guarded pointer then reads as null.
    QPointer<StackFilePreviews> self(this);
    m_videoFrames->grab(url, framePosition, maximumFrameSize, [self, url, stamp](QImage frame) {
        // A frame that arrives after the panel closed still serves the drawer and the next panel.
        VideoFrameCache::shared().insert(url, frame, stamp);
        if (!self)
            return;
        self->m_grabbing.remove(url);
        if (frame.isNull())
            self->m_noFrame.insert(url);
        Q_EMIT self->videoFrameReady(url);
    });
}

std::optional<QImage> StackFilePreviews::fileIcon(const QUrl &url) const
{
    return m_icons.object(url);
}

void StackFilePreviews::requestFileIcon(const QUrl &url)
{
    if (!m_fileIcons || url.isEmpty() || m_loadingIcons.contains(url) || fileIcon(url))
        return;
    m_loadingIcons.insert(url);
    QPointer<StackFilePreviews> self(this);
    m_fileIcons->load(url, iconSize, [self, url](QImage icon) {
        if (!self)
            return;
        self->m_loadingIcons.remove(url);
        // A null icon is stored too, so fileIcon() returns a value and no new load starts while
        // the entry stays cached.
        self->m_icons.insert(url, icon);
        Q_EMIT self->fileIconReady(url);
    });
}

} // namespace sw
