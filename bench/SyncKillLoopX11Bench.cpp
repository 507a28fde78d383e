// The real program killed (SIGKILL) at random moments while it downloads thousands of records
// from the local test server, and started again each time; then one clean run. After every kill
// the files on disk must be consistent: the sync state never knows a record the history does
// not hold, so the next start fetches whatever the history lacks. The clean run must end with
// every record of the server in the history.
#include "TextClipStore.h"
#include "platform/Clock.h"
#include "platform/cloud/CouchRecordStoreFactory.h"
#include "platform/qt/QtScheduler.h"
#include "support/SyncTestServer.h"
#include "sync/CloudSyncEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const QString Passphrase = QStringLiteral("shared by both machines");

// Runs the event loop until the condition holds or the time is up; answers the condition.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void writePrivate(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(bytes);
    }
}

void writeAccount(const QString &configDir, const sw::test::SyncTestServer &server)
{
    const QJsonObject account{{"server", server.url().toString()},
                              {"username", sw::test::SyncTestServer::Username},
                              {"password", sw::test::SyncTestServer::Password},
                              {"passphrase", Passphrase},
                              {"databasePrefix", "kill-"}};
    writePrivate(configDir + QStringLiteral("/sync-account.json"), QJsonDocument(account).toJson());
}

// Another machine puts `count` text clips on the server, through the program's own client.
bool uploadFromPeer(const sw::test::SyncTestServer &server, int count)
{
    QTemporaryDir dir;
    writeAccount(dir.filePath(QStringLiteral("config")), server);
    sw::QtScheduler scheduler;
    sw::SystemClock clock;
    sw::CouchRecordStoreFactory factory({dir.filePath(QStringLiteral("config")),
                                         sw::CloudSyncEngine::ZoneName, nullptr, scheduler});
    sw::bench::TextClipStore store(clock.now(), count);
    sw::CloudSyncEngine engine(&store, dir.filePath(QStringLiteral("sync")),
                               {scheduler, clock, [&] { return factory.make(); }, true});
    engine.start();
    QElapsedTimer elapsed;
    elapsed.start();
    while (engine.hasPendingChanges() || engine.status().kind != sw::SyncStatus::Kind::UpToDate) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (elapsed.elapsed() > 600'000)
            return false;
    }
    return true;
}

// The program on its own home, signed in to the server.
class Victim
{
public:
    explicit Victim(const sw::test::SyncTestServer &server)
    {
        const QJsonObject defaults{{"Stashwell.hasSeenWelcome", true},
                                   {"Stashwell.hasSeededTutorial", true},
                                   {"Stashwell.syncEnabled", true}};
        writePrivate(m_home.filePath(QStringLiteral("config/Stashwell/defaults.json")),
                     QJsonDocument(defaults).toJson());
        writeAccount(m_home.filePath(QStringLiteral("config/Stashwell")), server);
        QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_app.setProcessEnvironment(env);
        m_app.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Victim() { stop(); }

    bool start()
    {
        m_app.start(QStringLiteral(STASHWELL_BINARY), {});
        return m_app.waitForStarted(5000);
    }
    void kill()
    {
        m_app.kill();
        m_app.waitForFinished(5000);
    }
    void stop()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        if (!m_app.waitForFinished(10'000))
            kill();
    }

    // The ids in the history file.
    QSet<QString> historyIds() const
    {
        QSet<QString> ids;
        for (const QJsonValue &item :
             QJsonDocument::fromJson(read("data/Stashwell/history.json")).array())
            ids.insert(item.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }
    // The clip ids the sync state knows from the server.
    QSet<QString> knownClipIds() const
    {
        QSet<QString> ids;
        const QJsonObject fields =
            QJsonDocument::fromJson(read("data/Stashwell/sync/sync-state.json"))
                .object()
                .value(QStringLiteral("systemFields"))
                .toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key().startsWith(QStringLiteral("clip.")))
                ids.insert(it.key().mid(5));
        }
        return ids;
    }

private:
    QByteArray read(const char *relative) const
    {
        QFile file(m_home.filePath(QString::fromLatin1(relative)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_home;
    QProcess m_app;
};

// Counters: kills made, and those that left the history short of the server's records; the
// most records the sync state knew after a kill that the history lacked (0: it never got
// ahead); records in the history after the clean run, those of the server still missing, and
// the seconds the clean run took to hold them all. Arguments: records on the server, kills.
void BM_SyncKillLoopDuringDownload(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int kills = int(state.range(1));
    sw::test::SyncTestServer server;
    if (!server.start()) {
        state.SkipWithError(qPrintable(server.error()));
        return;
    }
    if (!uploadFromPeer(server, count)) {
        state.SkipWithError("the peer's upload did not finish");
        return;
    }
    QRandomGenerator random(25);
    qsizetype aheadMost = 0;
    int killsDuringDownload = 0;
    qsizetype inHistory = 0;
    double cleanSeconds = 0;
    for (auto _ : state) {
        Victim victim(server);
        for (int kill = 0; kill < kills; ++kill) {
            if (!victim.start()) {
                state.SkipWithError("the program did not start");
                return;
            }
            waitFor([] { return false; }, 300 + int(random.bounded(5000)));
            victim.kill();
            const QSet<QString> history = victim.historyIds();
            killsDuringDownload += history.size() < count ? 1 : 0;
            qsizetype ahead = 0;
            for (const QString &id : victim.knownClipIds())
                ahead += history.contains(id) ? 0 : 1;
            aheadMost = std::max(aheadMost, ahead);
        }
        QElapsedTimer clean;
        clean.start();
        victim.start();
        waitFor([&] { return victim.historyIds().size() >= count; }, 600'000);
        cleanSeconds = clean.elapsed() / 1000.0;
        inHistory = victim.historyIds().size();
        victim.stop();
    }
    state.counters["kills"] = kills;
    state.counters["kills_mid_download"] = killsDuringDownload;
    state.counters["state_ahead_most"] = double(aheadMost);
    state.counters["in_history"] = double(inHistory);
    state.counters["missing"] = double(std::max<qsizetype>(0, count - inHistory));
    state.counters["clean_run_s"] = cleanSeconds;
    if (aheadMost > 0 || inHistory < count)
        state.SkipWithError("a record of the server never reached the history");
}
BENCHMARK(BM_SyncKillLoopDuringDownload)
    ->Args({300, 3})
    ->Args({3000, 30})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
