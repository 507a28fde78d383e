#pragma once

#include "platform/BoundedCache.h"

#include <QDateTime>
#include <QImage>
#include <QUrl>

#include <optional>

namespace sw {

// The process-wide cache of video frames (40 entries, keyed by file URL) that the drawer's video
// tiles and the paste stack's rows share; each stores the frames it grabs, at its own size, and
// shows a frame found here scaled to fit. A file that was modified or replaced since its frame
// was stored counts as a miss, so an edited video never shows its old frame. Safe from any
// thread; the file check reads the file's metadata (no content).
class VideoFrameCache
{
public:
    // When and how big the file was: a frame is valid only for the same stamp.
    struct FileStamp
    {
        QDateTime modified;
        qint64 size = -1;

        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };

    static constexpr qsizetype countLimit = 40;

    static VideoFrameCache &shared();

    // The file's stamp now; an empty stamp for a missing file or a non-file URL.
    static FileStamp stampOf(const QUrl &url);

    std::optional<QImage> frame(const QUrl &url) const;
    // Stores a frame taken from the file as it was at `stamp` (take it before the grab starts,
    // so a file changed during the grab is grabbed again next time). A null frame is not kept.
    void insert(const QUrl &url, const QImage &frame, const FileStamp &stamp);
    void remove(const QUrl &url);
    void clear();
    qsizetype count() const;

private:
    struct Entry
    {
        QImage frame;
        FileStamp stamp;
    };

    BoundedCache<QUrl, Entry> m_entries{countLimit, 0};
};

} // namespace sw
