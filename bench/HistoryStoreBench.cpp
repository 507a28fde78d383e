// Load and save of a large history: 10,000 text items of about 200 characters and 500 images.
#include "core/HistoryReader.h"
#include "core/HistoryStore.h"
#include "core/HistoryWriter.h"
#include "core/RTFStore.h"
#include "platform/memory/ManualScheduler.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Builds the same list on each call: timestamps start from a fixed UTC date and lie one second
// apart, and nothing is random, so runs stay comparable.
QList<sw::ClipboardItem> largeHistory()
{
    QList<sw::ClipboardItem> items;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 10500; ++i) {
        sw::ClipboardItem item;
        item.timestamp = start.addSecs(i);
        item.sourceApp =
            sw::SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        // Picks i = 20, 41, ... 10499, which is 10500 / 21 = 500 images and leaves 10,000 texts.
        if (i % 21 == 20) {
            item.type = sw::ClipboardItem::ClipboardType::Image;
            item.content = QStringLiteral("1920×1080");
            item.hasImage = true;
            // The product wraps modulo 2^64, and because the multiplier is odd, different values
            // of i still give different hashes.
            item.imageHash = QString::number(0x9e3779b97f4a7c15ull * (i + 1), 16);
        } else {
            item.content =
                QStringLiteral("Item %1: ").arg(i) +
                QStringLiteral(
                    "The quick brown fox jumps over the lazy dog, \"quoted\" and\ttabbed. ")
                    .repeated(3);
            // The sentence is 66 characters, so three of them make 198, and the prefix adds 8
            // ("Item 0: ") to 12 ("Item 10499: "). The cut therefore leaves every text at exactly
            // 200.
            item.content = item.content.whole().text().left(200);
            // Image indices leave a remainder of 6 when divided by 7, so no multiple of 7 is lost
            // to them: 1,500 of the texts get the tag.
            if (i % 7 == 0)
                item.detectedTags.insert(sw::ContentTag::Code);
        }
        items.append(item);
    }
    return items;
}

// Members initialise in declaration order, and newStore() already uses path, rtf and scheduler, so
// store has to stay below them. Destruction runs the other way round, so the folder is removed
// last.
struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.json"));
    sw::ManualScheduler scheduler;
    sw::RTFStore rtf{dir.path()};
    std::unique_ptr<sw::HistoryStore> store = newStore();
    QList<sw::ClipboardItem> items = largeHistory();

    std::unique_ptr<sw::HistoryStore> newStore()
    {
        // One manual scheduler fills both scheduler parameters, so advancing it drives all the
        // timed work of the store. Stores made here share the path, which lets a new one load what
        // an earlier one saved.
        return std::make_unique<sw::HistoryStore>(path, rtf, scheduler, scheduler);
    }
};

// Quit after a start: the store read the file, so every item is copied from it.
void BM_HistorySaveNow(benchmark::State &state)
{
    Fixture f;
    f.store->saveNow(f.items);
    f.store = f.newStore();
    f.items = f.store->load();
    for (auto _ : state)
        f.store->saveNow(f.items);
    // Set once after the loop, so it is the figure of the last save and not a sum; compare it with
    // the 10,500 items.
    state.counters["reused"] = double(f.store->lastReusedCount());
    state.SetItemsProcessed(state.iterations() * f.items.size());
}
BENCHMARK(BM_HistorySaveNow)->Unit(benchmark::kMillisecond);

// A store with nothing to copy from encodes every item.
void BM_HistorySaveNowEncodingAll(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        // The assignment also destroys the previous store, so it belongs in the paused part too.
        f.store = f.newStore();
        state.ResumeTiming();
        f.store->saveNow(f.items);
    }
    state.SetItemsProcessed(state.iterations() * f.items.size());
}
BENCHMARK(BM_HistorySaveNowEncodingAll)->Unit(benchmark::kMillisecond);

// The debounced write after one new copy (background work runs inline here).
void BM_HistorySaveAfterOneCopy(benchmark::State &state)
{
    Fixture f;
    f.store->saveNow(f.items);
    // Lives outside the loop so that each new item gets its own text: "a new copy 0", "a new copy
    // 1" and so on. The history grows by one item per iteration.
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sw::ClipboardItem item;
        item.timestamp = QDateTime::currentDateTimeUtc();
        item.content = QStringLiteral("a new copy %1").arg(n++);
        f.items.prepend(item);
        state.ResumeTiming();
        f.store->save(f.items);
        // save() puts the write off; moving the manual clock on by 1.5 s lets it run inside the
        // timed region.
        f.scheduler.advance(1500ms);
    }
    state.counters["reused"] = double(f.store->lastReusedCount());
}
BENCHMARK(BM_HistorySaveAfterOneCopy)->Unit(benchmark::kMillisecond);

// A load at start: a new store each time; the previous one and its items go untimed.
void BM_HistoryLoad(benchmark::State &state)
{
    Fixture f;
    f.store->saveNow(f.items);
    QList<sw::ClipboardItem> loaded;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, the assignment from load() would free the previous items while the clock
        // runs.
        loaded.clear();
        f.store = f.newStore();
        state.ResumeTiming();
        loaded = f.store->load();
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * f.items.size());
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond);

// What the main thread pays per change: converting the history for the debounced write.
void BM_HistorySaveDebounced(benchmark::State &state)
{
    Fixture f;
    // The scheduler is not advanced here, so the delayed write stays out of the figure.
    for (auto _ : state)
        f.store->save(f.items);
}
BENCHMARK(BM_HistorySaveDebounced)->Unit(benchmark::kMillisecond);

// The parse alone, from memory, to see where loading spends its time.
void BM_HistoryParseOnly(benchmark::State &state)
{
    Fixture f;
    f.store->saveNow(f.items);
    QFile file(f.path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // Answers no for every id, so the parse needs no RTF store.
    const auto noRtf = [](const QUuid &) { return false; };
    for (auto _ : state) {
        qsizetype count = 0;
        // The callback only counts the elements and keeps none, so building a list of items is not
        // part of the figure.
        sw::HistoryReader::read(
            QByteArrayView(bytes), noRtf, [&count](sw::HistoryReader::Element &) { ++count; },
            nullptr);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_HistoryParseOnly)->Unit(benchmark::kMillisecond);

// Encoding alone, into memory.
void BM_HistoryEncodeOnly(benchmark::State &state)
{
    Fixture f;
    QList<sw::CodableClipboardItem> codable;
    // Converted once before the loop, as the conversion is already part of what
    // BM_HistorySaveDebounced times.
    for (const sw::ClipboardItem &item : f.items)
        codable.append(sw::CodableClipboardItem::fromItem(item));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = sw::HistoryWriter::encode(codable);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_HistoryEncodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
