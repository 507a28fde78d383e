#include "core/HistoryStore.h"

#include "core/HistoryFile.h"
#include "core/HistoryReader.h"
#include "core/HistoryWriter.h"
#include "core/JsonSpelling.h"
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
#include <optional>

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

// What the next write may do with a loaded element's bytes.
enum class Reuse : quint8 {
    None,     // encode the item anew
    Copy,     // copy them: they are exactly what the writer writes for the item
    SameItem, // the item in another spelling (spaces, escapes): a file of such needs no write
};

// Compares the element with what the writer writes for the item. The text, the bulk of the
// bytes, is never encoded again: the rest is encoded around an empty text and compared with the
// bytes before and after it, or with their writer's spelling; the text itself is what the
// reader decoded from those very bytes.
Reuse reuseOf(CodableClipboardItem &stored, const HistoryReader::Element &element,
              JsonWriter &scratch)
{
    scratch.discardBytes();
    scratch.restart();
    if (element.contentStart < 0 || element.contentEnd < element.contentStart ||
        element.contentEnd >= element.bytes.size()) {
        stored.encode(scratch);
        return scratch.bytes() == element.bytes ? Reuse::Copy : Reuse::None;
    }
    ItemText content = std::exchange(stored.content, ItemText());
    stored.encode(scratch);
    stored.content = std::move(content);
    const QByteArrayView expected = scratch.bytes();
    const QByteArrayView before = element.bytes.first(element.contentStart);
    const QByteArrayView after = element.bytes.sliced(element.contentEnd);
    if (element.contentPlain && expected.size() == before.size() + after.size() &&
        expected.startsWith(before) && expected.endsWith(after))
        return Reuse::Copy;
    const std::optional<QByteArray> respelled =
        JsonSpelling::writersForm(element.bytes, element.contentStart, element.contentEnd);
    return respelled && *respelled == expected ? Reuse::SameItem : Reuse::None;
}

} // namespace

struct HistoryStore::State : std::enable_shared_from_this<HistoryStore::State>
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

    // Where a worker hands a message for people to the main thread; null once the store is gone.
    QMutex hostLock; // guards scheduler
    Scheduler *scheduler = nullptr;
    std::function<void(const QString &)> problemHandler; // main thread only
    // The name under which a file is kept aside, taken at the last save (guarded by
    // pendingLock).
    QString stamp;

    // Commits the store of long texts on a worker, as a text was let go (its item deleted).
    void commitSoon()
    {
        std::weak_ptr<State> weak = weak_from_this();
        QMutexLocker lock(&hostLock);
        if (!scheduler)
            return;
        // By way of the main queue: the text may have been let go under writeLock.
        scheduler->post([weak] {
            const auto state = weak.lock();
            if (!state)
                return;
            // The main thread's, as the store's end: no lock needed.
            if (!state->scheduler)
                return;
            state->scheduler->background([weak] {
                if (auto held = weak.lock()) {
                    QMutexLocker writing(&held->writeLock);
                    held->writer.commitLongTexts();
                    held->writer.compactLongTexts();
                }
            });
        });
    }

    // Says which texts a write or a check could not have whole. Holds writeLock.
    void tellLost()
    {
        std::weak_ptr<State> weak = weak_from_this();
        QString keptAs;
        const QList<HistoryWriter::Lost> lost = writer.takeLost(&keptAs);
        if (lost.isEmpty())
            return;
        QStringList sizes;
        for (const HistoryWriter::Lost &text : lost)
            sizes.append(QString::number(text.units));
        logLine(QStringLiteral("[HistoryStore] %1 text(s) could not be read back whole from "
                               "anywhere (of %2 characters) and are left out of the history "
                               "file%3")
                    .arg(lost.size())
                    .arg(sizes.join(QStringLiteral(", ")))
                    .arg(keptAs.isEmpty()
                             ? QString()
                             : QStringLiteral("; the file they replaced is kept as ") + keptAs));
        const QString message =
            (lost.size() == 1
                 ? QStringLiteral("A long text of %1 characters could not be read back whole from "
                                  "anywhere, so it is not in the saved history.")
                       .arg(lost.first().units)
                 : QStringLiteral("%1 long texts could not be read back whole from anywhere, so "
                                  "they are not in the saved history.")
                       .arg(lost.size())) +
            (keptAs.isEmpty() ? QString()
                              : QStringLiteral(" The history file before was kept as ") + keptAs +
                                    QLatin1Char('.'));
        QMutexLocker lock(&hostLock);
        if (scheduler)
            scheduler->post([weak, message] {
                if (auto state = weak.lock(); state && state->problemHandler)
                    state->problemHandler(message);
            });
    }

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
            tellLost();
            return;
        }
        tellLost();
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
    m_state->scheduler = &m_scheduler;
    State *state = m_state.get();
    m_state->writer.stamp = [state] {
        QMutexLocker lock(&state->pendingLock);
        return state->stamp;
    };
    std::weak_ptr<State> weak = m_state;
    m_state->writer.onUnused = [weak] {
        if (auto held = weak.lock())
            held->commitSoon();
    };
    StoragePaths::ensurePrivateDir(QFileInfo(m_state->filePath).absolutePath());
}

HistoryStore::~HistoryStore()
{
    m_debounce.cancel();
    m_maxWait.cancel();
    m_check.cancel();
    m_state->problemHandler = nullptr;
    QMutexLocker lock(&m_state->hostLock);
    m_state->scheduler = nullptr;
}

void HistoryStore::setProblemHandler(std::function<void(const QString &)> handler)
{
    m_state->problemHandler = std::move(handler);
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

// One load of the file: the newest items first, then (for a large file) the rest, read on any
// thread while the newest are already shown. Everything the read needs lives here, so the
// thread reading the rest holds it and not the store.
struct HistoryStore::Loading
{
    // What one part of the file gave, in the file's order.
    struct Part
    {
        QList<ClipboardItem> items;
        std::vector<std::pair<QUuid, HistoryWriter::Span>> spans;
        QList<CodableClipboardItem> inlineRichText;
        JsonWriter expected;
    };

    std::shared_ptr<State> state;
    QString folder;
    int fd = -1;
    qint64 size = 0;
    // The file as the items were read from it: another program writing into it (rather than
    // replacing it) changes its size or times, and the items then mix two files.
    struct stat asRead = {};
    // The next write copies unchanged items from this file; it stays open until then.
    std::shared_ptr<const HistoryFile> file;
    IdSet rtfIds;
    CodableClipboardItem::RtfExists rtfExists = [this](const QUuid &id) {
        return rtfIds.contains(id);
    };
    // Long texts leave memory into our own copy, opened when the first one comes.
    std::shared_ptr<LongTextFile> longTexts;
    std::once_flag longTextsOpened;

    // Parts in the file's order; the first ones are the newest items when the rest comes later.
    std::vector<std::unique_ptr<Part>> parts;
    QMutex partsLock;
    qsizetype partsBefore = 0; // parts read before the rest
    // The rest's spans, gathered on the thread that read it rather than by the main thread.
    HistoryWriter::Spans restSpans;
    // Every item in the file's order, gathered there too: the newest (copies of those already
    // handed out) and then the rest. A list of this size is megabytes of new memory, whose
    // making would otherwise stall the main thread while the user types.
    std::optional<QList<ClipboardItem>> gathered;
    // Where the rest starts (an element's start), or -1 when the whole file was read at once.
    qint64 restFrom = -1;
    std::once_flag restRead;
    bool ok = false;
    // The rest's read failed and the file was read again in one pass: parts hold every item.
    bool readAgain = false;
    // The store knew texts by their spellings when the load began (knownText()).
    bool spellingsKnown = false;
    QString error;

    const std::shared_ptr<LongTextFile> &longTextFile()
    {
        std::call_once(longTextsOpened, [&] {
            QMutexLocker lock(&state->writeLock);
            longTexts = state->writer.longTexts(folder);
        });
        return longTexts;
    }

    // The long texts the store knows by their bytes, which the load then does not decode.
    HistoryReader::KnownText knownText()
    {
        // A first start knows none: its strings are not looked at twice.
        if (!spellingsKnown)
            return {};
        return [this](QByteArrayView escaped) {
            return ItemText::fromKnownSpelling(longTextFile(), escaped);
        };
    }

    Part &part(qsizetype number)
    {
        QMutexLocker lock(&partsLock);
        if (parts.size() <= size_t(number))
            parts.resize(size_t(number) + 1);
        if (!parts[size_t(number)])
            parts[size_t(number)] = std::make_unique<Part>();
        return *parts[size_t(number)];
    }

    void take(Part &part, HistoryReader::Element &element)
    {
        const ItemText &content = element.item.content;
        if (content.isLong() && element.contentStart >= 0 &&
            element.contentEnd >= element.contentStart) {
            // The very bytes just decoded, so what is kept is what was read.
            content.keepIn(longTextFile(),
                           element.bytes.sliced(element.contentStart,
                                                element.contentEnd - element.contentStart),
                           file, element.offset + element.contentStart, element.contentPlain);
        }
        ClipboardItem item = element.item.toClipboardItem();
        if (element.item.rtfBase64) {
            // Written to the rich-text store once the whole file has decoded.
            part.inlineRichText.append(std::move(element.item));
        } else {
            // The next write may copy the element's bytes only when they are exactly what it
            // would write for the item; in another spelling they spare a write of the same items.
            CodableClipboardItem stored = CodableClipboardItem::fromItem(item);
            const Reuse reuse = reuseOf(stored, element, part.expected);
            if (reuse != Reuse::None) {
                const QUuid id = stored.id;
                part.spans.emplace_back(id, HistoryWriter::Span{std::move(stored), element.offset,
                                                                element.bytes.size(), 0,
                                                                reuse == Reuse::Copy});
            }
        }
        part.items.append(std::move(item));
    }

    // Reads the elements from `from` to `to` (see HistoryReader::readInParallel) into parts
    // numbered from parts.size() on; false, with those parts dropped, on any fault.
    bool readParts(int threads, qint64 from, qint64 to)
    {
        const qsizetype first = qsizetype(parts.size());
        const bool read = HistoryReader::readInParallel(
            fd, threads, ParallelPartBytes, rtfExists,
            [&](qsizetype number, HistoryReader::Element &element) {
                take(part(first + number), element);
            },
            from, to, knownText());
        if (!read)
            parts.resize(size_t(first));
        return read;
    }

    // Reads the whole file in one pass from its start, which tells the fault if there is one.
    bool readOnePass()
    {
        parts.clear();
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            error = qt_error_string(errno);
            return false;
        }
        Part &whole = part(0);
        bool sized = false;
        const bool read = HistoryReader::read(
            fd, rtfExists,
            [&](HistoryReader::Element &element) {
                // Sized once from the first megabyte, so the lists do not grow by copying.
                if (!sized && (element.offset > (1 << 20) || whole.items.size() == 4096)) {
                    sized = true;
                    const qsizetype count = qsizetype(double(whole.items.size()) * double(size) /
                                                      double(element.offset) * 1.05) +
                                            16;
                    whole.items.reserve(count);
                }
                take(whole, element);
            },
            &error, knownText());
        if (!read)
            parts.clear();
        return read;
    }

    static bool sameTime(const timespec &a, const timespec &b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    // Whether the file is still as asRead. The change time too: a program can restore the
    // modification time, never the change time.
    bool unchanged() const
    {
        struct stat now;
        return ::fstat(fd, &now) == 0 && now.st_size == asRead.st_size &&
               sameTime(now.st_mtim, asRead.st_mtim) && sameTime(now.st_ctim, asRead.st_ctim);
    }

    // Opens the store of long texts before any text is read, so that the texts are digested
    // under its key and found in it. Only a file that can hold a long text is worth it.
    void openLongTexts()
    {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size >= qint64(ItemText::LongUnits))
            spellingsKnown = longTextFile() && longTextFile()->knowsSpellings();
    }

    bool noteFile()
    {
        if (::fstat(fd, &asRead) != 0) {
            error = qt_error_string(errno);
            return false;
        }
        size = asRead.st_size;
        return true;
    }

    // The whole file now: on every core for a large one, else (or when that fails) in one pass.
    // Read again while another program writes into it meanwhile, a few times at most: items of
    // two versions of the file never mix.
    bool readWhole()
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0 && !noteFile())
                return false;
            const int threads = usableCores();
            const bool read =
                (threads > 1 && size >= ParallelFromBytes && readParts(threads, -1, -1)) ||
                readOnePass();
            if (unchanged())
                return read;
            parts.clear();
        }
        error = QStringLiteral("the file kept changing while it was read");
        return false;
    }

    void gatherItems()
    {
        qsizetype count = 0;
        for (const auto &part : parts)
            count += part ? part->items.size() : 0;
        QList<ClipboardItem> all;
        all.reserve(count);
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i])
                continue;
            if (i < size_t(partsBefore)) {
                all.append(parts[i]->items);
            } else {
                std::move(parts[i]->items.begin(), parts[i]->items.end(), std::back_inserter(all));
                parts[i]->items.clear();
            }
        }
        gathered = std::move(all);
    }

    void gatherRestSpans()
    {
        qsizetype count = 0;
        for (size_t i = size_t(partsBefore); i < parts.size(); ++i)
            count += parts[i] ? qsizetype(parts[i]->spans.size()) : 0;
        restSpans.reserve(count);
        for (size_t i = size_t(partsBefore); i < parts.size(); ++i) {
            if (!parts[i])
                continue;
            for (auto &[id, span] : parts[i]->spans)
                restSpans.emplace(id, std::move(span));
            parts[i]->spans.clear();
        }
    }

    // The rest after the newest items; on any fault the whole file again in one pass, which
    // tells the fault (or reads a file of another shape whose split was not an element's). A
    // file written into since the newest items were read is read again as a whole.
    void readRest(const ItemsVisitor &withItems = {})
    {
        std::call_once(restRead, [&] {
            if (readParts(usableCores(), restFrom, -1) && unchanged()) {
                ok = true;
                gatherRestSpans();
                gatherItems();
                if (withItems)
                    withItems(*gathered);
                return;
            }
            readAgain = true;
            parts.clear();
            if (!unchanged()) {
                logLine(QStringLiteral("[HistoryStore] The history file changed while it was "
                                       "read; reading it again"));
                ok = noteFile() && readWhole();
                return;
            }
            ok = readOnePass();
        });
    }
};

std::function<void()> HistoryStore::restReader(ItemsVisitor withItems) const
{
    if (!m_loading || m_loading->restFrom < 0)
        return {};
    return
        [loading = m_loading, withItems = std::move(withItems)] { loading->readRest(withItems); };
}

bool HistoryStore::isLoading() const
{
    return m_loading && m_loading->restFrom >= 0;
}

QList<ClipboardItem> HistoryStore::load()
{
    QList<ClipboardItem> items = loadNewest();
    finishLoad(items);
    return items;
}

QList<ClipboardItem> HistoryStore::loadNewest()
{
    m_lastLoadFailed = false;
    m_loading.reset();
    // What a crash left of our writes, where files are named while they are written.
    PrivateTempFile::removeLeftovers(QFileInfo(m_state->filePath).absolutePath());
    // Not blocking: a FIFO in the file's place must not hang the start.
    const int fd =
        ::open(QFile::encodeName(m_state->filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        settleLongTexts(); // removed: its texts go too
        return {};
    }

    auto loading = std::make_shared<Loading>();
    loading->state = m_state;
    loading->folder = QFileInfo(m_state->filePath).absolutePath();
    loading->fd = fd;
    if (fd >= 0) {
        loading->file = std::make_shared<const HistoryFile>(fd, m_state->filePath);
        loading->openLongTexts();
    }
    if (fd < 0)
        loading->error = qt_error_string(errno);
    else if (loading->noteFile() && !S_ISREG(loading->asRead.st_mode))
        loading->error = QStringLiteral("not a regular file");
    if (!loading->error.isEmpty()) {
        failLoad(loading->error, false);
        return {};
    }
    loading->rtfIds = m_rtfStore.existingIds();
    m_loading = loading;

    // A large file gives its newest items first (about a screenful and more, read here); the
    // rest waits for readRest() on another thread, or for finishLoad().
    if (loading->size >= inStepsFromBytes) {
        const qint64 restFrom = HistoryReader::elementStart(fd, newestBytes, loading->size);
        if (restFrom > 0 && loading->readParts(1, -1, restFrom)) {
            loading->restFrom = restFrom;
            loading->partsBefore = qsizetype(loading->parts.size());
            QList<ClipboardItem> newest;
            for (const auto &part : loading->parts)
                newest.append(part->items);
            return newest;
        }
    }
    QList<ClipboardItem> items;
    loading->ok = loading->readWhole();
    finishLoad(items);
    return items;
}

bool HistoryStore::finishLoad(QList<ClipboardItem> &items)
{
    if (!m_loading)
        return false;
    const std::shared_ptr<Loading> loading = std::exchange(m_loading, nullptr);
    if (loading->restFrom >= 0)
        loading->readRest(); // or waits for the thread reading it
    if (!loading->ok) {
        failLoad(loading->error, true);
        items = salvage(*loading);
        checkLater(items);
        return true;
    }

    // The newest items are in the list already, unless the file was read again as a whole.
    const bool whole = loading->restFrom < 0 || loading->readAgain;
    const size_t from = whole ? 0 : size_t(loading->partsBefore);
    std::vector<std::unique_ptr<Loading::Part>> &parts = loading->parts;
    if (whole)
        items.clear();
    if (!whole && loading->gathered) {
        QList<ClipboardItem> all = std::move(*loading->gathered);
        qsizetype newest = 0;
        for (size_t i = 0; i < from; ++i)
            newest += parts[i] ? parts[i]->items.size() : 0;
        if (items.size() == newest) {
            // The newest as the caller holds them.
            for (qsizetype i = 0; i < newest; ++i)
                all[i] = items.at(i);
            items = std::move(all);
        } else {
            items.append(all.sliced(newest));
        }
    } else if (items.isEmpty() && parts.size() == from + 1 && parts.back()) {
        items = std::move(parts.back()->items);
    } else {
        qsizetype count = items.size();
        for (size_t i = from; i < parts.size(); ++i)
            count += parts[i] ? parts[i]->items.size() : 0;
        items.reserve(count);
        for (size_t i = from; i < parts.size(); ++i) {
            if (parts[i])
                std::move(parts[i]->items.begin(), parts[i]->items.end(),
                          std::back_inserter(items));
        }
    }
    // The rest's are gathered already (none when the file was read again as a whole); what is
    // left comes before them in the file. Of two elements with one id the later one's counts.
    HistoryWriter::Spans spans = std::move(loading->restSpans);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!*part)
            continue;
        spans.reserve(spans.size() + qsizetype((*part)->spans.size()));
        for (auto span = (*part)->spans.rbegin(); span != (*part)->spans.rend(); ++span) {
            if (!spans.contains(span->first))
                spans.emplace(span->first, std::move(span->second));
        }
    }
    for (const auto &part : parts) {
        if (!part)
            continue;
        for (const CodableClipboardItem &stored : std::as_const(part->inlineRichText))
            stored.saveInlineRichText(m_rtfStore);
    }
    parts.clear();
    QMutexLocker lock(&m_state->writeLock);
    m_state->writer.adoptFile(loading->file, std::move(spans), loading->asRead, items.size());
    lock.unlock();
    // Texts the store did not have yet are indexed (after their bytes reach the disk, which
    // the first load of a large history makes a while), those the history no longer has go.
    if (loading->longTexts) {
        commitLongTexts();
        checkLater(items);
    } else {
        settleLongTexts();
    }
    return true;
}

void HistoryStore::settleLongTexts()
{
    // A history without long texts: a store left from before holds only texts it no longer has.
    const QString folder = QFileInfo(m_state->filePath).absolutePath();
    if (!QFileInfo::exists(folder + QLatin1Char('/') + LongTextFile::StoreName))
        return;
    {
        QMutexLocker lock(&m_state->writeLock);
        if (!m_state->writer.longTexts(folder))
            return;
    }
    commitLongTexts();
}

QList<ClipboardItem> HistoryStore::salvage(Loading &loading)
{
    // The elements before the fault are whole: read again from the start, they are kept.
    loading.parts.clear();
    QList<ClipboardItem> items;
    if (::lseek(loading.fd, 0, SEEK_SET) == 0) {
        Loading::Part &part = loading.part(0);
        QString error;
        HistoryReader::read(
            loading.fd, loading.rtfExists,
            [&](HistoryReader::Element &element) { loading.take(part, element); }, &error,
            loading.knownText());
        items = std::move(part.items);
        for (const CodableClipboardItem &stored : std::as_const(part.inlineRichText))
            stored.saveInlineRichText(m_rtfStore);
    }
    loading.parts.clear();
    const qsizetype whole = items.size();
    // Every text the store holds that none of them does comes back as the item that last held
    // it (or as a text of its own when the store never knew its item).
    const std::shared_ptr<LongTextFile> file = loading.longTextFile();
    QList<ClipboardItem> stored;
    qsizetype lost = 0;
    if (file && file->isStore()) {
        IdSet ids;
        for (const ClipboardItem &item : std::as_const(items))
            ids.insert(item.id);
        for (const LongTextFile::Unused &unused : file->unusedRecords()) {
            ClipboardItem item;
            item.timestamp = m_clock.now();
            QString error;
            HistoryReader::read(
                QByteArray('[' + unused.element + ']'), loading.rtfExists,
                [&](HistoryReader::Element &element) {
                    if (!ids.contains(element.item.id))
                        item = element.item.toClipboardItem();
                },
                &error);
            std::optional<ItemText> text = ItemText::fromRecord(file, unused.record);
            if (!text) {
                // Its bytes no longer give it, and no file holds it: said, not hidden.
                ++lost;
                LongTextKey key;
                TextSpelling spelling;
                qint64 headUnits = 0;
                file->recordKey(unused.record, &key, &spelling, &headUnits);
                QMutexLocker lock(&m_state->writeLock);
                m_state->writer.noteLost(m_state->filePath, item.id, qsizetype(key.units));
                continue;
            }
            item.content = std::move(*text);
            ids.insert(item.id);
            stored.append(std::move(item));
        }
    }
    // Newest first: each among the others by its time.
    std::stable_sort(
        stored.begin(), stored.end(),
        [](const ClipboardItem &a, const ClipboardItem &b) { return a.timestamp > b.timestamp; });
    qsizetype at = 0;
    for (ClipboardItem &item : stored) {
        while (at < items.size() && items[at].timestamp >= item.timestamp)
            ++at;
        items.insert(at++, std::move(item));
    }
    if (whole > 0 || !stored.isEmpty() || lost > 0)
        logLine(QStringLiteral("[HistoryStore] Took %1 item(s) the unreadable history still held "
                               "whole and %2 long text(s) from the store of long texts%3")
                    .arg(whole)
                    .arg(stored.size())
                    .arg(lost > 0
                             ? QStringLiteral("; %1 text(s) there could not be read back whole")
                                   .arg(lost)
                             : QString()));
    if (lost > 0) {
        QMutexLocker lock(&m_state->writeLock);
        m_state->tellLost();
    }
    // The texts taken from the file may be checked against it (see checkLater()).
    m_unreadable = loading.file;
    return items;
}

void HistoryStore::checkLater(const QList<ClipboardItem> &items)
{
    QList<std::pair<QUuid, ItemText>> texts;
    for (const ClipboardItem &item : items) {
        if (item.content.isLong() && !item.content.isHeld())
            texts.append({item.id, item.content});
    }
    m_check.cancel();
    // Held here, not by the timer: a store that goes first lets its texts go.
    m_checkTexts = std::move(texts);
    if (m_checkTexts.isEmpty()) {
        m_unreadable.reset();
        return;
    }
    m_check = m_scheduler.after(CheckDelay, &m_receiver, [this] {
        std::weak_ptr<State> weak = m_state;
        const QList<std::pair<QUuid, ItemText>> texts = std::exchange(m_checkTexts, {});
        m_scheduler.background(
            [weak, texts] {
                const auto state = weak.lock();
                if (!state)
                    return;
                QList<std::pair<QUuid, ItemText>> changed;
                for (const auto &[id, text] : texts) {
                    if (!text.checkStored())
                        changed.append({id, text});
                }
                QMutexLocker lock(&state->writeLock);
                if (const std::shared_ptr<LongTextFile> file = state->writer.openedLongTexts())
                    file->scrubGaps();
                // Neither the store nor the file it was loaded from gives it: the current
                // history file may, else it is lost.
                for (const auto &[id, text] : std::as_const(changed)) {
                    if (!state->writer.recoverLongText(id, text))
                        state->writer.noteLost(state->filePath, id, text.size());
                }
                state->writer.commitLongTexts();
                state->tellLost();
            },
            &m_receiver, [this] { m_unreadable.reset(); });
    });
}

void HistoryStore::failLoad(const QString &error, bool regularFile)
{
    logLine(QStringLiteral("[HistoryStore] Failed to load history: ") + error);
    m_lastLoadFailed = true;
    if (regularFile)
        keepAside();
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

QString HistoryStore::stampNow() const
{
    return m_clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void HistoryStore::save(const QList<ClipboardItem> &items)
{
    QList<CodableClipboardItem> codable = toCodable(items);
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->stamp = stampNow();
    }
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
    {
        QMutexLocker lock(&m_state->pendingLock);
        m_state->stamp = stampNow();
    }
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
    // The cleared texts leave the store once their items are gone (on a later turn), not only
    // at the next save.
    m_scheduler.post(&m_receiver, [this] { commitLongTexts(true); });
}

void HistoryStore::commitLongTexts(bool cleared)
{
    std::weak_ptr<State> weak = m_state;
    m_scheduler.background([weak, cleared] {
        if (auto state = weak.lock()) {
            QMutexLocker lock(&state->writeLock);
            state->writer.commitLongTexts(cleared);
        }
    });
}

} // namespace sw
