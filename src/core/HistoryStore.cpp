#include "core/HistoryStore.h"

#include "core/HistoryFile.h"
#include "core/HistoryReader.h"
#include "core/HistoryWriter.h"
#include "core/JsonWriter.h"
#include "core/Log.h"
#include "core/LongTextFile.h"
#include "core/PrivateTempFile.h"
#include "core/RTFStore.h"
#include "core/StorageFaults.h"
#include "platform/Clock.h"
#include "platform/IdKey.h"
#include "platform/StoragePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

constexpr std::chrono::milliseconds SaveDebounce(1500);
// The debounce alone never fires while changes keep coming (a download, a burst of copies).
constexpr std::chrono::milliseconds SaveMaxWait(5000);

QList<CodableClipboardItem> toCodable(const QList<ClipboardItem> &items)
{
    QList<CodableClipboardItem> out;
    out.reserve(items.size());
    for (const ClipboardItem &item : items)
        out.append(CodableClipboardItem::fromItem(item));
    return out;
}

// Files from this size on are read on every core the program may use, in parts of about
// ParallelPartBytes: below it the threads cost more than they save.
constexpr qint64 ParallelFromBytes = qint64(8) << 20;
constexpr qsizetype ParallelPartBytes = qsizetype(4) << 20;

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&set), 1, 16);
}

// Whether the writer writes exactly the element's bytes for the item. The text, the bulk of
// the bytes, is not encoded again when the reader saw it in the writer's own form: the rest is
// encoded around an empty text and compared with the bytes before and after it.
bool writesAs(CodableClipboardItem &stored, const HistoryReader::Element &element,
              JsonWriter &scratch)
{
    scratch.discardBytes();
    scratch.restart();
    if (!element.contentPlain || element.contentStart < 0 ||
        element.contentEnd < element.contentStart || element.contentEnd >= element.bytes.size()) {
        stored.encode(scratch);
        return scratch.bytes() == element.bytes;
    }
    ItemText content = std::exchange(stored.content, ItemText());
    stored.encode(scratch);
    stored.content = std::move(content);
    const QByteArrayView expected = scratch.bytes();
    const QByteArrayView before = element.bytes.first(element.contentStart);
    const QByteArrayView after = element.bytes.sliced(element.contentEnd);
    return expected.size() == before.size() + after.size() && expected.startsWith(before) &&
           expected.endsWith(after);
}

} // namespace

struct HistoryStore::State
{
    QString filePath;

    QMutex pendingLock; // guards pending and pendingSequence only
    std::optional<QList<CodableClipboardItem>> pending;
    quint64 pendingSequence = 0;

    QMutex writeLock; // serialises file writes and removals; guards what follows
    HistoryWriter writer;
    quint64 lastWritten = 0;
    // The newest write that failed, and why: readable without waiting for a write.
    std::atomic<quint64> lastFailed = 0;
    QMutex failureLock; // guards failure only
    QString failure;
    // An unreadable file at filePath that could not be kept aside yet: nothing may replace it.
    bool unreadableInPlace = false;
    QString keepAsideStamp;
    // lastWritten, readable without waiting for a write in progress.
    std::atomic<quint64> landed = 0;

    quint64 nextSequence = 0; // main thread only

    // Writes unless a newer snapshot (or a clear) already reached the file.
    void write(const QList<CodableClipboardItem> &items, quint64 sequence)
    {
        QMutexLocker lock(&writeLock);
        if (sequence < lastWritten)
            return;
        QString error;
        // Our folder moved or deleted by someone else: the history still goes where we keep it.
        const QString folder = QFileInfo(filePath).absolutePath();
        if (!QFileInfo::exists(folder))
            StoragePaths::ensurePrivateDir(folder);
        if (unreadableInPlace && !keepAside(&error)) {
            error = QStringLiteral("the history that could not be read could not be kept aside "
                                   "(%1), so it is not replaced")
                        .arg(error);
        } else if (writer.write(filePath, items, &error)) {
            lastWritten = sequence;
            landed = sequence;
            return;
        }
        logLine(QStringLiteral("[HistoryStore] Failed to save history: ") + error);
        {
            QMutexLocker failureLocker(&failureLock);
            failure = error;
        }
        lastFailed = std::max(lastFailed.load(), sequence);
    }

    // Renames the unreadable file aside: a rename needs no free space and never leaves half a
    // copy. Holds writeLock.
    bool keepAside(QString *error)
    {
        const QByteArray from = QFile::encodeName(filePath);
        const QString base = filePath + QStringLiteral(".corrupt-") + keepAsideStamp;
        for (int n = 1; n < 1000; ++n) {
            const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
            const QByteArray to = QFile::encodeName(aside);
            int result = -1;
            if (const int fault = StorageFaults::keepAside) {
                errno = fault;
            } else {
                result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                     RENAME_NOREPLACE);
                if (result != 0 && errno == EINVAL) {
                    // No such rename on this file system: check, then rename.
                    if (::access(to.constData(), F_OK) == 0)
                        errno = EEXIST;
                    else
                        result = ::rename(from.constData(), to.constData());
                }
            }
            if (result == 0) {
                StoragePaths::makePrivateFile(aside);
                unreadableInPlace = false;
                logLine(QStringLiteral("[HistoryStore] Kept the history that could not be read "
                                       "as ") +
                        aside);
                return true;
            }
            if (errno == ENOENT) {
                unreadableInPlace = false; // gone meanwhile: nothing left to keep
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        *error = qt_error_string(errno);
        return false;
    }

    void flushPending()
    {
        std::optional<QList<CodableClipboardItem>> items;
        quint64 sequence;
        {
            QMutexLocker lock(&pendingLock);
            items.swap(pending);
            sequence = pendingSequence;
        }
        if (items) {
            write(*items, sequence);
            QMutexLocker lock(&writeLock);
            writer.compactLongTexts();
        }
    }
};

HistoryStore::HistoryStore(QString filePath, const RTFStore &rtfStore, Scheduler &scheduler,
                           const Clock &clock)
    : m_state(std::make_shared<State>())
    , m_rtfStore(rtfStore)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
    m_state->filePath = std::move(filePath);
    StoragePaths::ensurePrivateDir(QFileInfo(m_state->filePath).absolutePath());
}

HistoryStore::~HistoryStore()
{
    m_debounce.cancel();
    m_maxWait.cancel();
}

QString HistoryStore::filePath() const
{
    return m_state->filePath;
}

qsizetype HistoryStore::lastReusedCount() const
{
    QMutexLocker lock(&m_state->writeLock);
    return m_state->writer.lastReusedCount();
}

QList<ClipboardItem> HistoryStore::load()
{
    m_lastLoadFailed = false;
    // What a crash left of our writes, where files are named while they are written.
    PrivateTempFile::removeLeftovers(QFileInfo(m_state->filePath).absolutePath());
    // Not blocking: a FIFO in the file's place must not hang the start.
    const int fd =
        ::open(QFile::encodeName(m_state->filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return {};

    QString error;
    bool regularFile = false;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        error = qt_error_string(errno);
    else if (!S_ISREG(st.st_mode))
        error = QStringLiteral("not a regular file");
    else
        regularFile = true;

    // The next write copies unchanged items from this file; it stays open until then.
    const auto file = fd >= 0 ? std::make_shared<const HistoryFile>(fd, m_state->filePath)
                              : std::shared_ptr<const HistoryFile>();
    // Long texts leave memory into our own copy, opened when the first one comes.
    std::shared_ptr<LongTextFile> longTexts;
    std::once_flag longTextsOpened;
    const auto longTextFile = [&]() -> const std::shared_ptr<LongTextFile> & {
        std::call_once(longTextsOpened, [&] {
            QMutexLocker lock(&m_state->writeLock);
            longTexts = m_state->writer.longTexts(QFileInfo(m_state->filePath).absolutePath());
        });
        return longTexts;
    };
    // What one part of the file gave, in the file's order.
    struct Part
    {
        QList<ClipboardItem> items;
        std::vector<std::pair<QUuid, HistoryWriter::Span>> spans;
        QList<CodableClipboardItem> inlineRichText;
        JsonWriter expected;
    };
    const auto take = [&](Part &part, HistoryReader::Element &element) {
        const ItemText &content = element.item.content;
        if (content.isLong() && element.contentStart >= 0 &&
            element.contentEnd >= element.contentStart) {
            // The very bytes just decoded, so what is kept is what was read.
            content.keepIn(longTextFile(),
                           element.bytes.sliced(element.contentStart,
                                                element.contentEnd - element.contentStart));
        }
        ClipboardItem item = element.item.toClipboardItem();
        if (element.item.rtfBase64) {
            // Written to the rich-text store once the whole file has decoded.
            part.inlineRichText.append(std::move(element.item));
        } else {
            // The next write may copy the element's bytes only when they are exactly what it
            // would write for the item.
            CodableClipboardItem stored = CodableClipboardItem::fromItem(item);
            if (writesAs(stored, element, part.expected)) {
                const QUuid id = stored.id;
                part.spans.emplace_back(id, HistoryWriter::Span{std::move(stored), element.offset,
                                                                element.bytes.size(), 0});
            }
        }
        part.items.append(std::move(item));
    };
    std::vector<std::unique_ptr<Part>> parts;
    bool ok = false;
    if (regularFile) {
        const IdSet rtfIds = m_rtfStore.existingIds();
        const auto rtfExists = [&rtfIds](const QUuid &id) { return rtfIds.contains(id); };
        const int threads = usableCores();
        if (threads > 1 && st.st_size >= ParallelFromBytes) {
            // Each part on one thread at a time; the list of parts grows as they begin.
            QMutex partsLock;
            ok = HistoryReader::readInParallel(
                fd, threads, ParallelPartBytes, rtfExists,
                [&](qsizetype number, HistoryReader::Element &element) {
                    Part *part;
                    {
                        QMutexLocker lock(&partsLock);
                        if (parts.size() <= size_t(number))
                            parts.resize(size_t(number) + 1);
                        if (!parts[size_t(number)])
                            parts[size_t(number)] = std::make_unique<Part>();
                        part = parts[size_t(number)].get();
                    }
                    take(*part, element);
                });
            if (!ok)
                parts.clear(); // the file is read once more, in one pass, which tells why
        }
        if (!ok) {
            parts.push_back(std::make_unique<Part>());
            Part &part = *parts.back();
            bool sized = false;
            ok = HistoryReader::read(
                fd, rtfExists,
                [&](HistoryReader::Element &element) {
                    // Sized once from the first megabyte, so the lists do not grow by copying.
                    if (!sized && (element.offset > (1 << 20) || part.items.size() == 4096)) {
                        sized = true;
                        const qsizetype count =
                            qsizetype(double(part.items.size()) * double(st.st_size) /
                                      double(element.offset) * 1.05) +
                            16;
                        part.items.reserve(count);
                    }
                    take(part, element);
                },
                &error);
        }
    }

    if (!ok) {
        logLine(QStringLiteral("[HistoryStore] Failed to load history: ") + error);
        m_lastLoadFailed = true;
        if (regularFile)
            keepAside();
        return {};
    }

    QList<ClipboardItem> items;
    HistoryWriter::Spans spans;
    if (parts.size() == 1) {
        items = std::move(parts.front()->items);
    } else {
        qsizetype count = 0;
        for (const auto &part : parts)
            count += part ? part->items.size() : 0;
        items.reserve(count);
    }
    for (const auto &part : parts) {
        if (!part)
            continue;
        if (parts.size() > 1)
            std::move(part->items.begin(), part->items.end(), std::back_inserter(items));
        spans.reserve(spans.size() + qsizetype(part->spans.size()));
        for (auto &[id, span] : part->spans)
            spans.emplace(id, std::move(span));
        for (const CodableClipboardItem &stored : std::as_const(part->inlineRichText))
            stored.saveInlineRichText(m_rtfStore);
    }
    parts.clear();
    QMutexLocker lock(&m_state->writeLock);
    m_state->writer.adoptFile(file, std::move(spans));
    return items;
}

void HistoryStore::keepAside()
{
    // Keep what could not be read: the next save would otherwise replace it. Until it is kept,
    // no save replaces it (each save tries again).
    QMutexLocker lock(&m_state->writeLock);
    m_state->keepAsideStamp =
        m_clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    m_state->unreadableInPlace = true;
    QString error;
    if (!m_state->keepAside(&error))
        logLine(QStringLiteral("[HistoryStore] Could not keep the history that could not be "
                               "read aside (%1); it is not replaced until it can be")
                    .arg(error));
}

void HistoryStore::save(const QList<ClipboardItem> &items)
{
    QList<CodableClipboardItem> codable = toCodable(items);
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->pending = std::move(codable);
        m_state->pendingSequence = ++m_state->nextSequence;
    }
    m_debounce.cancel();
    m_debounce = m_scheduler.after(SaveDebounce, &m_receiver, [this] { flushInBackground(); });
    if (!m_maxWait.isActive())
        m_maxWait = m_scheduler.after(SaveMaxWait, &m_receiver, [this] { flushInBackground(); });
}

void HistoryStore::flushInBackground()
{
    m_debounce.cancel();
    m_maxWait.cancel();
    // A worker cannot consult the receiver, so the write holds the state weakly: a store
    // released before the worker starts drops its snapshot unwritten.
    std::weak_ptr<State> weak = m_state;
    m_scheduler.background(
        [weak] {
            if (auto state = weak.lock())
                state->flushPending();
        },
        &m_receiver, [this] { notifySaved(); });
}

bool HistoryStore::isSaved() const
{
    return m_state->landed >= m_state->nextSequence;
}

void HistoryStore::whenSaved(const QObject *context, std::function<void()> done,
                             std::function<void(const QString &)> failed)
{
    m_waiters.append({m_state->nextSequence, context, std::move(done), std::move(failed)});
    const bool failedAlready =
        m_waiters.last().failed && m_state->lastFailed >= m_waiters.last().sequence;
    if (isSaved() || failedAlready)
        m_scheduler.post(&m_receiver, [this] { notifySaved(); });
}

void HistoryStore::notifySaved()
{
    const quint64 landed = m_state->landed;
    const quint64 lastFailed = m_state->lastFailed;
    QString failure;
    {
        QMutexLocker lock(&m_state->failureLock);
        failure = m_state->failure;
    }
    QList<Waiter> ready;
    QList<Waiter> failedWaiters;
    QList<Waiter> waiting;
    for (Waiter &waiter : m_waiters) {
        if (waiter.sequence <= landed)
            ready.append(std::move(waiter));
        else if (waiter.failed && waiter.sequence <= lastFailed)
            failedWaiters.append(std::move(waiter));
        else
            waiting.append(std::move(waiter));
    }
    m_waiters = std::move(waiting);
    for (const Waiter &waiter : std::as_const(ready)) {
        if (waiter.context)
            waiter.done();
    }
    for (const Waiter &waiter : std::as_const(failedWaiters)) {
        if (waiter.context)
            waiter.failed(failure);
    }
}

void HistoryStore::saveNow(const QList<ClipboardItem> &items)
{
    const QList<CodableClipboardItem> codable = toCodable(items);
    const quint64 sequence = ++m_state->nextSequence;
    {
        // A waiting debounced write now carries this snapshot, so it can never undo it.
        QMutexLocker lock(&m_state->pendingLock);
        if (m_state->pending) {
            m_state->pending = codable;
            m_state->pendingSequence = sequence;
        }
    }
    m_state->write(codable, sequence);
    if (!m_waiters.isEmpty())
        m_scheduler.post(&m_receiver, [this] { notifySaved(); });
}

void HistoryStore::clear()
{
    const quint64 sequence = ++m_state->nextSequence;
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->pending.reset();
    }
    QMutexLocker lock(&m_state->writeLock);
    QString error;
    // An unreadable file that could not be kept aside is not the history being cleared.
    if (!m_state->unreadableInPlace || m_state->keepAside(&error))
        QFile::remove(m_state->filePath);
    m_state->writer.forget();
    m_state->lastWritten = sequence;
    m_state->landed = sequence;
    if (!m_waiters.isEmpty())
        m_scheduler.post(&m_receiver, [this] { notifySaved(); });
}

} // namespace sw
