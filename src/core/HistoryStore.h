#pragma once

#include "core/ClipboardItem.h"
#include "core/CodableClipboardItem.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace sw {

class Clock;
class HistoryFile;
class RTFStore;

// The history on disk: one compact JSON array in "history.json", newest item first.
// save() keeps only the newest snapshot and writes it 1.5 s after the last call, off the main
// thread, and never more than 5 s after the first unwritten one, so a steady stream of changes
// still reaches the disk; saveNow() writes at once. Writes are serialised and never let an older
// snapshot replace a newer one or resurrect a cleared file. Reading and writing stream through the
// file (HistoryReader, HistoryWriter): an item unchanged since the last write or the load is copied
// from the old file, not encoded again.
// Main thread only, except the background flush.
class HistoryStore
{
public:
    HistoryStore(QString filePath, const RTFStore &rtfStore, Scheduler &scheduler,
                 const Clock &clock);
    ~HistoryStore();

    QString filePath() const;

    // Reads the whole file, once the temporary files a crash left are removed (PrivateTempFile).
    // A file that exists but cannot be read is renamed aside as
    // "history.json.corrupt-<yyyyMMdd-HHmmss>" (until that rename succeeds, each save tries it
    // again and no save replaces the file); the history then holds the items it still held whole
    // before the fault, and every long text of the store that none of them holds, as the item
    // that last held it.
    QList<ClipboardItem> load();
    // The same in steps, so that a large file shows its newest items at once: loadNewest()
    // answers the newest items of a large file (a screenful and more) and leaves the rest for
    // finishLoad(), or answers the whole of a smaller one. restReader() is a task that reads the
    // rest on any thread (empty when nothing is left); finishLoad() then takes what it read, or
    // reads it itself, or waits for the thread reading it. finishLoad() appends the rest to the
    // newest items loadNewest() gave (items must be exactly them), or replaces them when the
    // file had to be read again; on a fault it empties them and keeps the file aside as load()
    // does. It answers whether items changed. Until it ran, nothing may be saved or cleared: the
    // caller holds every change.
    QList<ClipboardItem> loadNewest();
    // From which file size loadNewest() gives the newest items first, and about how many bytes
    // of the file they take (a screenful and more, read in a few milliseconds). Tests make
    // both small.
    static inline std::atomic<qint64> inStepsFromBytes{qint64(8) << 20};
    static inline std::atomic<qint64> newestBytes{qint64(1) << 20};
    bool isLoading() const;
    // withItems, when given, sees the whole list finishLoad() will answer, on the thread that
    // read the rest, before finishLoad() can take it (not when finishLoad() read it itself).
    using ItemsVisitor = std::function<void(const QList<ClipboardItem> &)>;
    std::function<void()> restReader(ItemsVisitor withItems = {}) const;
    bool finishLoad(QList<ClipboardItem> &items);
    // True after a load that found a file it could not read (known once the load finished).
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    // How long after the load the store of long texts checks its records, on a worker: a
    // record whose bytes no longer give its text is stored again from the history file while
    // that still holds it.
    static constexpr std::chrono::milliseconds CheckDelay{20000};
    // Runs with a message for people when texts could not be had whole (a save leaves their
    // items out): on the main thread.
    void setProblemHandler(std::function<void(const QString &message)> handler);

    void save(const QList<ClipboardItem> &items);
    void saveNow(const QList<ClipboardItem> &items);
    void clear();

    // Runs `done` on a later main-thread turn once every snapshot handed over so far is on disk
    // (or the file was cleared); dropped when `context` or the store goes first. A write that
    // fails keeps it waiting for the next one that lands; or, when `failed` is given, runs
    // `failed` with the reason instead once a write carrying those snapshots fails.
    void whenSaved(const QObject *context, std::function<void()> done,
                   std::function<void(const QString &error)> failed = {});
    // Starts writing the snapshot handed over to save() at once, on a worker, without waiting
    // for the debounce (an import that reports only once its clips are on disk).
    void flushInBackground();
    // Whether every snapshot handed over so far is on disk.
    bool isSaved() const;

    // How many items the last completed write copied from the previous file.
    qsizetype lastReusedCount() const;

    struct State;

private:
    struct Loading;

    void failLoad(const QString &error, bool regularFile);
    // After a load that failed: the items the file still held whole, and the store's texts.
    QList<ClipboardItem> salvage(Loading &loading);
    // Checks the store's records of the loaded long texts after CheckDelay.
    void checkLater(const QList<ClipboardItem> &items);
    // Indexes the store of long texts and lets go of what nothing uses, on a worker (cleared:
    // the history is now empty).
    void commitLongTexts(bool cleared = false);
    QString stampNow() const;
    // Lets the store of long texts (when there is one) drop the texts of a history without any.
    void settleLongTexts();
    void keepAside();
    void notifySaved();

    struct Waiter
    {
        quint64 sequence;
        QPointer<const QObject> context;
        std::function<void()> done;
        std::function<void(const QString &)> failed;
    };

    std::shared_ptr<State> m_state;
    const RTFStore &m_rtfStore;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    // Guards the debounce timer: it dies with the store.
    QObject m_receiver;
    TaskHandle m_debounce;
    TaskHandle m_maxWait;
    QList<Waiter> m_waiters;
    bool m_lastLoadFailed = false;
    std::shared_ptr<Loading> m_loading; // a load not finished yet
    TaskHandle m_check;
    QList<std::pair<QUuid, ItemText>> m_checkTexts; // until the check takes them
    // A file that could not be read, held open while the texts taken from it may be checked.
    std::shared_ptr<const HistoryFile> m_unreadable;
};

} // namespace sw
