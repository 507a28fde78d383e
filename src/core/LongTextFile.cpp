/*
 * Keeps long texts as block-aligned records in one file and hands out record numbers with counted
 * uses. append() writes at the end, find() and findSpelling() share a record already there, and
 * release() lets a use go; in a named store the bytes go only in commit(), once a new index no
 * longer names them. m_appendLock keeps append, commit, scrubbing and compaction apart and is
 * taken before m_lock, which guards the tables and is not held while texts are read, appended or
 * copied. Compaction moves the records to a fresh file and switches the shared descriptor, so a
 * running read keeps the old one.
 */
#include "core/LongTextFile.h"

#include "core/ItemText.h"
#include "core/Log.h"
#include "core/PrivateTempFile.h"
#include "core/StorageFaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

const QString LongTextFile::StoreName = QStringLiteral("long-texts.store");
const QString LongTextFile::IndexName = QStringLiteral("long-texts.index");

size_t qHash(const LongTextKey &key, size_t seed)
{
    return qHashMulti(seed, key.units, key.digest, key.head);
}

size_t qHash(const TextSpelling &spelling, size_t seed)
{
    return qHashMulti(seed, spelling.bytes, spelling.digest);
}

namespace {

// Totals over the stores of this process, handed out by the static counters at the end; no
// decision about a record rests on them.
std::atomic<quint64> reads{0};
std::atomic<quint64> compactions{0};
std::atomic<quint64> compactionTime{0};
std::atomic<quint64> longestCompaction{0};
// While set, release() leaves the use counts as they are.
std::atomic<bool> processEnding{false};
std::atomic<quint64> givenBack{0};
std::atomic<quint64> written{0};
std::atomic<quint64> spellingHits{0};

// The store's first bytes: a tag, its id, the digest key and that key's check (ItemText).
constexpr char StoreTag[8] = {'S', 'W', 'L', 'T', 'S', 'T', 'O', '1'};
// The index's first versions knew no spellings, then no items; they are still read, and
// written as the third.
constexpr char IndexTagWithoutSpellings[8] = {'S', 'W', 'L', 'T', 'I', 'D', 'X', '1'};
constexpr char IndexTagWithoutItems[8] = {'S', 'W', 'L', 'T', 'I', 'D', 'X', '2'};
constexpr char IndexTag[8] = {'S', 'W', 'L', 'T', 'I', 'D', 'X', '3'};
// An item's element with its text left out is a few hundred bytes; more is not ours.
constexpr qint64 MaxElementBytes = qint64(1) << 20;
// Copied to and from the file as raw bytes, 8 + 3 * 8 = 32, in the machine's own byte order. An id
// of 0 stands for no store.
struct StoreHeader
{
    char tag[8];
    quint64 id;
    quint64 key;
    quint64 check;
};
// One record in the index (the first version ends after length); in the third the length of
// the item's element and its bytes follow.
struct IndexEntry
{
    // Eight fields of 8 bytes, 64 in all, copied as raw bytes. The first five are the whole entry
    // of the first version, so their order and size must stay.
    qint64 units;
    quint64 digest;
    quint64 head;
    qint64 offset;
    qint64 length;
    qint64 headUnits;
    qint64 spellingBytes; // 0: no spelling known
    quint64 spellingDigest;
};
constexpr qsizetype EntryBytesWithoutSpellings = 5 * 8;
// storeId ties the index to one store file, and end is where appending goes on; bytes past it are
// cut off when the store is opened.
struct IndexHeader
{
    char tag[8];
    quint64 storeId;
    qint64 end;
    qint64 count;
};
constexpr qsizetype IndexDigestBytes = 32; // SHA-256 over what comes before it

// Writes the whole range at a fixed position, leaving the descriptor's own offset alone. After a
// short write it goes on with the rest: when 4 of 10 bytes are taken, the next call writes 6 bytes
// at at + 4. On false, part of the range may have been written.
bool writeAll(int fd, const char *data, qint64 size, qint64 at)
{
    // Lets a full disk be played through: the write fails with the error a real one would give.
    if (StorageFaults::longTextsFull) {
        errno = ENOSPC;
        return false;
    }
    written.fetch_add(quint64(size), std::memory_order_relaxed);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A file that ends before size bytes counts as a failure, since pread() then returns 0; true means
// the whole buffer was filled.
bool readAll(int fd, char *data, qint64 size, qint64 at)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size_t(size - got), at + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Copies length bytes between two files, by the kernel where it can.
bool copyRange(int from, qint64 fromAt, int to, qint64 toAt, qint64 length, QByteArray &buffer)
{
    if (StorageFaults::longTextsFull) {
        errno = ENOSPC;
        return false;
    }
    while (length > 0) {
        // The kernel moves the offsets it is given, so it gets copies; fromAt and toAt advance
        // below by what was really copied.
        loff_t in = fromAt;
        loff_t out = toAt;
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                errno != EOPNOTSUPP)
                return false;
            // No kernel copy here (or a short source): read and write instead.
            buffer.resize(length);
            // fromAt, toAt and length already take account of earlier kernel copies, so only the
            // rest goes through the buffer.
            return readAll(from, buffer.data(), length, fromAt) &&
                   writeAll(to, buffer.constData(), length, toAt);
        }
        written.fetch_add(quint64(n), std::memory_order_relaxed);
        fromAt += n;
        toAt += n;
        length -= n;
    }
    return true;
}

int openUnnamed(const QString &folder)
{
    PrivateTempFile file =
        PrivateTempFile::create(folder, PrivateTempFile::LongTextsPrefix, nullptr);
    return file.takeUnnamed();
}

// The lowest bit is set so that an id is never 0, which means no store.
quint64 randomId()
{
    return QRandomGenerator::system()->generate64() | 1;
}

// The stores open in this process, by folder: two history stores on one folder share one.
QMutex registryLock;
// Callers hold registryLock. The weak pointers let a store close when its last user lets go, and
// the table itself is never deleted, so it can still be used while static objects are destroyed.
QHash<QString, std::weak_ptr<LongTextFile>> &registry()
{
    static auto *stores = new QHash<QString, std::weak_ptr<LongTextFile>>;
    return *stores;
}

} // namespace

LongTextFile::Descriptor::~Descriptor()
{
    ::close(fd);
}

// A file without header or index, whose records start at offset 0. m_store is not set here, so
// release() frees an unused record at once and commit() has nothing to do.
std::shared_ptr<LongTextFile> LongTextFile::create(const QString &folder)
{
    const int fd = openUnnamed(folder);
    if (fd < 0)
        return nullptr;
    return std::make_shared<LongTextFile>(fd, folder);
}

// Gives the store already open on this folder, else opens the named one, else falls back to a file
// without an index; null only when that fails too. The lock is held throughout: a second opening
// of the same file in this process would be refused by flock() and end in the fallback. A store
// inherited through fork() is not handed out, as ours() tells.
std::shared_ptr<LongTextFile> LongTextFile::openStore(const QString &folder)
{
    const QString key = QDir(folder).absolutePath();
    QMutexLocker lock(&registryLock);
    if (std::shared_ptr<LongTextFile> open = registry().value(key).lock(); open && open->ours())
        return open;
    std::shared_ptr<LongTextFile> store = openStoreFile(folder);
    if (!store)
        store = create(folder);
    if (store)
        registry().insert(key, store);
    return store;
}

std::shared_ptr<LongTextFile> LongTextFile::openStoreFile(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + StoreName);
    // O_NOFOLLOW refuses a symbolic link under the store's name, and O_NONBLOCK keeps the opening
    // from waiting on a special file, which the check for a plain file then turns away.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Ours and a plain file; held by no other instance (which keeps it for as long as it runs).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The rights passed to open() count only for a file it creates, so one found with other rights
    // is set to owner read and write here.
    if ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    // From here the store owns fd, so giving the store up on the null return below also closes the
    // file.
    auto store = std::make_shared<LongTextFile>(fd, folder);
    store->m_store = true;
    store->openIndex();
    if (store->m_storeId == 0)
        return nullptr; // not even a fresh header could be written
    return store;
}

// Takes over fd and closes it with the last user of the descriptor. A block size outside 512 bytes
// to 1 MiB is not taken, and m_block then keeps its initial value; record offsets are multiples of
// it.
LongTextFile::LongTextFile(int fd, QString folder)
    : m_folder(std::move(folder))
    , m_owner(::getpid())
    , m_file(std::make_shared<const Descriptor>(fd))
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_blksize >= 512 && st.st_blksize <= (1 << 20))
        m_block = st.st_blksize;
    m_end = 0;
}

LongTextFile::~LongTextFile() = default;

// False in a child made by fork(), which has the same file open but only a copy of the tables.
// Writing, freeing or compacting there would change the file under the parent, so those methods
// return early.
bool LongTextFile::ours() const
{
    return ::getpid() == m_owner;
}

// Checks the store's header, then the index as a whole, then each entry while filling the tables.
// A mismatch ends in startAnew(), which empties the file, since a record that gives a wrong text
// would be worse than one that must be stored again. Runs before the store is shared, so it takes
// no lock.
void LongTextFile::openIndex()
{
    const int fd = m_file->fd;
    StoreHeader header{};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    if (st.st_size == 0) {
        startAnew({});
        return;
    }
    if (!readAll(fd, reinterpret_cast<char *>(&header), sizeof header, 0) ||
        std::memcmp(header.tag, StoreTag, sizeof StoreTag) != 0 || header.id == 0) {
        startAnew(QStringLiteral("its first bytes are not ours"));
        return;
    }
    // Keyed by a hash this build computes otherwise, or by a key this process cannot take up
    // (it digested texts before): no key of it can be found.
    if (header.check != ItemText::digestCheck(header.key) || !ItemText::useDigestKey(header.key)) {
        startAnew(QStringLiteral("its texts were told apart by another key"));
        return;
    }
    m_storeId = header.id;

    QFile index(m_folder + QLatin1Char('/') + IndexName);
    if (!index.open(QIODevice::ReadOnly)) {
        // Never indexed (a first run ended before its first save): what is there is unknown.
        if (st.st_size > m_block)
            startAnew({});
        else
            m_end = m_block;
        return;
    }
    // An index above 64 MiB is not read; its empty bytes then fail the length check below.
    const QByteArray bytes = index.size() <= (qint64(64) << 20) ? index.readAll() : QByteArray();
    IndexHeader head{};
    const auto fail = [&](const QString &why) { startAnew(why); };
    // This also keeps body from going negative, on which the slices below rely.
    if (bytes.size() < qsizetype(sizeof head) + IndexDigestBytes)
        return fail(QStringLiteral("its index is cut short"));
    std::memcpy(&head, bytes.constData(), sizeof head);
    const qsizetype body = bytes.size() - IndexDigestBytes;
    const bool items = std::memcmp(head.tag, IndexTag, sizeof IndexTag) == 0;
    // The second and third versions both have entries of 64 bytes, the first has 40; only the
    // third adds an element after each entry.
    const bool spellings =
        items || std::memcmp(head.tag, IndexTagWithoutItems, sizeof IndexTag) == 0;
    const qsizetype entryBytes =
        spellings ? qsizetype(sizeof(IndexEntry)) : EntryBytesWithoutSpellings;
    // count is first held to what the bytes could contain, so the product after it cannot
    // overflow. Only the older versions have a fixed size to compare: 10 entries of the first give
    // 32 + 10 * 40 = 432 bytes before the digest. For the third, the loop below checks the
    // lengths.
    if ((!spellings && std::memcmp(head.tag, IndexTagWithoutSpellings, sizeof IndexTag) != 0) ||
        head.count < 0 || head.count > qint64(bytes.size() / entryBytes) ||
        (!items && qsizetype(sizeof head) + head.count * entryBytes != body) ||
        QCryptographicHash::hash(bytes.first(body), QCryptographicHash::Sha256) !=
            bytes.sliced(body))
        return fail(QStringLiteral("its index is damaged"));
    // A store started anew or compacted has a new id, so an index left from before is turned away
    // here instead of pointing at wrong offsets.
    if (head.storeId != m_storeId)
        return fail(QStringLiteral("its index is another store's"));
    // The last record may stop inside its last block, so the file size is rounded up before it is
    // compared. With blocks of 4096 and one record of 5000 bytes, end is 4096 + 8192 = 12288 while
    // the file has 9096 bytes.
    if (head.end < m_block || head.end % m_block != 0 || head.end > aligned(st.st_size))
        return fail(QStringLiteral("it is shorter than its index says"));
    m_records.reserve(head.count);
    m_byKey.reserve(head.count);
    qsizetype at = sizeof head;
    const auto damaged = [&] {
        m_records.clear();
        m_byKey.clear();
        m_bySpelling.clear();
        m_live = 0;
        fail(QStringLiteral("its index is damaged"));
    };
    for (qint64 i = 0; i < head.count; ++i) {
        // Zeroed first: an entry of the first version fills only 40 bytes, and the rest then reads
        // as no spelling and a head length of 0.
        IndexEntry entry{};
        if (at + entryBytes > body)
            return damaged();
        std::memcpy(&entry, bytes.constData() + at, size_t(entryBytes));
        at += entryBytes;
        QByteArray element;
        if (items) {
            qint64 elementBytes = 0;
            if (at + qsizetype(sizeof elementBytes) > body)
                return damaged();
            std::memcpy(&elementBytes, bytes.constData() + at, sizeof elementBytes);
            at += sizeof elementBytes;
            if (elementBytes < 0 || elementBytes > MaxElementBytes || at + elementBytes > body)
                return damaged();
            element = bytes.sliced(at, elementBytes);
            at += elementBytes;
        }
        const LongTextKey key{entry.units, entry.digest, entry.head};
        const TextSpelling spelling{entry.spellingBytes, entry.spellingDigest};
        // A spelling has a byte at least per unit, and a head no longer than the whole (the
        // whole when the text has fewer characters than a head).
        const bool spellingFits = spelling.isNull()
                                      ? entry.headUnits == 0
                                      : spelling.bytes >= key.units && entry.headUnits > 0 &&
                                            entry.headUnits <= key.units &&
                                            !m_bySpelling.contains(spelling);
        // A record starts on a block past the header's and ends no later than end. A key may stand
        // only once, because m_byKey leads to a single record.
        if (key.isNull() || entry.offset < m_block || entry.offset % m_block != 0 ||
            entry.length < 0 || entry.offset + entry.length > head.end || m_byKey.contains(key) ||
            entry.spellingBytes < 0 || !spellingFits)
            return damaged();
        // Record numbers belong to this run and are not in the index. They are given in index
        // order, and writeIndex() sorts by them, so the order carries over to the next index.
        const qint64 number = m_nextRecord++;
        Record record;
        record.offset = entry.offset;
        record.length = entry.length;
        record.key = key;
        record.headUnits = entry.headUnits;
        record.spelling = spelling;
        record.element = std::move(element);
        // No use is counted for a loaded record: one that nobody takes up through find(),
        // findSpelling() or useRecord() goes at a later commit().
        record.named = true;
        m_records.insert(number, std::move(record));
        m_byKey.insert(key, number);
        if (!spelling.isNull())
            m_bySpelling.insert(spelling, number);
        m_live += aligned(entry.length);
    }
    // Bytes left over after the last entry mean that count and contents disagree.
    if (at != body)
        return damaged();
    // An index of an earlier version is written anew as this one.
    m_indexStale = !items;
    m_end = head.end;
    // What was written after the index (a run that ended before its next save) is unknown.
    if (st.st_size > m_end && ours())
        ::ftruncate(fd, m_end);
}

// Empties the store and gives it a new id. m_storeId stays 0 until the new header is written,
// which is how openStoreFile() notices a failure. An empty reason, used for a new or never indexed
// file, logs nothing.
bool LongTextFile::startAnew(const QString &why)
{
    const int fd = m_file->fd;
    m_records.clear();
    m_byKey.clear();
    m_bySpelling.clear();
    m_live = 0;
    m_end = m_block;
    m_storeId = 0;
    if (!why.isEmpty())
        logLine(QStringLiteral("[HistoryStore] The store of long texts was started anew (%1); "
                               "the texts are taken from the history again")
                    .arg(why));
    StoreHeader header{};
    std::memcpy(header.tag, StoreTag, sizeof StoreTag);
    header.id = randomId();
    // The key this process digests with goes into the header, so that a later run can take it up
    // in openIndex() and find the texts by the same digests.
    header.key = ItemText::digestKey();
    header.check = ItemText::digestCheck(header.key);
    if (::ftruncate(fd, 0) != 0 ||
        !writeAll(fd, reinterpret_cast<const char *>(&header), sizeof header, 0))
        return false;
    // An index of another store's records would point into this one.
    QFile::remove(m_folder + QLatin1Char('/') + IndexName);
    m_storeId = header.id;
    m_indexStale = true;
    return true;
}

// The caller holds m_lock, and the pointer is good only until the table changes. Each use counted
// here must be given back by one release().
LongTextFile::Record *LongTextFile::use(qint64 number)
{
    const auto record = m_records.find(number);
    if (record == m_records.end())
        return nullptr;
    ++record->uses;
    return &*record;
}

// Returns the record with a use counted for the caller, or -1. Looking up and counting happen
// under one lock, so the record cannot be dropped in between.
qint64 LongTextFile::find(const LongTextKey &key)
{
    if (key.isNull())
        return -1;
    QMutexLocker lock(&m_lock);
    const auto found = m_byKey.constFind(key);
    return found != m_byKey.constEnd() && use(found.value()) ? found.value() : -1;
}

// Like find(), but by the text's spelling, so the key comes out instead of going in. key and
// headUnits are written only on a hit.
qint64 LongTextFile::findSpelling(const TextSpelling &spelling, LongTextKey *key, qint64 *headUnits)
{
    if (spelling.isNull())
        return -1;
    QMutexLocker lock(&m_lock);
    const auto found = m_bySpelling.constFind(spelling);
    const Record *record = found != m_bySpelling.constEnd() ? use(found.value()) : nullptr;
    if (!record)
        return -1;
    *key = record->key;
    *headUnits = record->headUnits;
    ++spellingHits;
    return found.value();
}

// Remembers the spelling under which a record's text was met, so that findSpelling() can find it.
// A record holds one spelling and a spelling leads to one record, so both sides are untied before
// the new pair goes in.
void LongTextFile::noteSpelling(qint64 record, const TextSpelling &spelling, qint64 headUnits)
{
    if (spelling.isNull() || headUnits <= 0)
        return;
    QMutexLocker lock(&m_lock);
    const auto found = m_records.find(record);
    // Only a record its key finds: a record given up as changed gives no text by any spelling.
    if (found == m_records.end() || found->key.isNull() || m_byKey.value(found->key, -1) != record)
        return;
    if (found->spelling == spelling && found->headUnits == headUnits)
        return;
    // When another record has this spelling, it loses it; the insert below then replaces the table
    // entry.
    const auto other = m_bySpelling.constFind(spelling);
    if (other != m_bySpelling.constEnd() && other.value() != record) {
        const auto earlier = m_records.find(other.value());
        if (earlier != m_records.end())
            earlier->spelling = {};
    }
    dropSpelling(*found, record);
    found->spelling = spelling;
    found->headUnits = headUnits;
    m_bySpelling.insert(spelling, record);
    // Only a named store has an index to bring up to date.
    m_indexStale = m_store;
}

// The caller holds m_lock. The table entry goes only if it still leads to this record, because the
// spelling may have passed to another one.
void LongTextFile::dropSpelling(Record &record, qint64 number)
{
    if (record.spelling.isNull())
        return;
    const auto bySpelling = m_bySpelling.constFind(record.spelling);
    if (bySpelling != m_bySpelling.constEnd() && bySpelling.value() == number)
        m_bySpelling.erase(bySpelling);
    record.spelling = {};
}

bool LongTextFile::knowsSpellings() const
{
    QMutexLocker lock(&m_lock);
    return !m_bySpelling.isEmpty();
}

quint64 LongTextFile::spellingsFound()
{
    return spellingHits;
}

// Writes the bytes past the end without m_lock, so reads and lookups go on meanwhile, and makes
// the record known only when they are all written. Returns it with one use counted, or -1. A null
// key gives a record that can be reached by its number alone.
qint64 LongTextFile::append(QByteArrayView bytes, const LongTextKey &key)
{
    if (!ours())
        return -1;
    QMutexLocker appending(&m_appendLock);
    // Only moves change the file and the end, and they wait for this lock.
    std::shared_ptr<const Descriptor> file;
    qint64 at;
    {
        QMutexLocker lock(&m_lock);
        file = m_file;
        at = m_end;
    }
    // On failure m_end has not moved, so the next append uses the same place; the hole gives back
    // the blocks a partial write took.
    if (!writeAll(file->fd, bytes.data(), bytes.size(), at)) {
        ::fallocate(file->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at,
                    aligned(bytes.size()));
        return -1;
    }
    QMutexLocker lock(&m_lock);
    const qint64 record = m_nextRecord++;
    Record added;
    added.offset = at;
    added.length = bytes.size();
    added.key = key;
    added.uses = 1;
    m_records.insert(record, std::move(added));
    if (!key.isNull()) {
        // A record of the same key that was given up as changed is found no more.
        m_byKey.insert(key, record);
        m_indexStale = m_store;
    }
    // The end moves by whole blocks even though the file may stop inside the last one. m_live
    // counts the same way, so that waste() compares like with like.
    m_end = at + aligned(bytes.size());
    m_live += aligned(bytes.size());
    return record;
}

qint64 LongTextFile::recordBytes(qint64 record) const
{
    QMutexLocker lock(&m_lock);
    return m_records.value(record).length;
}

// The caller must hold a use, because the blocks of a dropped record are given back and may read
// as zeros. A negative limit reads the whole record; otherwise at most limit bytes are read.
bool LongTextFile::read(qint64 record, QByteArray *out, qint64 limit) const
{
    reads.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const Descriptor> file;
    Record where;
    {
        // Offset and descriptor are taken under one lock, so they belong to the same file. If a
        // compaction switches files now, the shared pointer keeps the old one open until the read
        // ends.
        QMutexLocker lock(&m_lock);
        const auto found = m_records.constFind(record);
        if (found == m_records.constEnd())
            return false;
        where = *found;
        file = m_file;
    }
    if (limit >= 0 && limit < where.length)
        where.length = limit;
    out->resize(where.length);
    return readAll(file->fd, out->data(), where.length, where.offset);
}

// Set before the holders of records are torn down at the end, it keeps their releases from making
// the records look unused.
void LongTextFile::setProcessEnding(bool ending)
{
    processEnding = ending;
}

// Lets go of one use. Without a named store the last one frees the record at once; with one, the
// record stays until commit() and can be taken up again by then.
void LongTextFile::release(qint64 record)
{
    if (processEnding || !ours())
        return;
    QMutexLocker lock(&m_lock);
    const auto found = m_records.find(record);
    if (found == m_records.end() || --found->uses > 0)
        return;
    // The store's index may still name it: it goes at the next commit, after the index.
    if (!m_store) {
        drop(found);
        return;
    }
    // Told once, however many records fall unused, until commit() or whenUnused() sets the flag
    // back.
    if (m_unusedTold || !m_whenUnused)
        return;
    m_unusedTold = true;
    // Called without m_lock, so the callback may call into this store. The copy stays good if
    // whenUnused() replaces the function meanwhile.
    const std::function<void()> notify = m_whenUnused;
    lock.unlock();
    notify();
}

void LongTextFile::whenUnused(std::function<void()> notify)
{
    QMutexLocker lock(&m_lock);
    m_whenUnused = std::move(notify);
    m_unusedTold = false;
}

// Opens a new round of saving. noteItem() stamps the records it is given with this number, and
// belongsInIndex() then leaves out those the round did not name. While the number is 0, no round
// has begun and being in use is enough.
void LongTextFile::beginHistory()
{
    QMutexLocker lock(&m_lock);
    ++m_history;
}

// Marks the record as part of the current round and keeps the item's element for the index. The
// element is asked for only when the item changed or none is kept yet, which spares building it
// for each item at each save.
void LongTextFile::noteItem(qint64 record, const std::function<QByteArray()> &element, bool changed)
{
    QMutexLocker lock(&m_lock);
    const auto found = m_records.find(record);
    if (found == m_records.end() || m_history == 0)
        return;
    found->savedIn = m_history;
    if (!m_store || (!changed && !found->element.isEmpty()))
        return;
    // element() is foreign code, so it runs without the lock. The record may be gone afterwards
    // and is looked up again.
    lock.unlock();
    QByteArray bytes = element();
    // openIndex() refuses an index with a larger element, so such an item is kept with none.
    if (bytes.size() > MaxElementBytes)
        bytes.clear();
    lock.relock();
    const auto again = m_records.find(record);
    if (again == m_records.end() || again->element == bytes)
        return;
    again->element = std::move(bytes);
    m_indexStale = true;
}

// Records the last index named and nobody uses now, with their elements. Only those their key
// still leads to are listed; the order by number replaces the hash table's arbitrary one.
QList<LongTextFile::Unused> LongTextFile::unusedRecords() const
{
    QMutexLocker lock(&m_lock);
    QList<Unused> unused;
    for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it) {
        const auto record = m_records.constFind(it.value());
        if (record != m_records.cend() && record->uses <= 0 && record->named)
            unused.append({it.value(), record->element});
    }
    std::sort(unused.begin(), unused.end(),
              [](const Unused &a, const Unused &b) { return a.record < b.record; });
    return unused;
}

// Counts no use. The outputs are left as they were when the record is unknown.
bool LongTextFile::recordKey(qint64 record, LongTextKey *key, TextSpelling *spelling,
                             qint64 *headUnits) const
{
    QMutexLocker lock(&m_lock);
    const auto found = m_records.constFind(record);
    if (found == m_records.cend())
        return false;
    *key = found->key;
    *spelling = found->spelling;
    *headUnits = found->headUnits;
    return true;
}

// Takes up a record by number, such as one from unusedRecords(). False when it has been dropped
// since.
bool LongTextFile::useRecord(qint64 record)
{
    QMutexLocker lock(&m_lock);
    return use(record) != nullptr;
}

bool LongTextFile::belongsInIndex(qint64 number, const Record &record) const
{
    // Found by its key (not changed), in use, and in the history last saved when one was.
    return record.uses > 0 && !record.key.isNull() && m_byKey.value(record.key, -1) == number &&
           (m_history == 0 || record.savedIn == m_history);
}

// Gives a record up as changed: key and spelling no longer lead to it, so the same text is stored
// anew by the next append. Its number can still be read until it is dropped, and the next index
// leaves it out.
void LongTextFile::forget(qint64 record)
{
    QMutexLocker lock(&m_lock);
    const auto found = m_records.find(record);
    if (found == m_records.end() || found->key.isNull())
        return;
    dropSpelling(*found, record);
    const auto byKey = m_byKey.constFind(found->key);
    if (byKey != m_byKey.constEnd() && byKey.value() == record) {
        m_byKey.erase(byKey);
        m_indexStale = m_store;
    }
}

// The caller holds m_lock and, in a named store, has written an index without this record. Erasing
// ends the iterator, so number and place are copied out first.
void LongTextFile::drop(QHash<qint64, Record>::iterator record)
{
    dropSpelling(*record, record.key());
    const Record where = *record;
    const qint64 number = record.key();
    m_records.erase(record);
    if (!where.key.isNull()) {
        const auto byKey = m_byKey.constFind(where.key);
        if (byKey != m_byKey.constEnd() && byKey.value() == number)
            m_byKey.erase(byKey);
    }
    m_live -= aligned(where.length);
    giveBack(m_file->fd, where);
}

// The order matters: the bytes are synced, then the index that names them is written, and only
// then are the blocks of unused records given back. A run that ends between two steps thus leaves
// no index that names freed or unwritten bytes. On false nothing is dropped, and the next commit
// tries again.
bool LongTextFile::commit()
{
    if (!m_store || !ours())
        return true;
    QMutexLocker appending(&m_appendLock);
    QList<qint64> unused;
    {
        QMutexLocker lock(&m_lock);
        m_unusedTold = false;
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
            if (it->uses <= 0)
                unused.append(it.key());
            // named tells whether the last index held the record. When the next one would decide
            // otherwise, it has to be written.
            if (it->named != belongsInIndex(it.key(), *it))
                m_indexStale = true;
        }
        // With nothing to free and the index up to date, a commit costs neither a sync nor a
        // write.
        if (unused.isEmpty() && !m_indexStale)
            return true;
    }
    // The records' bytes reach the disk before an index that names them.
    if (::fdatasync(m_file->fd) != 0 && errno != EINVAL && errno != EROFS)
        return false;
    if (!writeIndex())
        return false;
    QMutexLocker lock(&m_lock);
    for (const qint64 number : std::as_const(unused)) {
        // Used again since (the same text kept anew), it stays, and the next index names it.
        const auto found = m_records.find(number);
        if (found != m_records.end() && found->uses <= 0)
            drop(found);
        else
            m_indexStale = true;
    }
    return true;
}

// Builds the whole index in memory under m_lock and writes it without. The callers hold
// m_appendLock, so end and offsets do not move before the file is in place.
bool LongTextFile::writeIndex()
{
    QByteArray bytes;
    {
        QMutexLocker lock(&m_lock);
        QList<qint64> numbers;
        numbers.reserve(m_byKey.size());
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            it->named = belongsInIndex(it.key(), *it);
            if (it->named)
                numbers.append(it.key());
        }
        std::sort(numbers.begin(), numbers.end());
        IndexHeader head{};
        std::memcpy(head.tag, IndexTag, sizeof IndexTag);
        head.storeId = m_storeId;
        head.end = m_end;
        head.count = numbers.size();
        bytes.reserve(sizeof head + numbers.size() * sizeof(IndexEntry) + IndexDigestBytes);
        bytes.append(reinterpret_cast<const char *>(&head), sizeof head);
        for (const qint64 number : std::as_const(numbers)) {
            const Record &record = m_records[number];
            // The head's length goes with a spelling (openIndex() holds them to that).
            const qint64 headUnits = record.spelling.isNull() ? 0 : record.headUnits;
            const IndexEntry entry{record.key.units,      record.key.digest,     record.key.head,
                                   record.offset,         record.length,         headUnits,
                                   record.spelling.bytes, record.spelling.digest};
            bytes.append(reinterpret_cast<const char *>(&entry), sizeof entry);
            const qint64 elementBytes = record.element.size();
            bytes.append(reinterpret_cast<const char *>(&elementBytes), sizeof elementBytes);
            bytes.append(record.element);
        }
        // Cleared together with taking the picture of the tables: a change made while the file is
        // being written sets it again and reaches the next index.
        m_indexStale = false;
    }
    // The digest covers header, entries and elements, and stands last; openIndex() splits it off
    // again by its fixed 32 bytes.
    bytes.append(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    QString error;
    PrivateTempFile file =
        PrivateTempFile::create(m_folder, PrivateTempFile::LongTextsPrefix, &error);
    const bool ok = file.fd() >= 0 && writeAll(file.fd(), bytes.constData(), bytes.size(), 0) &&
                    file.commit(m_folder + QLatin1Char('/') + IndexName, &error);
    if (!ok) {
        logLine(QStringLiteral("[HistoryStore] The index of the store of long texts could not "
                               "be written (%1); tried again at the next save")
                    .arg(error.isEmpty() ? qt_error_string(errno) : error));
        QMutexLocker lock(&m_lock);
        m_indexStale = true;
    }
    return ok;
}

void LongTextFile::giveBack(int fd, const Record &record)
{
    ++givenBack;
    // The record starts on a block and the next one starts on the next block past its end, so
    // this frees every block it took.
    giveBackRange(fd, record.offset, aligned(record.length));
}

void LongTextFile::giveBackRange(int fd, qint64 offset, qint64 length)
{
    // The fault switch sends the code down the path for file systems without holes. KEEP_SIZE
    // leaves the file's length alone, even when the range reaches its end.
    if (!StorageFaults::noHolePunching &&
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0)
        return;
    // No holes here (FUSE, NFS): the text's bytes are overwritten, the blocks stay until a
    // compaction.
    static const QByteArray zeros(qsizetype(64) << 10, '\0');
    // Goes in pieces of at most 64 KiB: 150 KiB are written as 64, 64 and 22.
    for (qint64 done = 0; done < length;) {
        const qint64 n = std::min<qint64>(zeros.size(), length - done);
        if (!writeAll(fd, zeros.constData(), n, offset + done))
            break;
        done += n;
    }
}

// Bytes before the end that belong to no record, with the header's block left out. An end of
// 40960, a header block of 4096 and 12288 live bytes give 24576. Unused records count as live
// until they are dropped.
qint64 LongTextFile::waste() const
{
    return std::max<qint64>(0, m_end - (m_store ? m_block : 0) - m_live);
}

// More waste than live bytes means a compaction copies less than it gives back. CompactWaste keeps
// small files from being moved, and m_retryAt holds off after a failed try.
bool LongTextFile::wasteful() const
{
    return waste() > std::max({m_live, CompactWaste, m_retryAt});
}

// Clears what lies between the records: texts whose index entry is gone but whose blocks were not
// given back, as when a run ends between those two steps of commit().
void LongTextFile::scrubGaps()
{
    if (!m_store || !ours())
        return;
    // With this lock held no record is added, dropped or moved, so a gap found below stays a gap.
    QMutexLocker appending(&m_appendLock);
    QList<std::pair<qint64, qint64>> taken; // every record's blocks, used or not
    std::shared_ptr<const Descriptor> file;
    qint64 end;
    {
        QMutexLocker lock(&m_lock);
        taken.reserve(m_records.size());
        for (const Record &record : std::as_const(m_records))
            taken.append({record.offset, aligned(record.length)});
        file = m_file;
        end = m_end;
    }
    std::sort(taken.begin(), taken.end());
    QByteArray buffer;
    const auto scrub = [&](qint64 from, qint64 to) {
        while (from < to) {
            // Holes need nothing; elsewhere (a file system without them) only bytes not zero.
            const off_t data = ::lseek(file->fd, from, SEEK_DATA);
            if (data < 0 || data >= to)
                return;
            // Back to the start of the block the data lies in: data at 9000 starts the pass at
            // 8192 with blocks of 4096. Since from is on a block border already, this never goes
            // behind it.
            from = data - data % m_block;
            const qint64 n = std::min<qint64>(qint64(1) << 20, to - from);
            buffer.resize(n);
            if (!readAll(file->fd, buffer.data(), n, from))
                return;
            // A piece that is all zeros is left alone, so where holes do not exist a cleared gap
            // is not written again at each pass.
            if (buffer.count('\0') != n)
                giveBackRange(file->fd, from, n);
            from += n;
        }
    };
    // Starts after the header's block, which no record covers. With records in 4096 to 8192 and
    // from 16384 on, the gap scrubbed is 8192 to 16384.
    qint64 at = m_block;
    for (const auto &[offset, length] : std::as_const(taken)) {
        if (offset > at)
            scrub(at, offset);
        at = std::max(at, offset + length);
    }
    if (end > at)
        scrub(at, end);
}

// Copies the records to another file from end on, and then switches to it. The caller holds
// m_appendLock, so none is added meanwhile; reads, lookups and releases go on during the copying.
// beforeSwitch is the last step that can fail, and on false the store goes on with the old file
// and unchanged tables.
bool LongTextFile::moveRecords(std::shared_ptr<const Descriptor> to, qint64 end,
                               const std::function<bool()> &beforeSwitch)
{
    QHash<qint64, Record> records;
    std::shared_ptr<const Descriptor> from;
    {
        QMutexLocker lock(&m_lock);
        records = m_records;
        from = m_file;
    }
    // In the old file's order, so both files are read and written front to back.
    QList<qint64> order = records.keys();
    std::sort(order.begin(), order.end(),
              [&](qint64 a, qint64 b) { return records[a].offset < records[b].offset; });
    QHash<qint64, qint64> moved; // record, its offset in `to`
    moved.reserve(records.size());
    QByteArray buffer;
    for (const qint64 number : std::as_const(order)) {
        const Record &record = records[number];
        if (!copyRange(from->fd, record.offset, to->fd, end, record.length, buffer))
            return false;
        moved.insert(number, end);
        end += aligned(record.length);
    }
    if (beforeSwitch && !beforeSwitch())
        return false;
    // Descriptor, end and offsets change under one lock, so read() never pairs an old offset with
    // the new file.
    QMutexLocker lock(&m_lock);
    m_file = std::move(to);
    m_end = end;
    m_live = 0;
    m_retryAt = 0;
    m_indexStale = m_store;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        const auto current = m_records.find(it.key());
        Record &record = records[it.key()];
        record.offset = it.value();
        // Without a named store, release() drops records at once, also during the copying, so the
        // copy of such a record is given back in the new file.
        if (current == m_records.end()) {
            giveBack(m_file->fd, record); // let go while it was being copied
            continue;
        }
        // Only the offset comes from the earlier picture; uses, key and spelling may have changed
        // since and stay as they are now.
        current->offset = record.offset;
        m_live += aligned(record.length);
    }
    return true;
}

// Moves the records into a fresh file when wasteful() says it pays. True means the store now uses
// that file; false means that there was too little waste, the move failed or this is a forked
// child.
bool LongTextFile::compactIfWasteful()
{
    if (!ours())
        return false;
    QMutexLocker appending(&m_appendLock);
    {
        QMutexLocker lock(&m_lock);
        if (!wasteful())
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Records let go meanwhile wait for the next commit: moveRecords copies every record.
    bool ok = false;
    if (m_store) {
        // A fresh store under the same name: a new id, so an index of the old one never
        // points into it; the new index follows at once.
        QString error;
        PrivateTempFile file =
            PrivateTempFile::create(m_folder, PrivateTempFile::LongTextsPrefix, &error);
        StoreHeader header{};
        std::memcpy(header.tag, StoreTag, sizeof StoreTag);
        header.id = randomId();
        header.key = ItemText::digestKey();
        header.check = ItemText::digestCheck(header.key);
        // A descriptor of its own for the store to keep and close, while file still needs its one
        // for commit().
        const int fd = file.fd() >= 0 ? ::dup(file.fd()) : -1;
        auto to = fd >= 0 ? std::make_shared<const Descriptor>(fd) : nullptr;
        if (to && writeAll(fd, reinterpret_cast<const char *>(&header), sizeof header, 0)) {
            // Named the store only once every record is in it, and used only once so named.
            ok = moveRecords(to, m_block, [&] {
                return file.commit(m_folder + QLatin1Char('/') + StoreName, &error);
            });
            // The index on disk still names the old id and offsets, so a new one follows directly.
            // If that write fails, writeIndex() marks the index stale and the next commit() tries
            // again.
            if (ok) {
                m_storeId = header.id;
                writeIndex();
            }
        }
    } else {
        const int fd = openUnnamed(m_folder);
        ok = fd >= 0 && moveRecords(std::make_shared<const Descriptor>(fd), 0, {});
    }
    if (!ok) {
        // A full disk, most likely: try again once the waste has doubled.
        QMutexLocker lock(&m_lock);
        // After a failure at 30 MiB of waste, for example, the next try comes above 60 MiB. A
        // successful move sets the bound back to 0.
        m_retryAt = 2 * waste();
        return false;
    }
    const auto took = quint64(timer.nsecsElapsed());
    compactions.fetch_add(1, std::memory_order_relaxed);
    compactionTime.fetch_add(took, std::memory_order_relaxed);
    // Raises the maximum without a lock. A failed exchange loads the current value into longest,
    // so the loop ends once another thread has stored one at least as long.
    for (quint64 longest = longestCompaction;
         took > longest && !longestCompaction.compare_exchange_weak(longest, took);) {
    }
    return true;
}

// st_blocks counts units of 512 bytes whatever the file system's block size. Holes take none, so
// this can be far below apparentBytes(), which includes them.
qint64 LongTextFile::diskBytes() const
{
    QMutexLocker lock(&m_lock);
    struct stat st;
    return ::fstat(m_file->fd, &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}

qint64 LongTextFile::apparentBytes() const
{
    QMutexLocker lock(&m_lock);
    struct stat st;
    return ::fstat(m_file->fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// Whole blocks, including unused records that still wait for a commit.
qint64 LongTextFile::liveBytes() const
{
    QMutexLocker lock(&m_lock);
    return m_live;
}

qsizetype LongTextFile::recordCount() const
{
    QMutexLocker lock(&m_lock);
    return m_records.size();
}

// Counts what writeAll() was asked to write, even if the write then failed, and what the kernel
// copied. Headers, indexes and overwriting zeros are included.
quint64 LongTextFile::writtenBytes()
{
    return written.load(std::memory_order_relaxed);
}

// Counts dropped records, not bytes; ranges cleared by scrubGaps() are not among them.
quint64 LongTextFile::givenBackCount()
{
    return givenBack;
}

quint64 LongTextFile::readCount()
{
    return reads.load(std::memory_order_relaxed);
}

// Only compactions that ended in a switch count, here and in the two times below.
quint64 LongTextFile::compactionCount()
{
    return compactions.load(std::memory_order_relaxed);
}

quint64 LongTextFile::compactionNanoseconds()
{
    return compactionTime.load(std::memory_order_relaxed);
}

quint64 LongTextFile::longestCompactionNanoseconds()
{
    return longestCompaction.load(std::memory_order_relaxed);
}

} // namespace sw
