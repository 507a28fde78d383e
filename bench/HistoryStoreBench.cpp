// Load and save of a large history: 10,000 text items of about 200 characters and 500 images.
#include "core/HistoryStore.h"
#include "core/RTFStore.h"
#include "platform/memory/ManualScheduler.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QList<sw::ClipboardItem> largeHistory()
{
    QList<sw::ClipboardItem> items;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 10500; ++i) {
        sw::ClipboardItem item;
        item.timestamp = start.addSecs(i);
        item.sourceApp =
            sw::SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        if (i % 21 == 20) {
            item.type = sw::ClipboardItem::ClipboardType::Image;
            item.content = QStringLiteral("1920×1080");
            item.hasImage = true;
            item.imageHash = QString::number(0x9e3779b97f4a7c15ull * (i + 1), 16);
        } else {
            item.content =
                QStringLiteral("Item %1: ").arg(i) +
                QStringLiteral(
                    "The quick brown fox jumps over the lazy dog, \"quoted\" and\ttabbed. ")
                    .repeated(3);
            item.content.truncate(200);
            if (i % 7 == 0)
                item.detectedTags.insert(sw::ContentTag::Code);
        }
        items.append(item);
    }
    return items;
}

struct Fixture
{
    QTemporaryDir dir;
    sw::ManualScheduler scheduler;
    sw::RTFStore rtf{dir.path()};
    sw::HistoryStore store{dir.filePath(QStringLiteral("history.json")), rtf, scheduler, scheduler};
    QList<sw::ClipboardItem> items = largeHistory();
};

void BM_HistorySaveNow(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state)
        f.store.saveNow(f.items);
    state.SetItemsProcessed(state.iterations() * f.items.size());
}
BENCHMARK(BM_HistorySaveNow)->Unit(benchmark::kMillisecond);

void BM_HistoryLoad(benchmark::State &state)
{
    Fixture f;
    f.store.saveNow(f.items);
    for (auto _ : state) {
        auto loaded = f.store.load();
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * f.items.size());
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond);

// What the main thread pays per change: converting the history for the debounced write.
void BM_HistorySaveDebounced(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state)
        f.store.save(f.items);
}
BENCHMARK(BM_HistorySaveDebounced)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The parse alone, to see where loading spends its time.
void BM_HistoryParseOnly(benchmark::State &state)
{
    Fixture f;
    f.store.saveNow(f.items);
    QFile file(f.dir.filePath(QStringLiteral("history.json")));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        auto doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_HistoryParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
