/*
 * Keeps grabbed frames in a bounded map and checks each hit against the file's present stamp, so
 * callers take stampOf() before grabbing and hand both to insert().
 */
#include "ui/VideoFrameCache.h"

#include <QFileInfo>

namespace sw {

VideoFrameCache &VideoFrameCache::shared()
{
    static VideoFrameCache cache;
    return cache;
}

VideoFrameCache::FileStamp VideoFrameCache::stampOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return {};
    return FileStamp{info.lastModified(), info.size()};
}

std::optional<QImage> VideoFrameCache::frame(const QUrl &url) const
{
    const std::optional<Entry> entry = m_entries.object(url);
    // A file deleted after its frame was stored now yields the empty stamp (size -1), which
    // differs from the stored one, so that is a miss too.
    if (!entry || entry->stamp != stampOf(url))
        return std::nullopt;
    return entry->frame;
}

void VideoFrameCache::insert(const QUrl &url, const QImage &frame, const FileStamp &stamp)
{
    if (frame.isNull())
        return;
    m_entries.insert(url, Entry{frame, stamp});
}

void VideoFrameCache::remove(const QUrl &url)
{
    m_entries.remove(url);
}

void VideoFrameCache::clear()
{
    m_entries.clear();
}

qsizetype VideoFrameCache::count() const
{
    return m_entries.count();
}

} // namespace sw
