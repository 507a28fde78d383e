#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace sw {

// What tells one long text from another without reading it: its length in UTF-16 units and
// ItemText's two digests (of the whole and of its head) under the store's key.
struct LongTextKey
{
    qint64 units = 0;
    quint64 digest = 0;
    quint64 head = 0;
    bool isNull() const { return units == 0; }
    friend bool operator==(const LongTextKey &, const LongTextKey &) = default;
};
size_t qHash(const LongTextKey &key, size_t seed = 0);

// One spelling of a long text: its bytes as between a JSON string's quotes, told by their length
// and a keyed digest of them (ItemText::spellingOf).
struct TextSpelling
{
    qint64 bytes = 0;
    quint64 digest = 0;
    bool isNull() const { return bytes == 0; }
    friend bool operator==(const TextSpelling &, const TextSpelling &) = default;
};
size_t qHash(const TextSpelling &spelling, size_t seed = 0);

// Where long history texts live once they left memory: each text's bytes (as between a JSON
// string's quotes) are a record of their own, written once and read back from here.
//
// The history's store (openStore) is the file "long-texts.store" in the storage folder, 0600,
// with an index beside it ("long-texts.index", replaced whole, never edited in place). The
// store's first block carries a random id (the index names it) and the digest key ItemText uses
// in this process; a store keyed otherwise or an index that does not check out is started anew.
// One process holds the store (flock); another instance on the same folder gets a file for its
// run, as create() gives: unnamed, gone with the last text that reads from it.
//
// A record's state, moved only by commit() (and by a read that finds it changed):
//  - named: the index lists it with its key, spelling and the item that holds it (noteItem),
//    as the history last saved (or loaded) has it. Only named records survive a restart: the
//    rest of the file is given back at the next start (scrubGaps);
//  - in use: an item of this run holds it (counted uses); not named while it is not in the
//    history last saved (a deletion still in its undo window);
//  - changed: its bytes did not give its text back; no longer found by its key nor named;
//  - let go: used by nothing at a commit: dropped, its blocks punched out, or overwritten with
//    zeros where holes cannot be punched (FUSE, NFS), so a deleted text leaves the disk.
// whenUnused() tells when a record is let go, so its commit need not wait for the next save.
// Records start on a block boundary. The apparent size beyond the records in use is waste;
// once it passes both those bytes and CompactWaste, compactIfWasteful() moves every record into
// a fresh file by moveRecords(), the one step by which records change place.
//
// Safe from any thread.
class LongTextFile
{
public:
    // The waste below which no compaction runs, whatever the bytes in use.
    static constexpr qint64 CompactWaste = qint64(4) << 20;
    // The store's and its index's names in the storage folder.
    static const QString StoreName;
    static const QString IndexName;

    // A new, empty, unnamed file in folder for this run; null when the folder cannot hold one
    // (then long texts stay whole in memory).
    static std::shared_ptr<LongTextFile> create(const QString &folder);
    // The folder's store, one per folder in this process; a file for this run when the store
    // cannot be had (taken by another instance, a folder that refuses it); null as create().
    static std::shared_ptr<LongTextFile> openStore(const QString &folder);

    LongTextFile(int fd, QString folder);
    ~LongTextFile();
    LongTextFile(const LongTextFile &) = delete;
    LongTextFile &operator=(const LongTextFile &) = delete;

    // Whether records outlive the process (the store).
    bool isStore() const { return m_store; }

    // The record holding the text of that key, now used once more; -1 when none does.
    qint64 find(const LongTextKey &key);
    // The record of the text a history file spells so (see noteSpelling()), now used once more,
    // with its key and its head's length in units; -1 when no text is known by it.
    qint64 findSpelling(const TextSpelling &spelling, LongTextKey *key, qint64 *headUnits);
    // The record's text is spelt so in the history (exactly as JsonWriter writes it), and its
    // head is headUnits long: the next load finds it by those bytes without decoding them. One
    // spelling per record, kept in the index; a spelling given to another record moves here.
    void noteSpelling(qint64 record, const TextSpelling &spelling, qint64 headUnits);
    // Whether any text is known by its spelling.
    bool knowsSpellings() const;
    // Texts found by their spelling since the start (tests: a later start decodes none).
    static quint64 spellingsFound();
    // Appends bytes as a new record (of that key, when given) used once, and answers its number;
    // -1 when they could not all be written (a full disk): the caller then keeps the text.
    qint64 append(QByteArrayView bytes, const LongTextKey &key = {});
    // The record's length in bytes (0 when there is no such record).
    qint64 recordBytes(qint64 record) const;
    // The whole record, or its first `limit` bytes when limit is not negative; or false.
    bool read(qint64 record, QByteArray *out, qint64 limit = -1) const;
    // One use of the record ends. A record no one uses gives back its disk space (in the store,
    // at the next commit), unless the process is ending.
    void release(qint64 record);
    // A record whose bytes did not give its text back (changed under us): it is no longer
    // found by its key, so the text is written anew the next time it is kept.
    void forget(qint64 record);
    // The records the history just saved holds are those noteItem() is called for from now on
    // until the next commit(); the others are no longer named (their items deleted).
    void beginHistory();
    // The record holds the text of an item of the history being saved (see beginHistory()),
    // whose element with an empty text is element(): kept in the index, so that the text comes
    // back as its item when history.json cannot be read. element() is asked for only when the
    // record has none yet or changed says the item changed.
    void noteItem(qint64 record, const std::function<QByteArray()> &element, bool changed);
    // The records the index names that no item uses, with the element of the item that last
    // held each (empty when none is known): the texts a history that could not be read held.
    struct Unused
    {
        qint64 record = -1;
        QByteArray element;
    };
    QList<Unused> unusedRecords() const;
    // The record's key, spelling and head length (known with the spelling); false when none.
    bool recordKey(qint64 record, LongTextKey *key, TextSpelling *spelling,
                   qint64 *headUnits) const;
    // Uses the record once more (a text rebuilt from it); false when there is none.
    bool useRecord(qint64 record);
    // Called (on any thread) once after a record is let go, until the next commit.
    void whenUnused(std::function<void()> notify);
    // Gives back what lies between the named records (a run that ended between its index and
    // its punches, records of texts it never named): run on a worker after the start.
    void scrubGaps();

    // The process is ending (its history saved): from now on records let go keep their blocks.
    // A punch per text, as each item goes at the exit, cost a quit of a large history about a
    // third of a second; the store keeps them for the next start anyway.
    static void setProcessEnding(bool ending);

    // The store: writes the index when records came or went since the last one, then gives
    // back the blocks of the records no one uses. Answers false when the index could not be
    // written (tried again at the next commit). Does nothing for a file of one run.
    bool commit();

    // Moves the records in use into a fresh file when the waste calls for it; answers whether it
    // did. Copies every text in use (the kernel does, within the file system): run it on a
    // worker. Appends wait meanwhile; reads and releases do not.
    bool compactIfWasteful();

    // Bytes the file takes on disk now (tests, benchmarks).
    qint64 diskBytes() const;
    // Bytes the records in use take, whole blocks (tests, benchmarks).
    qint64 liveBytes() const;
    // The file's apparent size (tests).
    qint64 apparentBytes() const;
    // Records known now, used or not (tests).
    qsizetype recordCount() const;
    // Reads made from any such file since the start (tests: what must never read, doesn't).
    static quint64 readCount();
    // Records let go whose blocks any such file gave back since the start (tests).
    static quint64 givenBackCount();
    // Bytes any such file (and the store's index) had written since the start (tests,
    // benchmarks).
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
        LongTextKey key;
        qint32 uses = 0;
        qint64 headUnits = 0; // known with the spelling
        TextSpelling spelling;
        QByteArray element;  // the item that holds it, its text left out
        quint64 savedIn = 0; // the history (beginHistory()) that last noted it
        bool named = false;  // in the index on disk
    };
    // One open file; readers hold it while they read, so a move never closes it under them.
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

    static std::shared_ptr<LongTextFile> openStoreFile(const QString &folder);
    // Reads the store's header and index; starts the store anew when they do not check out.
    void openIndex();
    // Empties the store and writes a fresh header; false when even that fails.
    bool startAnew(const QString &why);
    bool writeIndex();
    // A child forked without exec shares the file: it neither appends nor punches holes.
    bool ours() const;
    qint64 aligned(qint64 bytes) const { return (bytes + m_block - 1) / m_block * m_block; }
    // Gives back a record's blocks of file: punched, else overwritten with zeros. Holds m_lock.
    void giveBack(int fd, const Record &record);
    static void giveBackRange(int fd, qint64 offset, qint64 length);
    // Whether the record belongs in the index now. Holds m_lock.
    bool belongsInIndex(qint64 number, const Record &record) const;
    // The apparent bytes beyond the header and the records. Holds m_lock.
    qint64 waste() const;
    // Drops a record no one uses, giving its blocks back. Holds m_lock.
    void drop(QHash<qint64, Record>::iterator record);
    // The record, now used once more; null when there is none. Holds m_lock.
    Record *use(qint64 number);
    // The record is no longer found by its spelling. Holds m_lock.
    void dropSpelling(Record &record, qint64 number);
    bool wasteful() const;
    // Copies every record into `to` from `end` on and, when all went and beforeSwitch (when
    // given) agrees, puts them there: the one way a record changes place. Holds m_appendLock.
    bool moveRecords(std::shared_ptr<const Descriptor> to, qint64 end,
                     const std::function<bool()> &beforeSwitch);

    const QString m_folder;
    const qint64 m_owner;
    bool m_store = false;
    qint64 m_block = 4096;
    quint64 m_storeId = 0;

    QMutex m_appendLock; // serialises appends, commits and moves

    mutable QMutex m_lock; // guards what follows
    std::shared_ptr<const Descriptor> m_file;
    QHash<qint64, Record> m_records;
    QHash<LongTextKey, qint64> m_byKey;
    QHash<TextSpelling, qint64> m_bySpelling; // records in m_byKey only
    qint64 m_nextRecord = 0;
    qint64 m_end = 0;      // where the next record may start (block-aligned)
    qint64 m_live = 0;     // blocks of the records in the file
    quint64 m_history = 0; // the history being saved (beginHistory()); 0: none yet
    std::function<void()> m_whenUnused;
    bool m_unusedTold = false; // m_whenUnused called since the last commit
    qint64 m_retryAt = 0;      // after a failed compaction: the waste that tries again
    bool m_indexStale = false; // records came or went since the index was written
};

} // namespace sw
