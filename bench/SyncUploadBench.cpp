#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryRecordStore.h"
#include "sync/CloudSyncEngine.h"
#include "sync/CloudSyncStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

// The local side of a machine holding only text clips.
class TextClipStore : public sw::CloudSyncStore
{
public:
    explicit TextClipStore(const sw::ManualScheduler &clock, int count)
    {
        for (int i = 0; i < count; ++i) {
            sw::SyncClip clip;
            clip.id = QUuid::createUuid();
            clip.content =
                QStringLiteral("Clip number %1 with a sentence of ordinary length.").arg(i);
            clip.createdAt = clip.lastUsedAt = clip.modifiedAt = clock.now().addSecs(-i);
            clip.device = QStringLiteral("Desk");
            clip.contentHash = QString::number(i);
            m_clips.insert(clip.id, clip);
            m_order.append(clip.id);
        }
    }
    QList<sw::SyncKey> allKeys() const override
    {
        QList<sw::SyncKey> keys;
        for (const QUuid &id : m_order)
            keys.append({sw::SyncEntity::Clip, id});
        return keys;
    }
    std::optional<sw::SyncClip> syncClip(const QUuid &id) const override
    {
        const auto it = m_clips.constFind(id);
        return it == m_clips.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::optional<sw::SyncPinboard> syncPinboard(const QUuid &) const override { return {}; }
    std::optional<sw::SyncSnippet> syncSnippet(const QUuid &) const override { return {}; }
    bool isPinned(const QUuid &) const override { return false; }
    std::optional<QByteArray> richTextData(const QUuid &) const override { return {}; }
    std::optional<QByteArray> imageData(const QUuid &) const override { return {}; }
    void applyRemoteChanges(const sw::RemoteChanges &) override {}

private:
    QHash<QUuid, sw::SyncClip> m_clips;
    QList<QUuid> m_order;
};

// The first upload of a history of text clips: building the records, the modify requests
// against the in-process server, and the state written after each batch. The time per batch
// is what the main thread spends between two turns.
void BM_SyncInitialUpload(benchmark::State &state)
{
    const int count = int(state.range(0));
    double batches = 0;
    qint64 elapsedNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sw::ManualScheduler scheduler;
        sw::MemoryCloud cloud;
        TextClipStore store(scheduler, count);
        sw::CloudSyncEngine engine(
            &store, dir.path(),
            {scheduler, scheduler,
             [&] { return std::make_unique<sw::MemoryRecordStore>(cloud, scheduler); }, true});
        state.ResumeTiming();
        engine.start();
        QElapsedTimer elapsed;
        elapsed.start();
        // Every batch runs on its own turn: build, send, handle the answer, write the state.
        while (!engine.pendingSaves().isEmpty() || engine.isZoneSavePending())
            scheduler.advance(1s);
        elapsedNs = elapsed.nsecsElapsed();
        state.PauseTiming();
        if (cloud.records(sw::CloudSyncEngine::ZoneName).size() != count)
            state.SkipWithError("not everything was uploaded");
        batches = cloud.modifyRequests();
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
    state.counters["ms_per_batch"] = batches > 0 ? double(elapsedNs) / 1e6 / batches : 0;
}
BENCHMARK(BM_SyncInitialUpload)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
