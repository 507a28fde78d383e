#pragma once

#include "core/CodableClipboardItem.h"
#include "core/HistoryFile.h"
#include "core/JsonWriter.h"
#include "core/LongTextFile.h"
#include "platform/IdKey.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace sw {

// Writes history.json: streams the array into a QSaveFile (a temporary file that replaces the
// old one only when complete) and copies every item that is unchanged since the last write,
// or since the load, from the previous file instead of encoding it again. So a save after one
// new copy costs the new item plus the copy, done by the kernel.
//
// The encoded-bytes cache is on disk: for each item written, its stored form (sharing the
// item's strings, so nothing is held twice) and where its bytes lie in the file. An item is
// copied only when its stored form equals the cached one field by field, so any change, in
// place or not, is encoded anew. The previous file stays open: the bytes copied are the ones
// written even when the path was replaced meanwhile; a file changed in place (size,
// modification or change time) is not copied from. When the file at the path already holds exactly
// the items a write would give, spelled as a write would or as another program did (spaces,
// escapes), nothing is written.
//
// Not thread-safe: HistoryStore serialises every call.
class HistoryWriter
{
public:
    // Where one item's encoded object lies in the current file.
    struct Span
    {
        CodableClipboardItem item;
        qint64 offset = 0;
        qint64 size = 0;
        quint32 generation = 0; // the write that last placed it
        // Whether the bytes are exactly what write() writes for the item; else they are the
        // same item in another program's spelling: never copied (a write is compact), but a
        // file of such elements that holds exactly the items needs no write.
        bool exact = true;
    };
    using Spans = IdHash<Span>;

    HistoryWriter() = default;
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter &) = delete;
    HistoryWriter &operator=(const HistoryWriter &) = delete;

    // Writes the file atomically; on failure the previous file stays as it was. An item whose
    // long text can be had whole from nowhere is left out (never written shorter as if whole):
    // the others are written, and the file it replaces is kept aside (see lost()).
    bool write(const QString &path, const QList<CodableClipboardItem> &items, QString *error);
    // After a load: the file just read, as it was when read (asRead), how many elements it has,
    // and the spans of its items that hold exactly what write() would write for them, or the
    // same in another spelling. A file changed since is not copied from.
    void adoptFile(std::shared_ptr<const HistoryFile> file, Spans spans, const struct stat &asRead,
                   qsizetype elements);
    // The file is gone: nothing can be copied from it any more.
    void forget();

    // How many items the last write copied instead of encoding (tests and benchmarks).
    qsizetype lastReusedCount() const { return m_lastReused; }

    // The private file that long texts leave memory into (see LongTextFile), created in folder
    // on first use; null when the folder cannot hold one. After every write (landed or not),
    // each long text written that was still whole in memory moves there.
    std::shared_ptr<LongTextFile> longTexts(const QString &folder);

    // Indexes the store's new texts and lets go of those nothing uses (see LongTextFile);
    // cleared: the history is now empty, so the index names none.
    void commitLongTexts(bool cleared = false)
    {
        if (!m_longTexts)
            return;
        if (cleared)
            m_longTexts->beginHistory();
        m_longTexts->commit();
    }

    // An item the writes left out as its text could not be had whole: its id and length.
    struct Lost
    {
        QUuid id;
        qsizetype units = 0;
    };
    // The items left out since the last call that were not told before, and where the file
    // they replaced was kept (empty when none was).
    QList<Lost> takeLost(QString *keptAs);
    // An item whose text could not be had whole (left out of the next writes): told at the next
    // takeLost(), the file at path kept aside first.
    void noteLost(const QString &path, const QUuid &id, qsizetype units)
    {
        if (!m_toldLost.contains(id))
            keepAsideForLost(path);
        m_lost.append({id, units});
    }
    // Gives the name under which a file is kept aside ("yyyyMMdd-HHmmss").
    std::function<QString()> stamp;
    // Runs on any thread once a text of the store is let go (LongTextFile::whenUnused).
    std::function<void()> onUnused;
    // The store of long texts when it was opened.
    std::shared_ptr<LongTextFile> openedLongTexts() const { return m_longTexts; }
    // A long text found changed in the store: taken whole from the current file when the item's
    // element there is that text (answers whether it was), and stored again.
    bool recoverLongText(const QUuid &id, const ItemText &text);

    // Moves the long texts in use into a fresh store when the old one wastes too much
    // disk (see LongTextFile). Copies them all: call it on a worker.
    void compactLongTexts()
    {
        if (m_longTexts)
            m_longTexts->compactIfWasteful();
    }

    // The whole array in memory, with the same bytes as the file.
    static QByteArray encode(const QList<CodableClipboardItem> &items);

private:
    // Where one item of a write went; applied to the cache once the file is in place.
    struct Placement
    {
        Span *cached; // the item's cache entry, or null
        bool copied;
        qint64 offset;
        qint64 size;
    };

    bool writeOnce(const QString &path, const QList<CodableClipboardItem> &items, bool reuse,
                   QString *error, bool *sourceFailed);
    void updateSpans(const QList<CodableClipboardItem> &items);
    // Gives a long text that its store could not give back its whole from the item's
    // element in the previous file, when the bytes there are that text.
    bool recoverText(const CodableClipboardItem &item, const Span &cached) const;
    bool recoverText(const QUuid &id, const ItemText &text, const Span &cached) const;
    // Links the file at path aside before a write that leaves an item out replaces it.
    void keepAsideForLost(const QString &path);
    bool sourceUnchanged() const;
    bool fileHolds(const QString &path, const QList<CodableClipboardItem> &items) const;
    bool setSource(std::shared_ptr<const HistoryFile> file);
    void keepLongTexts(const QString &path, const QList<CodableClipboardItem> &items);

    std::shared_ptr<const HistoryFile> m_file;
    std::shared_ptr<LongTextFile> m_longTexts;
    int m_source = -1; // m_file's descriptor
    qint64 m_sourceSize = -1;
    qsizetype m_sourceElements = -1;
    timespec m_sourceTime{};
    timespec m_sourceChangeTime{};
    Spans m_spans;
    quint32 m_generation = 0;
    // Kept from write to write, so saves reuse memory already in use.
    std::vector<Placement> m_placements;
    JsonWriter m_output;
    qsizetype m_lastReused = 0;
    QList<Lost> m_lost;
    IdSet m_toldLost;
    QString m_lostKeptAs;
};

} // namespace sw
