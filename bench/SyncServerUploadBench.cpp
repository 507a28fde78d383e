// The first upload of a history of text clips to a local CouchDB-speaking server (the pinned
// pouchdb-server the sync tests use), through the real client, engine and event loop.
#include "TextClipStore.h"
#include "platform/Clock.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/qt/QtScheduler.h"
#include "support/SyncTestServer.h"
#include "sync/CloudSyncEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Counters: seconds for the whole upload, milliseconds per batch of 50 text clips, and the longest
// the main thread went without turning (a 2 ms timer's lateness: an upper bound of the longest
// piece of work, the engine's or the network client's).
// Arguments: the number of clips, and the size of each image (0: text clips).
void BM_SyncServerInitialUpload(benchmark::State &state)
{
    const int count = int(state.range(0));
    const qsizetype imageBytes = state.range(1);
    sw::test::SyncTestServer server;
    if (!server.start()) {
        state.SkipWithError(qPrintable(server.error()));
        return;
    }
    int run = 0;
    double seconds = 0;
    qint64 longestTurnMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        sw::QtScheduler scheduler;
        sw::SystemClock clock;
        sw::bench::TextClipStore store(clock.now(), count, imageBytes);
        sw::CouchAccount account;
        account.server = server.url();
        account.username = sw::test::SyncTestServer::Username;
        account.password = sw::test::SyncTestServer::Password;
        account.databasePrefix = QStringLiteral("bench%1-").arg(++run);
        sw::CloudSyncEngine engine(
            &store, dir.path(),
            {scheduler, clock,
             [&] { return std::make_unique<sw::CouchDatabase>(account, scheduler); }, true});

        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestTurnMs = std::max(longestTurnMs, sinceTick.restart() - 2); });
        QElapsedTimer elapsed;
        elapsed.start();
        engine.start();
        sinceTick.start();
        tick.start();
        while (engine.hasPendingChanges() ||
               engine.status().kind != sw::SyncStatus::Kind::UpToDate) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            if (elapsed.elapsed() > 600'000)
                break;
        }
        seconds = elapsed.elapsed() / 1000.0;
        tick.stop();

        state.PauseTiming();
        const QJsonObject info =
            QJsonDocument::fromJson(server.get(QStringLiteral("/bench%1-stashwell").arg(run)))
                .object();
        if (info.value(QStringLiteral("doc_count")).toInt() != count)
            state.SkipWithError("not everything was uploaded");
        state.ResumeTiming();
    }
    state.counters["seconds"] = seconds;
    // Images go in smaller batches than the fifty records of text.
    if (imageBytes == 0) {
        const double batches =
            (count + sw::CloudSyncEngine::BatchSize - 1) / sw::CloudSyncEngine::BatchSize;
        state.counters["ms_per_batch"] = seconds * 1000 / batches;
    }
    state.counters["longest_turn_ms"] = double(longestTurnMs);
}
BENCHMARK(BM_SyncServerInitialUpload)
    ->Args({10'000, 0})
    ->Args({200, 1024 * 1024})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
