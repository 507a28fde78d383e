#pragma once

#include "core/ClipboardItem.h"
#include "core/CodableClipboardItem.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace sw {

class Clock;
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
    // "history.json.corrupt-<yyyyMMdd-HHmmss>" and the history starts empty; until that rename
    // succeeds (each save tries it again) no save replaces the file.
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
    std::function<void()> restReader() const;
    bool finishLoad(QList<ClipboardItem> &items);
    // True after a load that found a file it could not read (known once the load finished).
    bool lastLoadFailed() const { return m_lastLoadFailed; }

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
    // Indexes the store of long texts and lets go of what nothing uses, on a worker.
    void commitLongTexts();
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
};

} // namespace sw
