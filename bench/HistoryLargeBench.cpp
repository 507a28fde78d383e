// Load and save of a very large history: 10,000 texts of 10-100 KB (a file of about 550 MB),
// generated into a temporary folder. Opt-in, as it needs a minute and 2 GB of memory:
//   STASHWELL_BENCH_LARGE=1 build/bin/bench_historylarge
// The benchmarks run in order and share the loaded history; the RSS counters are MiB of the
// whole process (VmRSS after the step, VmHWM during it), long_texts_disk_mib what the store of
// the long texts takes on disk, long_texts_written_mib what the load wrote into it (every text
// at the first load, which finds the store empty; nothing at a later one).
#include "BenchHistory.h"
#include "ProcessFigures.h"
#include "core/CodableClipboardItem.h"
#include "core/HistoryStore.h"
#include "core/JsonWriter.h"
#include "core/LongTextFile.h"
#include "core/RTFStore.h"
#include "core/StorageFaults.h"
#include "drawer/search/FuzzySearch.h"
#include "platform/memory/ManualScheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using sw::bench::processCpuSeconds;
using sw::bench::resetPeak;
using sw::bench::statusMiB;

using namespace std::chrono_literals;

constexpr int ItemCount = sw::bench::LongTextItemCount;

bool enabled()
{
    return qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") == 1;
}

// Disk space of the store of long texts in folder, MiB.
double storeMiB(const QString &folder)
{
    struct stat st;
    const QByteArray path =
        QFile::encodeName(folder + QLatin1Char('/') + sw::LongTextFile::StoreName);
    return ::stat(path.constData(), &st) == 0 ? double(st.st_blocks) * 512 / (1 << 20) : 0;
}

struct Large
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.json"));
    sw::ManualScheduler scheduler;
    sw::RTFStore rtf{dir.path()};
    std::unique_ptr<sw::HistoryStore> store;
    QList<sw::ClipboardItem> items;
    qint64 fileBytes = 0;

    Large()
    {
        // A file kept by an earlier run (STASHWELL_BENCH_LARGE_FROM=<path>), so that a profile
        // of the load is not half the writing of the file.
        const QString from = qEnvironmentVariable("STASHWELL_BENCH_LARGE_FROM");
        if (!from.isEmpty() && QFile::copy(from, path))
            fileBytes = QFileInfo(path).size();
        else
            fileBytes = sw::bench::writeLongTextHistory(path);
        // A copy to measure other readers with (STASHWELL_BENCH_LARGE_COPY=<path>).
        const QString copy = qEnvironmentVariable("STASHWELL_BENCH_LARGE_COPY");
        if (!copy.isEmpty()) {
            QFile::remove(copy);
            QFile::copy(path, copy);
        }
    }
};

Large &large()
{
    static Large instance;
    return instance;
}

bool skipUnlessEnabled(benchmark::State &state)
{
    if (enabled())
        return false;
    state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
    return true;
}

// One load as a start does it. `fresh`: with no store of long texts yet (the first start that
// has a history but no store), so every long text is written into it.
void largeLoad(benchmark::State &state, bool fresh)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    for (auto _ : state) {
        state.PauseTiming();
        l.items.clear();
        l.store.reset();
        if (fresh) {
            QFile::remove(l.dir.filePath(sw::LongTextFile::StoreName));
            QFile::remove(l.dir.filePath(sw::LongTextFile::IndexName));
        }
        const double before = statusMiB("VmRSS:");
        resetPeak();
        const double cpu = processCpuSeconds();
        const quint64 written = sw::LongTextFile::writtenBytes();
        state.ResumeTiming();
        l.store = std::make_unique<sw::HistoryStore>(l.path, l.rtf, l.scheduler, l.scheduler);
        l.items = l.store->load();
        state.PauseTiming();
        state.counters["process_cpu_s"] = processCpuSeconds() - cpu;
        state.counters["long_texts_written_mib"] =
            double(sw::LongTextFile::writtenBytes() - written) / (1 << 20);
        state.counters["rss_before_mib"] = before;
        state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
        state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
        state.counters["long_texts_disk_mib"] = storeMiB(l.dir.path());
        state.ResumeTiming();
    }
    state.counters["items"] = double(l.items.size());
    state.counters["heads_on_disk"] =
        double(std::count_if(l.items.cbegin(), l.items.cend(), [](const sw::ClipboardItem &item) {
            return !item.content.isHeadInMemory();
        }));
    state.counters["file_mib"] = double(l.fileBytes) / (1 << 20);
}

void BM_LargeFirstLoad(benchmark::State &state)
{
    largeLoad(state, true);
}
BENCHMARK(BM_LargeFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// A start whose history and store are as the last run left them: nothing written.
void BM_LargeLoad(benchmark::State &state)
{
    largeLoad(state, false);
}
BENCHMARK(BM_LargeLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// A start in steps, as the program's: the newest items, the rest read on another thread, then
// its hand-over on this one (the main thread's, while the user may be typing), timed.
void BM_LargeRestHandover(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    qsizetype newest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        l.items.clear();
        l.store.reset();
        l.store = std::make_unique<sw::HistoryStore>(l.path, l.rtf, l.scheduler, l.scheduler);
        l.items = l.store->loadNewest();
        newest = l.items.size();
        std::thread reader(l.store->restReader());
        reader.join();
        // What the hand-over starts on workers is not the main thread's.
        l.scheduler.holdBackground(true);
        state.ResumeTiming();
        l.store->finishLoad(l.items);
        state.PauseTiming();
        l.scheduler.holdBackground(false);
        l.scheduler.runBackground();
        state.ResumeTiming();
    }
    state.counters["newest_items"] = double(newest);
    state.counters["items"] = double(l.items.size());
}
BENCHMARK(BM_LargeRestHandover)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first keystroke after the load: one search of the whole history, which asks every long
// text's stored bytes for the query and decodes the heads that hold it ("q": most do).
void BM_LargeFirstSearch(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    // Another query: STASHWELL_BENCH_QUERY (a word of the catalogs' texts, say).
    const QString query = qEnvironmentVariable("STASHWELL_BENCH_QUERY", QStringLiteral("q"));
    state.SetLabel(query.toStdString());
    for (auto _ : state) {
        resetPeak();
        const double cpu = processCpuSeconds();
        const QList<sw::ClipboardItem> found = sw::FuzzySearch::search(query, l.items);
        benchmark::DoNotOptimize(found.size());
        state.PauseTiming();
        state.counters["process_cpu_s"] = processCpuSeconds() - cpu;
        state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
        sw::FuzzySearch::waitForSummaries();
        state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

// Typing a query into the drawer's search field over the loaded history: one keystroke is one
// search of the whole history (after a first search, as a user's first keystroke makes, and the
// search forms it leaves to keep in the background).
void BM_LargeSearchKeystroke(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    static const QString queries[] = {QStringLiteral("q"),     QStringLiteral("qu"),
                                      QStringLiteral("qui"),   QStringLiteral("quic"),
                                      QStringLiteral("quick"), QStringLiteral("zebra")};
    sw::FuzzySearch::search(queries[0], l.items);
    sw::FuzzySearch::waitForSummaries();
    sw::FuzzySearch::waitForHeads();
    // The first search and the background reader that keeps every search form after it.
    state.counters["reader_peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["after_reader_rss_mib"] = statusMiB("VmRSS:");
    resetPeak();
    int n = 0;
    for (auto _ : state) {
        const QList<sw::ClipboardItem> found =
            sw::FuzzySearch::search(queries[n++ % std::size(queries)], l.items);
        benchmark::DoNotOptimize(found.size());
    }
    sw::FuzzySearch::waitForSummaries();
    state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
}
BENCHMARK(BM_LargeSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(12);

// The store's check after the start: every loaded long text's record read and checked, as the
// worker does CheckDelay after the load (off the start's CPU until idle).
void BM_LargeStoreCheck(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        qsizetype whole = 0;
        for (const sw::ClipboardItem &item : std::as_const(l.items))
            whole += item.content.checkStored();
        benchmark::DoNotOptimize(whole);
        state.counters["process_cpu_s"] = processCpuSeconds() - cpu;
    }
}
BENCHMARK(BM_LargeStoreCheck)->Unit(benchmark::kMillisecond)->Iterations(2);

// Pasting the largest item: its whole text, as the clipboard is given it.
void BM_LargeWholeTextOfLargest(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    qsizetype largest = 0;
    for (qsizetype i = 1; i < l.items.size(); ++i) {
        if (l.items[i].content.size() > l.items[largest].content.size())
            largest = i;
    }
    for (auto _ : state) {
        const QString whole = l.items[largest].content.whole().text();
        benchmark::DoNotOptimize(whole.size());
    }
    state.counters["units"] = double(l.items[largest].content.size());
}
BENCHMARK(BM_LargeWholeTextOfLargest)->Unit(benchmark::kMicrosecond)->Iterations(20);

// Quit right after the start: the file already holds the history, nothing is written.
void BM_LargeSaveNow(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    resetPeak();
    for (auto _ : state)
        l.store->saveNow(l.items);
    state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["reused"] = double(l.store->lastReusedCount());
}
BENCHMARK(BM_LargeSaveNow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The debounced write after one new copy, on the calling thread (the manual scheduler runs
// background work inline): its CPU time is the goal's measure, its real time also that of a
// quit with a copy not yet written (the same write).
void BM_LargeSaveAfterOneCopy(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    int n = 0;
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        sw::ClipboardItem item;
        item.timestamp = QDateTime::currentDateTimeUtc();
        item.content = QStringLiteral("a new copy %1").arg(n++);
        l.items.prepend(item);
        state.ResumeTiming();
        l.store->save(l.items);
        l.scheduler.advance(1500ms);
    }
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["reused"] = double(l.store->lastReusedCount());
}
BENCHMARK(BM_LargeSaveAfterOneCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with a new copy of 100 KB, which leaves memory into the private copy of the long
// texts after the write.
void BM_LargeSaveAfterOneLongCopy(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    int n = 0;
    const double diskBefore = storeMiB(l.dir.path());
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        sw::ClipboardItem item;
        item.timestamp = QDateTime::currentDateTimeUtc();
        item.content = sw::bench::proseText(ItemCount + n++, 100 * 1024);
        l.items.prepend(item);
        state.ResumeTiming();
        l.store->save(l.items);
        l.scheduler.advance(1500ms);
    }
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["reused"] = double(l.store->lastReusedCount());
    state.counters["long_texts_disk_mib_added"] = storeMiB(l.dir.path()) - diskBefore;
}
BENCHMARK(BM_LargeSaveAfterOneLongCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// Another program writes into history.json in place (one byte here): the next save cannot copy
// from it and writes every text again, the long ones read back from their private copy.
void BM_LargeSaveAfterRewriteInPlace(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(l.path);
            file.open(QIODevice::ReadWrite);
            file.seek(0);
            file.write(" ");
        }
        state.ResumeTiming();
        l.store->saveNow(l.items);
    }
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
    state.counters["reused"] = double(l.store->lastReusedCount());
    state.counters["long_texts_disk_mib"] = storeMiB(l.dir.path());
}
BENCHMARK(BM_LargeSaveAfterRewriteInPlace)->Unit(benchmark::kMillisecond)->Iterations(2);

// A store that has not read or written the file encodes everything.
void BM_LargeSaveNowEncodingAll(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    resetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        l.store = std::make_unique<sw::HistoryStore>(l.path, l.rtf, l.scheduler, l.scheduler);
        state.ResumeTiming();
        l.store->saveNow(l.items);
    }
    state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
    state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
    state.counters["reused"] = double(l.store->lastReusedCount());
}
BENCHMARK(BM_LargeSaveNowEncodingAll)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same load into memory the process has touched before: the heap keeps what the previous
// load freed (malloc is tuned for that, so this runs last). On virtual machines where a first
// touch of a page is expensive, the difference to BM_LargeLoad is that cost, not the reader's.
void BM_LargeLoadReusingMemory(benchmark::State &state)
{
    if (skipUnlessEnabled(state))
        return;
    Large &l = large();
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    for (auto _ : state) {
        state.PauseTiming();
        l.items.clear();
        l.store.reset();
        l.store = std::make_unique<sw::HistoryStore>(l.path, l.rtf, l.scheduler, l.scheduler);
        l.items = l.store->load();
        l.items.clear();
        l.store.reset();
        resetPeak();
        state.ResumeTiming();
        l.store = std::make_unique<sw::HistoryStore>(l.path, l.rtf, l.scheduler, l.scheduler);
        l.items = l.store->load();
    }
    state.counters["steady_rss_mib"] = statusMiB("VmRSS:");
}
BENCHMARK(BM_LargeLoadReusingMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The private copy of long texts under churn: a history limit of 25 and 2,000 distinct texts of
// about 41 KB copied one after another, each saved as the program saves (debounced, on the
// save's worker). Arg 1 forces a file system that cannot punch holes (FUSE, NFS). Counters:
// compactions per 1,000 texts, mean and longest compaction in ms, the copy's disk use after the
// churn and the bytes its texts in use take, MiB. Not opt-in: it needs a few seconds.
namespace {

void BM_LongTextChurn(benchmark::State &state)
{
    constexpr int Limit = 25;
    constexpr int Texts = 2000;
    sw::StorageFaults::noHolePunching = state.range(0) == 1;
    double diskMiB = 0;
    double liveMiB = 0;
    quint64 compactions = 0;
    quint64 nanoseconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        sw::ManualScheduler scheduler;
        sw::RTFStore rtf{dir.path()};
        sw::HistoryStore store(dir.filePath(QStringLiteral("history.json")), rtf, scheduler,
                               scheduler);
        const quint64 countBefore = sw::LongTextFile::compactionCount();
        const quint64 timeBefore = sw::LongTextFile::compactionNanoseconds();
        QList<sw::ClipboardItem> items;
        for (int i = 0; i < Texts; ++i) {
            sw::ClipboardItem item;
            item.timestamp = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
            item.content = sw::bench::proseText(i, 41 * 1024);
            items.prepend(std::move(item));
            if (items.size() > Limit)
                items.removeLast();
            store.save(items);
            scheduler.advance(1500ms);
        }
        compactions = sw::LongTextFile::compactionCount() - countBefore;
        nanoseconds = sw::LongTextFile::compactionNanoseconds() - timeBefore;
        diskMiB = storeMiB(dir.path());
        qint64 live = 0;
        for (const sw::ClipboardItem &item : std::as_const(items))
            live += item.content.isLong() ? (qint64(item.content.size()) + 4095) / 4096 * 4096 : 0;
        liveMiB = double(live) / (1 << 20);
    }
    sw::StorageFaults::noHolePunching = false;
    state.counters["compactions_per_1000_texts"] = double(compactions) * 1000 / Texts;
    state.counters["ms_per_compaction"] =
        compactions ? double(nanoseconds) / double(compactions) / 1e6 : 0;
    state.counters["longest_compaction_ms"] =
        double(sw::LongTextFile::longestCompactionNanoseconds()) / 1e6;
    state.counters["long_texts_disk_mib"] = diskMiB;
    state.counters["texts_in_use_mib"] = liveMiB;
}
BENCHMARK(BM_LongTextChurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One compaction of a copy whose texts in use are large: 2,000 texts of 41 KB in use (82 MiB)
// and as many freed where holes cannot be punched. The time grows with the bytes in use; it
// runs on the save's worker, never on the main thread.
void BM_LongTextCompaction(benchmark::State &state)
{
    constexpr int InUse = 2000;
    sw::StorageFaults::noHolePunching = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto file = sw::LongTextFile::create(dir.path());
        QList<qint64> records;
        for (int i = 0; i < 2 * InUse + 100; ++i)
            records.append(file->append(sw::bench::proseText(i, 41 * 1024).toUtf8()));
        for (int i = 0; i < InUse + 100; ++i)
            file->release(records[2 * i < records.size() ? 2 * i : i]);
        ::sync();
        state.ResumeTiming();
        benchmark::DoNotOptimize(file->compactIfWasteful());
        state.PauseTiming();
        state.counters["in_use_mib"] = double(file->liveBytes()) / (1 << 20);
        state.counters["disk_mib_after"] = double(file->diskBytes()) / (1 << 20);
        file.reset();
        state.ResumeTiming();
    }
    sw::StorageFaults::noHolePunching = false;
}
BENCHMARK(BM_LongTextCompaction)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
