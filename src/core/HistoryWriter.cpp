#include "core/HistoryWriter.h"

#include "core/HistoryReader.h"
#include "core/JsonWriter.h"
#include "core/Log.h"
#include "core/PrivateTempFile.h"
#include "core/StorageFaults.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

constexpr qsizetype FlushSize = qsizetype(1) << 20;
// Shorter copies go through a window read from the old file, so many small ones cost few
// system calls; longer ones are left to the kernel.
constexpr qint64 KernelCopyMin = qint64(256) << 10;
constexpr qsizetype WindowSize = qsizetype(1) << 20;

QString systemError()
{
    return qt_error_string(errno);
}

// The new file's bytes: a buffer of encoded items, flushed to the file, and copies from the
// previous file. Faults are kept in error (the write) or sourceFailed (the previous file).
class Output
{
public:
    Output(int fd, int source, JsonWriter &buffer)
        : m_fd(fd)
        , m_source(source)
        , m_buffer(buffer)
    {
        m_buffer.discardBytes();
        m_buffer.reserve(FlushSize + FlushSize / 4);
    }

    JsonWriter &buffer() { return m_buffer; }
    qint64 position() const { return m_written + m_buffer.size(); }

    bool flushIfFull() { return m_buffer.size() < FlushSize || flush(); }

    bool flush()
    {
        if (!writeAll(m_buffer.bytes().data(), m_buffer.size()))
            return false;
        m_written += m_buffer.size();
        m_buffer.discardBytes();
        return true;
    }

    bool copy(qint64 from, qint64 length)
    {
        if (length < KernelCopyMin)
            return copyThroughWindow(from, length);
        if (!flush())
            return false;
        qint64 done = 0;
        while (done < length) {
            loff_t in = from + done;
            const ssize_t n =
                ::copy_file_range(m_source, &in, m_fd, nullptr, size_t(length - done), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == ETXTBSY)) {
                // No kernel copy between these files: read and write instead.
                if (!copyByReading(from + done, length - done))
                    return false;
                break;
            }
            if (n < 0)
                return failWrite();
            if (n == 0)
                return failSource(); // the old file is shorter than it was
            done += n;
        }
        m_written += length;
        return true;
    }

    QString error;
    bool sourceFailed = false;

private:
    bool writeAll(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return failWrite();
            data += n;
            size -= n;
        }
        return true;
    }

    bool readSource(char *data, qint64 size, qint64 offset, qint64 *got)
    {
        *got = 0;
        while (*got < size) {
            const ssize_t n = ::pread(m_source, data + *got, size_t(size - *got), offset + *got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failSource();
            if (n == 0)
                break;
            *got += n;
        }
        return true;
    }

    bool copyThroughWindow(qint64 from, qint64 length)
    {
        if (m_windowOffset < 0 || from < m_windowOffset ||
            from + length > m_windowOffset + m_window.size()) {
            m_window.resize(std::max<qsizetype>(WindowSize, length));
            qint64 got = 0;
            if (!readSource(m_window.data(), m_window.size(), from, &got))
                return false;
            m_window.resize(got);
            m_windowOffset = from;
            if (got < length)
                return failSource();
        }
        m_buffer.raw(QByteArrayView(m_window.constData() + (from - m_windowOffset), length));
        return flushIfFull();
    }

    bool copyByReading(qint64 from, qint64 length)
    {
        m_window.resize(WindowSize);
        m_windowOffset = -1;
        while (length > 0) {
            qint64 got = 0;
            if (!readSource(m_window.data(), std::min<qint64>(length, WindowSize), from, &got))
                return false;
            if (got == 0)
                return failSource();
            if (!writeAll(m_window.constData(), got))
                return false;
            from += got;
            length -= got;
        }
        return true;
    }

    bool failWrite()
    {
        error = systemError();
        return false;
    }

    bool failSource()
    {
        error = QStringLiteral("the previous history file could not be read: ") + systemError();
        sourceFailed = true;
        return false;
    }

    int m_fd;
    int m_source;
    JsonWriter &m_buffer;
    qint64 m_written = 0;
    QByteArray m_window;
    qint64 m_windowOffset = -1;
};

} // namespace

HistoryWriter::~HistoryWriter()
{
    forget();
}

QByteArray HistoryWriter::encode(const QList<CodableClipboardItem> &items)
{
    JsonWriter w;
    w.reserve(items.size() * 512 + 2);
    w.beginArray();
    for (const CodableClipboardItem &item : items)
        item.encode(w);
    w.endArray();
    return w.take();
}

bool HistoryWriter::write(const QString &path, const QList<CodableClipboardItem> &items,
                          QString *error)
{
    const bool reuse = m_source >= 0 && sourceUnchanged();
    if (!reuse)
        forget();
    m_placements.clear();
    bool written = false;
    if (reuse && fileHolds(path, items)) {
        // The file already holds exactly these bytes (a quit after the debounced write, or
        // right after the load): writing them again would change nothing but the time.
        m_lastReused = items.size();
        written = true;
    } else {
        bool sourceFailed = false;
        written = writeOnce(path, items, reuse, error, &sourceFailed);
        if (!written && sourceFailed) {
            // The old file let us down half-way: write everything anew rather than fail.
            forget();
            written = writeOnce(path, items, false, error, &sourceFailed);
        }
    }
    keepLongTexts(path, items);
    return written;
}

bool HistoryWriter::writeOnce(const QString &path, const QList<CodableClipboardItem> &items,
                              bool reuse, QString *error, bool *sourceFailed)
{
    if (const int fault = StorageFaults::historyWrite) {
        if (error)
            *error = qt_error_string(fault);
        return false;
    }
    PrivateTempFile file = PrivateTempFile::create(QFileInfo(path).absolutePath(),
                                                   PrivateTempFile::HistoryPrefix, error);
    if (file.fd() < 0)
        return false;
    const int fd = file.fd();
    Output out(fd, reuse ? m_source : -1, m_output);
    m_placements.clear();
    m_placements.reserve(size_t(items.size()));

    // A run of items that lie one after the other in the old file is copied in one go.
    struct Run
    {
        qint64 from = -1; // in the old file; -1 when no run is open
        qint64 to = 0;
        qint64 target = 0; // where `from` goes in the new file
    } run;
    const auto endRun = [&] {
        const bool ok = run.from < 0 || out.copy(run.from, run.to - run.from);
        run.from = -1;
        return ok;
    };

    bool ok = true;
    bool any = false; // an element written: the next one follows a comma
    const qsizetype lostBefore = m_lost.size();
    out.buffer().raw("[");
    for (qsizetype i = 0; i < items.size() && ok; ++i) {
        const CodableClipboardItem &item = items.at(i);
        const auto found = m_spans.find(item.id);
        Span *cached = found != m_spans.end() ? &found.value() : nullptr;
        Placement placement{cached, false, 0, 0};
        if (reuse && cached && cached->size > 0 && cached->exact && cached->item == item) {
            placement.copied = true;
            placement.size = cached->size;
            if (run.from >= 0 && cached->offset == run.to + 1) {
                // Next in the old file too, past the one byte between elements: the comma.
                placement.offset = run.target + (cached->offset - run.from);
                run.to = cached->offset + cached->size;
            } else {
                ok = endRun();
                if (any)
                    out.buffer().raw(",");
                any = true;
                run = Run{cached->offset, cached->offset + cached->size, out.position()};
                placement.offset = run.target;
            }
        } else {
            ok = endRun();
            // A long text is read back from the store: the item (and its comma) starts a fresh
            // buffer, so that a text that did not come back whole can be taken out again.
            const bool readsBack = item.content.isLong() && !item.content.isHeld();
            ok = ok && (!readsBack || out.flush());
            if (any)
                out.buffer().raw(",");
            placement.offset = out.position();
            const quint64 failed = ItemText::failedReads();
            out.buffer().restart();
            item.encode(out.buffer());
            if (ok && readsBack && ItemText::failedReads() != failed) {
                // Never written shorter than it is: the whole from the previous file when its
                // bytes there are this very text, else the item's previous element as it was.
                const bool previous = reuse && cached && cached->size > 0;
                // The buffer held the comma and the item only (flushed before them).
                if (previous && recoverText(item, *cached)) {
                    out.buffer().discardBytes();
                    out.buffer().restart();
                    if (any)
                        out.buffer().raw(",");
                    item.encode(out.buffer());
                } else if (previous) {
                    out.buffer().discardBytes();
                    if (any)
                        out.buffer().raw(",");
                    ok = out.copy(cached->offset, cached->size);
                    placement.copied = true;
                    logLine(QStringLiteral("[HistoryStore] Kept the stored form of an item "
                                           "whose text could not be read back"));
                } else {
                    // Nowhere to take it from whole: left out rather than written shorter as if
                    // it were whole; the others are written.
                    out.buffer().discardBytes();
                    m_lost.append({item.id, item.content.size()});
                    m_placements.push_back(Placement{cached, false, 0, 0});
                    continue;
                }
            }
            any = true;
            placement.size = out.position() - placement.offset;
            ok = ok && out.flushIfFull();
        }
        m_placements.push_back(placement);
    }
    ok = ok && endRun();
    out.buffer().raw("]");
    ok = ok && out.flush();

    struct stat written;
    if (ok && ::fstat(fd, &written) != 0) {
        out.error = systemError();
        ok = false;
    }
    if (ok && reuse && !sourceUnchanged()) {
        // Another program wrote into the old file while we copied from it.
        out.error = QStringLiteral("the previous history file changed during the save");
        out.sourceFailed = true;
        ok = false;
    }
    if (!ok) {
        if (error)
            *error = out.error;
        *sourceFailed = out.sourceFailed;
        m_lost.resize(lostBefore);
        return false;
    }
    for (qsizetype i = lostBefore; i < m_lost.size(); ++i) {
        if (!m_toldLost.contains(m_lost[i].id)) {
            keepAsideForLost(path);
            break;
        }
    }
    if (!file.commit(path, error)) {
        m_lost.resize(lostBefore);
        return false;
    }

    // Hold the new file open for the next write, once sure it is the file just written.
    const int source = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    auto held = source >= 0 ? std::make_shared<const HistoryFile>(source, path) : nullptr;
    struct stat opened;
    if (held && ::fstat(source, &opened) == 0 && opened.st_dev == written.st_dev &&
        opened.st_ino == written.st_ino && setSource(std::move(held))) {
        updateSpans(items);
    } else {
        forget();
    }
    m_lastReused = std::count_if(m_placements.cbegin(), m_placements.cend(),
                                 [](const Placement &p) { return p.copied; });
    // One very long text grows the buffer; it is not kept for the next write.
    if (m_output.capacity() > 8 * FlushSize)
        m_output = JsonWriter();
    return true;
}

bool HistoryWriter::recoverText(const CodableClipboardItem &item, const Span &cached) const
{
    return recoverText(item.id, item.content, cached);
}

bool HistoryWriter::recoverText(const QUuid &id, const ItemText &text, const Span &cached) const
{
    QByteArray element(cached.size + 2, Qt::Uninitialized);
    element[0] = '[';
    element[element.size() - 1] = ']';
    qint64 got = 0;
    while (got < cached.size) {
        const ssize_t n = ::pread(m_source, element.data() + 1 + got, size_t(cached.size - got),
                                  cached.offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    bool restored = false;
    QString error;
    HistoryReader::read(
        element, [](const QUuid &) { return false; },
        [&](HistoryReader::Element &stored) {
            const WholeText whole = stored.item.content.whole();
            restored = stored.item.id == id && whole && text.restoreWhole(whole.text());
        },
        &error);
    if (restored)
        logLine(QStringLiteral("[HistoryStore] A text of %1 characters was taken whole from the "
                               "history file")
                    .arg(text.size()));
    return restored;
}

void HistoryWriter::updateSpans(const QList<CodableClipboardItem> &items)
{
    // The entries are updated where they are (no second table), new ones inserted last since
    // an insertion may move the others; entries no item was placed in go.
    const quint32 generation = ++m_generation;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Placement &p = m_placements[size_t(i)];
        if (!p.cached)
            continue;
        if (p.cached->generation == generation) {
            p.cached->size = 0; // an id written twice: copy neither
            continue;
        }
        if (!p.copied)
            p.cached->item = items.at(i);
        p.cached->exact = true;
        p.cached->offset = p.offset;
        p.cached->size = p.size;
        p.cached->generation = generation;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Placement &p = m_placements[size_t(i)];
        if (p.cached)
            continue;
        const auto entry = m_spans.find(items.at(i).id);
        if (entry == m_spans.end())
            m_spans.insert(items.at(i).id, Span{items.at(i), p.offset, p.size, generation});
        else
            entry->size = 0;
    }
    m_spans.removeIf([generation](const Spans::iterator &it) {
        return it->generation != generation || it->size == 0;
    });
    m_sourceElements = std::count_if(m_placements.cbegin(), m_placements.cend(),
                                     [](const Placement &p) { return p.size > 0; });
}

void HistoryWriter::keepAsideForLost(const QString &path)
{
    struct stat st;
    const QByteArray from = QFile::encodeName(path);
    if (::stat(from.constData(), &st) != 0 || st.st_size == 0)
        return;
    const QString base = path + QStringLiteral(".lost-") + (stamp ? stamp() : QString());
    for (int n = 1; n < 1000; ++n) {
        const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(aside))
            continue;
        // A link needs no space; where there are none (some FUSE folders), a copy.
        if (::link(from.constData(), QFile::encodeName(aside).constData()) == 0 ||
            QFile::copy(path, aside))
            m_lostKeptAs = aside;
        return;
    }
}

QList<HistoryWriter::Lost> HistoryWriter::takeLost(QString *keptAs)
{
    QList<Lost> told;
    for (const Lost &lost : std::as_const(m_lost)) {
        if (!m_toldLost.contains(lost.id)) {
            m_toldLost.insert(lost.id);
            told.append(lost);
        }
    }
    m_lost.clear();
    *keptAs = std::exchange(m_lostKeptAs, QString());
    return told;
}

bool HistoryWriter::recoverLongText(const QUuid &id, const ItemText &text)
{
    const auto cached = m_spans.constFind(id);
    if (m_source < 0 || cached == m_spans.constEnd() || cached->size <= 0 || !sourceUnchanged() ||
        !recoverText(id, text, *cached))
        return false;
    if (m_longTexts)
        text.keepIn(m_longTexts);
    return true;
}

std::shared_ptr<LongTextFile> HistoryWriter::longTexts(const QString &folder)
{
    if (!m_longTexts) {
        m_longTexts = LongTextFile::openStore(folder);
        if (m_longTexts && onUnused)
            m_longTexts->whenUnused(onUnused);
    }
    return m_longTexts;
}

void HistoryWriter::keepLongTexts(const QString &path, const QList<CodableClipboardItem> &items)
{
    std::shared_ptr<LongTextFile> file;
    bool opened = false;
    if (m_longTexts)
        m_longTexts->beginHistory();
    const bool placed = qsizetype(m_placements.size()) == items.size();
    JsonWriter scratch;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CodableClipboardItem &item = items.at(i);
        if (!item.content.isLong())
            continue;
        if (item.content.isHeld()) {
            if (!opened) {
                opened = true;
                if (!m_longTexts && (file = longTexts(QFileInfo(path).absolutePath())))
                    file->beginHistory();
                file = m_longTexts;
            }
            item.content.keepIn(file);
        }
        // The item beside its text, so that it comes back when history.json cannot be read.
        const bool changed = placed && !m_placements[size_t(i)].copied;
        item.content.noteItem(
            [&] {
                scratch.discardBytes();
                scratch.restart();
                CodableClipboardItem bare = item;
                bare.content = ItemText();
                bare.encode(scratch);
                return scratch.bytes().toByteArray();
            },
            changed);
    }
    // The texts this write stored are indexed, those it dropped go.
    if (m_longTexts)
        m_longTexts->commit();
}

void HistoryWriter::adoptFile(std::shared_ptr<const HistoryFile> file, Spans spans,
                              const struct stat &asRead, qsizetype elements)
{
    if (!setSource(std::move(file)))
        return;
    const auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (asRead.st_size != m_sourceSize || !same(asRead.st_mtim, m_sourceTime) ||
        !same(asRead.st_ctim, m_sourceChangeTime)) {
        forget();
        return;
    }
    m_spans = std::move(spans);
    m_sourceElements = elements;
}

bool HistoryWriter::setSource(std::shared_ptr<const HistoryFile> file)
{
    m_file = std::move(file);
    m_source = m_file ? m_file->fd() : -1;
    struct stat st;
    if (m_source < 0 || ::fstat(m_source, &st) != 0) {
        forget();
        return false;
    }
    m_sourceSize = st.st_size;
    m_sourceTime = st.st_mtim;
    m_sourceChangeTime = st.st_ctim;
    return true;
}

void HistoryWriter::forget()
{
    m_file.reset();
    m_source = -1;
    m_sourceSize = -1;
    m_sourceElements = -1;
    m_spans.clear();
}

bool HistoryWriter::fileHolds(const QString &path, const QList<CodableClipboardItem> &items) const
{
    struct stat named, held;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0 || ::fstat(m_source, &held) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return false;
    // As many items as the file has elements, each unchanged since it was read or written
    // there, in the file's order: then they are exactly its elements. In another spelling the
    // spaces between them are unknown, so they are counted rather than measured.
    if (items.size() != m_sourceElements)
        return false;
    qint64 after = 0;
    for (const CodableClipboardItem &item : items) {
        const auto cached = m_spans.constFind(item.id);
        if (cached == m_spans.constEnd() || cached->size <= 0 || cached->offset < after ||
            !(cached->item == item))
            return false;
        after = cached->offset + cached->size;
    }
    return true;
}

bool HistoryWriter::sourceUnchanged() const
{
    struct stat st;
    // The change time too: another program can restore the modification time (touch -r, tools
    // that keep times), never the change time.
    const auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return ::fstat(m_source, &st) == 0 && st.st_size == m_sourceSize &&
           same(st.st_mtim, m_sourceTime) && same(st.st_ctim, m_sourceChangeTime);
}

} // namespace sw
