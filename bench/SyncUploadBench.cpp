#include "TextClipStore.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryCloud.h"
#include "platform/memory/MemoryRecordStore.h"
#include "sync/CloudSyncEngine.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

// Virtual time, with background work on real workers as in the program: the state file is
// encoded and written off the main thread, so its time is not the main thread's.
class WorkerScheduler : public sw::ManualScheduler
{
public:
    using ManualScheduler::background;
    void background(Task task) override { QThreadPool::globalInstance()->start(std::move(task)); }
};

// The first upload of a history of text clips: building the records, the modify requests
// against the in-process server; the state is written once per turn on a worker. The time
// per batch is what the main thread spends on it.
void BM_SyncInitialUpload(benchmark::State &state)
{
    const int count = int(state.range(0));
    double batches = 0;
    qint64 elapsedNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        WorkerScheduler scheduler;
        sw::MemoryCloud cloud;
        sw::bench::TextClipStore store(scheduler.now(), count);
        sw::CloudSyncEngine engine(
            &store, dir.path(),
            {scheduler, scheduler,
             [&] { return std::make_unique<sw::MemoryRecordStore>(cloud, scheduler); }, true});
        state.ResumeTiming();
        engine.start();
        QElapsedTimer elapsed;
        elapsed.start();
        // Every batch runs on its own turn: build, send, handle the answer, write the state.
        while (engine.hasPendingChanges())
            scheduler.advance(1s);
        elapsedNs = elapsed.nsecsElapsed();
        QThreadPool::globalInstance()->waitForDone();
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
