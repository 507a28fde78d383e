// Item ids chosen to collide under Qt's own hash of ids (see tests/support/ChosenIds.h) against
// random ones, through what hashes ids: loading a history and saving it at quit, importing
// items, and sync's record map. Each runs with 30,000 and 60,000 ids: with the ids' hash time
// grows linearly, and chosen ids cost what random ones do. The bare table rows show what the
// same inserts cost under Qt's own hash of ids (quadratic for the chosen sets).
//   bench_chosenids --benchmark_filter=Import
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/IdKey.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/ChosenIds.h"
#include "sync/SyncChangeTracker.h"
#include "sync/SyncMeta.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using sw::test::ChosenIds;

const QDateTime Start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

ChosenIds kindOf(const benchmark::State &state)
{
    return ChosenIds(state.range(0));
}

// Short texts under the chosen ids, newest first.
QList<sw::ClipboardItem> itemsWith(const QList<QUuid> &ids)
{
    QList<sw::ClipboardItem> items;
    items.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        sw::ClipboardItem item;
        item.id = ids[i];
        item.timestamp = Start.addSecs(ids.size() - i);
        item.content =
            QStringLiteral("Item %1: the quick brown fox jumps over the lazy dog").arg(i);
        items.append(item);
    }
    return items;
}

// The stores of one installation in a folder; the manager is made (and so loads) on demand.
struct Installation
{
    QTemporaryDir dir;
    sw::ManualScheduler scheduler;
    sw::UserDefaults defaults{dir.filePath(QStringLiteral("d.json"))};
    sw::SettingsManager settings{defaults, nullptr, nullptr};
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::ImageStore images{dir.path()};
    sw::RTFStore rtf{dir.path()};
    sw::LinkImageStore linkImages{dir.path()};
    sw::SilentLinkMetadataService links;
    std::unique_ptr<sw::ClipboardManager> manager;

    void start()
    {
        manager = std::make_unique<sw::ClipboardManager>(sw::ClipboardServices{
            settings, pasteboard, workspace, scheduler, scheduler, images, rtf, linkImages, links,
            dir.filePath(QStringLiteral("history.json"))});
        // The start's later turns: the orphan sweep over every id.
        scheduler.runPending();
    }
};

void setCounters(benchmark::State &state)
{
    state.SetLabel(sw::test::chosenIdsName(kindOf(state)));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// A start: the history file read, the manager's tables of it built, the orphan sweep.
void BM_LoadHistory(benchmark::State &state)
{
    Installation in;
    in.start();
    in.manager->importItems(itemsWith(sw::test::chosenIds(kindOf(state), state.range(1))));
    in.manager->saveNow();
    for (auto _ : state) {
        state.PauseTiming();
        in.manager.reset();
        state.ResumeTiming();
        in.start();
    }
    setCounters(state);
}

// A quit after a start: the history written back, its items matched to the file's by id.
void BM_SaveAtQuit(benchmark::State &state)
{
    Installation in;
    in.start();
    in.manager->importItems(itemsWith(sw::test::chosenIds(kindOf(state), state.range(1))));
    in.manager->saveNow();
    in.manager.reset();
    in.start();
    for (auto _ : state)
        in.manager->saveNow();
    setCounters(state);
}

// An import's merge into an empty history.
void BM_ImportItems(benchmark::State &state)
{
    const QList<sw::ClipboardItem> items =
        itemsWith(sw::test::chosenIds(kindOf(state), state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto in = std::make_unique<Installation>();
        in->start();
        state.ResumeTiming();
        benchmark::DoNotOptimize(in->manager->importItems(items));
        state.PauseTiming();
        in.reset();
        state.ResumeTiming();
    }
    setCounters(state);
}

// Sync's record map: the signatures of every record, the diff against the last push, and the
// coordinator's metadata of every clip.
void BM_SyncRecordMap(benchmark::State &state)
{
    const QList<QUuid> ids = sw::test::chosenIds(kindOf(state), state.range(1));
    for (auto _ : state) {
        QHash<sw::SyncKey, qint64> signatures;
        for (qsizetype i = 0; i < ids.size(); ++i)
            signatures.insert(sw::SyncKey{sw::SyncEntity::Clip, ids[i]}, i);
        sw::SyncChangeTracker tracker;
        benchmark::DoNotOptimize(tracker.takeChangedKeys(signatures));
        signatures[sw::SyncKey{sw::SyncEntity::Clip, ids.first()}] = -1;
        benchmark::DoNotOptimize(tracker.takeChangedKeys(signatures));
        sw::SyncMeta meta;
        for (const QUuid &id : ids)
            meta.clips.insert(id, sw::SyncMeta::Clip{});
        benchmark::DoNotOptimize(meta);
    }
    setCounters(state);
}

// An id under Qt's own hash of ids, as every table used it before.
struct QtHashedUuid : QUuid
{
};
size_t qHash(const QtHashedUuid &id, size_t seed)
{
    return qHash(static_cast<const QUuid &>(id), seed);
}

template <typename Key> void insertAll(benchmark::State &state)
{
    const QList<QUuid> ids = sw::test::chosenIds(kindOf(state), state.range(1));
    for (auto _ : state) {
        QSet<Key> set;
        for (const QUuid &id : ids)
            set.insert(Key{id});
        benchmark::DoNotOptimize(set);
    }
    setCounters(state);
}

void BM_IdSetInsert(benchmark::State &state)
{
    insertAll<sw::IdKey>(state);
}

void BM_BareQtHashSetInsert(benchmark::State &state)
{
    insertAll<QtHashedUuid>(state);
}

void chosenSets(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"ids", "count"});
    b->ArgsProduct(
        {{int(ChosenIds::Random), int(ChosenIds::SharedHash), int(ChosenIds::InterleavedRanges)},
         {30000, 60000}});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadHistory)->Apply(chosenSets);
BENCHMARK(BM_SaveAtQuit)->Apply(chosenSets);
BENCHMARK(BM_ImportItems)->Apply(chosenSets);
BENCHMARK(BM_SyncRecordMap)->Apply(chosenSets);
BENCHMARK(BM_IdSetInsert)->Apply(chosenSets);
BENCHMARK(BM_BareQtHashSetInsert)->Apply(chosenSets)->Iterations(1);
