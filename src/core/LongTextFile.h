#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace sw {

class HistoryFile;
class ReadLease;

// The private copy of the long history texts that left memory: an unlinked file in the storage
// folder, which no other program can open, rewrite, truncate, rename or delete. Each text's
// bytes (as between a JSON string's quotes) are appended once, when the text leaves memory, as
// a record of their own, and read back from there.
//
// Records start on a block boundary (the file system's block size), so a record let go frees
// whole blocks: its bytes are punched out and the disk holds the long texts in use. Where holes
// cannot be punched (FUSE, NFS) or a punch fails, the freed bytes are counted as waste; once the
// waste passes both the bytes in use and CompactWaste, compactIfWasteful() moves the texts in
// use into a fresh unlinked file and the old one goes (readers still reading it keep it until
// they are done). Records keep their numbers across that move.
//
// A history file this process wrote and nobody changed need not be copied at all: while a read
// lease on it (platform/ReadLease) stands, its records are borrowed, pointing at the text's
// bytes in history.json as read. The kernel tells us before any process opens that file for
// writing or truncates it, and holds that process back while every borrowed record is copied in
// here (or, on a full disk, into memory); only then does the writer go on. Replacing the file
// (a rename over it) changes nothing we hold open. Where no lease can be had (network and
// user-space file systems, the file open for writing), records are copied as they come.
//
// Closed, and so gone, with the last text that reads from it. Safe from any thread.
class LongTextFile
{
public:
    // The waste below which no compaction runs, whatever the bytes in use.
    static constexpr qint64 CompactWaste = qint64(4) << 20;

    // Opens a new, empty, unlinked file in folder; null when the folder cannot hold one (then
    // long texts stay whole in memory).
    static std::shared_ptr<LongTextFile> create(const QString &folder);

    LongTextFile(int fd, QString folder);
    ~LongTextFile();
    LongTextFile(const LongTextFile &) = delete;
    LongTextFile &operator=(const LongTextFile &) = delete;

    // Appends bytes as a new record and answers its number, or -1 when they could not all be
    // written (a full disk): the caller then keeps the text in memory.
    qint64 append(QByteArrayView bytes);
    // Lets records be borrowed from file (history.json, just opened read-only and not read yet):
    // takes a read lease on it. False where none can be had: then borrow() answers -1.
    bool borrowFrom(std::shared_ptr<const HistoryFile> file);
    // A record that is the bytes at [offset, offset + length) of `from`, as read while the lease
    // stood; -1 when `from` is not the file borrowed from, or nothing can be borrowed (any more):
    // append them instead.
    qint64 borrow(const HistoryFile *from, qint64 offset, qint64 length);
    // The whole record, or its first `limit` bytes when limit is not negative; or false.
    bool read(qint64 record, QByteArray *out, qint64 limit = -1) const;
    // Nothing reads the record any more: its disk space is given back, unless the process is
    // ending.
    void release(qint64 record);
    // The process is ending (its history saved): from now on records let go keep their blocks
    // until the file closes, when the kernel frees them all at once. A punch per text, as each
    // item goes at the exit, cost a quit of a large history about a third of a second.
    static void setProcessEnding(bool ending);

    // Moves the records in use into a fresh file when the waste calls for it; answers whether it
    // did. Copies every text in use (the kernel does, within the file system): run it on a
    // worker. Appends wait meanwhile; reads and releases do not.
    bool compactIfWasteful();

    // Bytes the file takes on disk now (tests, benchmarks).
    qint64 diskBytes() const;
    // Records borrowed from history.json now (tests, benchmarks).
    qsizetype borrowedCount() const;
    // Bytes the records in use take, whole blocks (tests, benchmarks).
    qint64 liveBytes() const;
    // Reads made from any such file since the start (tests: what must never read, doesn't).
    static quint64 readCount();
    // Records let go whose blocks any such file gave back since the start (tests).
    static quint64 givenBackCount();
    // Bytes any such file had written into it since the start (tests, benchmarks).
    static quint64 writtenBytes();
    // Compactions done by any such file since the start, their total and longest time in
    // nanoseconds (benchmarks).
    static quint64 compactionCount();
    static quint64 compactionNanoseconds();
    static quint64 longestCompactionNanoseconds();

private:
    struct Record
    {
        qint64 offset = 0;
        qint64 length = 0;
        bool borrowed = false; // in m_borrowedFrom, not in m_file
        // A borrowed record the disk could not take when the lease broke: its bytes.
        std::shared_ptr<const QByteArray> held;
    };
    // One open file; readers hold it while they read, so a compaction never closes it under
    // them.
    struct Descriptor
    {
        explicit Descriptor(int fd)
            : fd(fd)
        {
        }
        ~Descriptor();
        Descriptor(const Descriptor &) = delete;
        Descriptor &operator=(const Descriptor &) = delete;
        const int fd;
    };

    // A child forked without exec shares the file: it neither appends nor punches holes.
    bool ours() const;
    qint64 aligned(qint64 bytes) const { return (bytes + m_block - 1) / m_block * m_block; }
    // Gives back a record's blocks of file, or counts them as waste. Holds m_lock.
    void giveBack(int fd, const Record &record);
    bool wasteful() const;
    // Another process is about to write into the file borrowed from (the lease thread): every
    // borrowed record moves in here, or into memory, and nothing more is borrowed.
    void leaseBroken();
    // Moves the borrowed records in. Holds m_appendLock.
    void moveBorrowedIn();
    // Whether the file borrowed from is no longer history.json and mostly freed. Holds m_lock.
    bool borrowingWasteful() const;

    const QString m_folder;
    const qint64 m_owner;
    qint64 m_block = 4096;

    QMutex m_appendLock; // serialises appends and compactions

    mutable QMutex m_lock; // guards what follows
    std::shared_ptr<const Descriptor> m_file;
    QHash<qint64, Record> m_records;
    qint64 m_nextRecord = 0;
    qint64 m_end = 0;     // where the next record may start (block-aligned)
    qint64 m_live = 0;    // blocks of the records in use
    qint64 m_wasted = 0;  // blocks freed but still on disk
    qint64 m_retryAt = 0; // after a failed compaction: the waste that tries again
    std::shared_ptr<const HistoryFile> m_borrowedFrom;
    bool m_borrowing = false; // new records may be borrowed
    qsizetype m_borrowed = 0; // records in m_borrowedFrom
    qint64 m_borrowedBytes = 0;
    std::unique_ptr<ReadLease> m_lease;
};

} // namespace sw
