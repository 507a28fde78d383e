#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>

namespace sw {

// The private copy of the long history texts that left memory: an unlinked file in the storage
// folder, which no other program can open, rewrite, truncate, rename or delete. Each text's
// bytes (as between a JSON string's quotes) are appended once, when the text leaves memory, and
// read back from there; when the last copy of a text is let go its bytes are punched out, so
// the disk holds the long texts in use and nothing else. Closed, and so gone, with the last
// text that reads from it. Safe from any thread.
class LongTextFile
{
public:
    // Opens a new, empty, unlinked file in folder; null when the folder cannot hold one (then
    // long texts stay whole in memory).
    static std::shared_ptr<LongTextFile> create(const QString &folder);

    explicit LongTextFile(int fd);
    ~LongTextFile();
    LongTextFile(const LongTextFile &) = delete;
    LongTextFile &operator=(const LongTextFile &) = delete;

    // Appends bytes and answers where they lie, or -1 when they could not all be written
    // (a full disk): the caller then keeps the text in memory.
    qint64 append(QByteArrayView bytes);
    // Exactly length bytes from offset, or false.
    bool read(qint64 offset, qint64 length, QByteArray *out) const;
    // Nothing reads these bytes any more: their disk space is given back.
    void release(qint64 offset, qint64 length);

    // Bytes the file takes on disk now (benchmarks).
    qint64 diskBytes() const;
    // Reads made from any such file since the start (tests: what must never read, doesn't).
    static quint64 readCount();

private:
    // A child forked without exec shares the file: it neither appends nor punches holes.
    bool ours() const;

    int m_fd;
    const qint64 m_owner;
    std::atomic<qint64> m_end{0};
};

} // namespace sw
