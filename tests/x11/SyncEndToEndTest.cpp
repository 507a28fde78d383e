// Two machines running the real program, each with its own home, X display and host name,
// syncing through a CouchDB-speaking server (the pinned pouchdb-server, in memory).
#include "support/FaultProxy.h"
#include "support/SyncTestServer.h"
#include "support/XvfbSession.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

namespace sw {
namespace {

using test::FaultProxy;
using test::SyncTestServer;
using test::xdotool;

// Waits end as soon as their condition holds; a sanitized build is several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SyncWaitMs = 90'000;
#else
constexpr int SyncWaitMs = 30'000;
#endif

// How to give a program its own host name (the device name sync reports): a UTS namespace,
// made by root directly, or inside a user namespace otherwise. Empty when neither works.
QStringList hostNamePrefix()
{
    for (const QStringList &prefix :
         {QStringList{QStringLiteral("--uts")},
          QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--uts")}}) {
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    prefix + QStringList{QStringLiteral("hostname"), QStringLiteral("probe")});
        if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return prefix;
    }
    return {};
}

// One machine: the program with its own home and display, signed in to the test server.
class Machine
{
public:
    Machine(const QString &hostName, const QString &display)
        : m_hostName(hostName)
    {
        for (const char *dir : {"runtime", "config/Stashwell", "data"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.insert(QStringLiteral("DISPLAY"), display);
        m_app.setProcessEnvironment(m_env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its log lines (the sync status among them) are read back by the tests.
        m_app.setStandardOutputFile(m_home.filePath(QStringLiteral("stdout.log")),
                                    QIODevice::Append);
    }
    ~Machine()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        if (!m_app.waitForFinished(5000)) {
            m_app.kill();
            m_app.waitForFinished(2000);
        }
    }

    void signIn(const SyncTestServer &server, const QJsonObject &extraDefaults = {})
    {
        signIn(server.url(), extraDefaults);
    }
    void signIn(const QUrl &serverUrl, const QJsonObject &extraDefaults = {})
    {
        QJsonObject defaults{{"Stashwell.hasSeenWelcome", true},
                             {"Stashwell.hasSeededTutorial", true},
                             {"Stashwell.syncEnabled", true}};
        for (auto it = extraDefaults.begin(); it != extraDefaults.end(); ++it)
            defaults.insert(it.key(), it.value());
        writePrivate(QStringLiteral("config/Stashwell/defaults.json"),
                     QJsonDocument(defaults).toJson());
        const QJsonObject account{{"server", serverUrl.toString()},
                                  {"username", SyncTestServer::Username},
                                  {"password", SyncTestServer::Password},
                                  {"passphrase", "shared by both machines"},
                                  {"databasePrefix", "e2e-"}};
        writePrivate(QStringLiteral("config/Stashwell/sync-account.json"),
                     QJsonDocument(account).toJson());
    }

    // Points the account file at another database (its prefix), for the next start.
    void pointAt(const QUrl &serverUrl, const QString &databasePrefix)
    {
        const QJsonObject account{{"server", serverUrl.toString()},
                                  {"username", SyncTestServer::Username},
                                  {"password", SyncTestServer::Password},
                                  {"passphrase", "shared by both machines"},
                                  {"databasePrefix", databasePrefix}};
        writePrivate(QStringLiteral("config/Stashwell/sync-account.json"),
                     QJsonDocument(account).toJson());
    }
    // Quits as a user would, and waits until it has.
    bool quit()
    {
        m_app.terminate();
        return m_app.waitForFinished(10'000);
    }

    bool start(const QStringList &unsharePrefix)
    {
        // The shell names the host inside the new namespace, then becomes the program.
        m_app.start(QStringLiteral("unshare"),
                    unsharePrefix + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("hostname \"$1\" && exec \"$0\""),
                                                QStringLiteral(STASHWELL_BINARY), m_hostName});
        return m_app.waitForStarted(5000);
    }

    // Another client on this machine's display copies the text and keeps offering it.
    void copy(const QString &text)
    {
        QProcess xclip;
        xclip.setProcessEnvironment(m_env);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(xclip.waitForStarted(5000));
        xclip.write(text.toUtf8());
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(5000)); // it forks and serves from the background
    }

    // Another client offers a PNG picture on the clipboard.
    void copyPicture(const QByteArray &png)
    {
        const QString path = m_home.filePath(QStringLiteral("picture.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        QProcess xclip;
        xclip.setProcessEnvironment(m_env);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"),
                     path});
        ASSERT_TRUE(xclip.waitForFinished(5000));
    }
    // The sync status lines the program logged, oldest first, from the `from`-th on.
    QStringList statusLines(qsizetype from = 0) const
    {
        QStringList lines;
        for (const QString &line :
             QString::fromUtf8(read(QStringLiteral("stdout.log"))).split('\n')) {
            if (line.startsWith(QStringLiteral("[Sync] status: ")))
                lines.append(line.mid(15));
        }
        return lines.mid(from);
    }
    // Its sync log lines, for a failure's message.
    QString syncLog() const
    {
        QStringList lines;
        for (const QString &line :
             QString::fromUtf8(read(QStringLiteral("stdout.log"))).split('\n')) {
            if (line.startsWith(QStringLiteral("[Sync]")))
                lines.append(line);
        }
        return lines.join('\n');
    }
    QString lastStatus() const
    {
        const QStringList lines = statusLines();
        return lines.isEmpty() ? QString() : lines.last();
    }

    QJsonArray history() const
    {
        return QJsonDocument::fromJson(read(QStringLiteral("data/Stashwell/history.json"))).array();
    }
    QJsonArray itemsWithContent(const QString &content) const
    {
        QJsonArray found;
        for (const QJsonValue &item : history()) {
            if (item.toObject().value("content").toString() == content)
                found.append(item);
        }
        return found;
    }
    bool hasItem(const QString &id) const
    {
        for (const QJsonValue &item : history()) {
            if (item.toObject().value("id").toString() == id)
                return true;
        }
        return false;
    }
    QJsonObject item(const QString &id) const
    {
        for (const QJsonValue &item : history()) {
            if (item.toObject().value("id").toString() == id)
                return item.toObject();
        }
        return {};
    }
    // The pinboards as stored in the defaults ({"base64": JSON array}).
    QJsonArray pinboards() const
    {
        const QJsonObject defaults =
            QJsonDocument::fromJson(read(QStringLiteral("config/Stashwell/defaults.json")))
                .object();
        const QByteArray bytes = QByteArray::fromBase64(
            defaults.value("StashwellPinboards").toObject().value("base64").toString().toLatin1());
        return QJsonDocument::fromJson(bytes).array();
    }
    // The device the sync metadata names for a clip (its "clips" list alternates id, entry).
    QString syncedDevice(const QString &id) const
    {
        const QJsonArray clips =
            QJsonDocument::fromJson(read(QStringLiteral("data/Stashwell/sync/meta.json")))
                .object()
                .value("clips")
                .toArray();
        for (qsizetype i = 0; i + 1 < clips.size(); i += 2) {
            if (clips[i].toString() == id)
                return clips[i + 1].toObject().value("device").toString();
        }
        return {};
    }
    bool isRunning() const { return m_app.state() == QProcess::Running; }
    // Its data and settings copied over the other machine's, as a home folder copied to a new
    // laptop (or a home backup restored on a second machine). Both must have quit.
    void copyHomeTo(const Machine &other) const
    {
        for (const char *folder : {"data", "config"}) {
            const QString from = m_home.filePath(QString::fromLatin1(folder));
            QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString source = it.next();
                const QString target =
                    other.m_home.filePath(QString::fromLatin1(folder)) + source.mid(from.size());
                QDir().mkpath(QFileInfo(target).absolutePath());
                QFile::remove(target);
                QFile::copy(source, target); // with its permissions
            }
        }
    }
    // Ends the program the way a crash or a power cut would.
    void kill()
    {
        m_app.kill();
        m_app.waitForFinished(5000);
    }
    // The text each machine copies to see it watching the clipboard.
    static QString probe() { return QStringLiteral("launched"); }
    // Waits until the program records copies: copies made before would be lost.
    bool waitUntilWatching()
    {
        copy(probe());
        return QTest::qWaitFor([&] { return !itemsWithContent(probe()).isEmpty(); }, 60'000);
    }
    // The id of the one probe item, empty while there is none or more than one.
    QString probeId() const
    {
        const QJsonArray probes = itemsWithContent(probe());
        return probes.size() == 1 ? probes[0].toObject().value("id").toString() : QString();
    }

private:
    QByteArray read(const QString &relative) const
    {
        QFile file(m_home.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writePrivate(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_home.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(bytes);
    }

    QString m_hostName;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_app;
};

class SyncEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        unsharePrefix = hostNamePrefix();
        ASSERT_FALSE(unsharePrefix.isEmpty())
            << "each program needs its own host name: util-linux unshare could make neither "
               "a UTS namespace nor a user namespace here";
        // Machine B gets a display of its own: on a shared one both would see every copy.
        const QByteArray displayA = qgetenv("DISPLAY");
        ASSERT_TRUE(displayB.start()) << displayB.error().toStdString();
        qputenv("DISPLAY", displayA);
        a = std::make_unique<Machine>(QStringLiteral("deviceA"), QString::fromLatin1(displayA));
        b = std::make_unique<Machine>(QStringLiteral("deviceB"), displayB.display());
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        displayB.stop();
    }

    void startBoth()
    {
        ASSERT_TRUE(a->start(unsharePrefix));
        ASSERT_TRUE(b->start(unsharePrefix));
    }
    // Starts both and waits until each records copies and their two copies of the same text
    // have become one item on both, so that the test's own steps start from a quiet server.
    void startBothAndWaitUntilWatching()
    {
        ASSERT_NO_FATAL_FAILURE(startBoth());
        ASSERT_TRUE(a->waitUntilWatching());
        ASSERT_TRUE(b->waitUntilWatching());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !a->probeId().isEmpty() && a->probeId() == b->probeId(); }, SyncWaitMs))
            << "the probes did not become one item";
    }

    // When the record named reached the server (polls the database's documents).
    bool serverHas(const QString &recordName) const
    {
        return !recordName.isEmpty() &&
               !server.get(QStringLiteral("/e2e-stashwell/") + recordName).isEmpty();
    }

    SyncTestServer server;
    QStringList unsharePrefix;
    test::XvfbSession displayB;
    std::unique_ptr<Machine> a;
    std::unique_ptr<Machine> b;
};

TEST_F(SyncEndToEndTest, CopiesAndPinboardsReachTheOtherMachine)
{
    const QString pinboardId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray pinboards = QJsonDocument(QJsonArray{QJsonObject{{"id", pinboardId},
                                                                      {"name", "Made on B"},
                                                                      {"color", "green"},
                                                                      {"itemIds", QJsonArray{}}}})
                                     .toJson(QJsonDocument::Compact);
    a->signIn(server);
    b->signIn(server, {{"StashwellPinboards",
                        QJsonObject{{"base64", QString::fromLatin1(pinboards.toBase64())}}}});
    ASSERT_NO_FATAL_FAILURE(startBoth());

    // B's pinboard reaches A.
    const auto aHasPinboard = [&] {
        for (const QJsonValue &board : a->pinboards()) {
            if (board.toObject().value("id").toString() == pinboardId)
                return board.toObject().value("name").toString() == "Made on B";
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(aHasPinboard, SyncWaitMs));
    ASSERT_TRUE(a->isRunning() && b->isRunning());

    // A copy on A appears on B with the same id, source and device.
    QElapsedTimer sinceCopy;
    sinceCopy.start();
    a->copy(QStringLiteral("copied on A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->itemsWithContent("copied on A").size() == 1; },
                                SyncWaitMs));
    const QJsonObject original = a->itemsWithContent("copied on A")[0].toObject();
    const QString id = original.value("id").toString();
    const QString recordName = QStringLiteral("clip.") + id;
    qint64 onServerMs = -1;
    const bool onB = QTest::qWaitFor(
        [&] {
            if (onServerMs < 0 && serverHas(recordName))
                onServerMs = sinceCopy.elapsed();
            return b->hasItem(id);
        },
        SyncWaitMs);
    const qint64 onBMs = sinceCopy.elapsed();
    ASSERT_TRUE(onB);
    std::printf("[ figure ] copy on A -> on the server %.2f s -> in B's history file %.2f s "
                "(that file is written 1.5 s after a change)\n",
                onServerMs / 1000.0, onBMs / 1000.0);
    const QJsonObject copy = b->item(id);
    EXPECT_EQ(copy.value("content").toString(), "copied on A");
    // A copy without a source application names the device it came from.
    const QString source = original.value("sourceApp").toObject().value("name").toString();
    EXPECT_EQ(copy.value("sourceApp").toObject().value("name").toString(),
              source.isEmpty() ? QStringLiteral("deviceA") : source);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->syncedDevice(id) == "deviceA"; }, SyncWaitMs))
        << b->syncedDevice(id).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->syncedDevice(id) == "deviceA"; }, SyncWaitMs));
}

TEST_F(SyncEndToEndTest, ADeletionOnAReachesB)
{
    a->signIn(server);
    b->signIn(server);
    ASSERT_NO_FATAL_FAILURE(startBothAndWaitUntilWatching());
    a->copy(QStringLiteral("deleted on A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->itemsWithContent("deleted on A").size() == 1; },
                                SyncWaitMs));
    const QString id = a->itemsWithContent("deleted on A")[0].toObject().value("id").toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasItem(id); }, SyncWaitMs));

    // The drawer's Delete key on the newest card.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    QTest::qWait(1500); // the drawer slides up and takes the keyboard
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->hasItem(id); }, SyncWaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // A deletion leaves this machine once it can no longer be undone (30 s, checked every 10 s).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->hasItem(id); }, 40'000 + SyncWaitMs));
}

// A deletion made seconds before the program ends is final (nothing can undo it after the quit)
// and reaches the server and the other machine once the program is started again: after a
// quit as at a logout or shutdown (SIGTERM), and after a kill, which gives it no last turn.
TEST_F(SyncEndToEndTest, ADeletionMadeSecondsBeforeTheProgramEndsLeavesTheMachine)
{
    a->signIn(server);
    b->signIn(server);
    ASSERT_NO_FATAL_FAILURE(startBothAndWaitUntilWatching());
    const auto onServer = [&](const QString &id) {
        return server.get(QStringLiteral("/e2e-stashwell/_all_docs"))
            .contains(("clip." + id).toUtf8());
    };
    struct Ending
    {
        const char *name;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"a quit (SIGTERM)", [&] { EXPECT_TRUE(a->quit()); }},
        {"a kill (SIGKILL)", [&] { a->kill(); }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        const QString text = QStringLiteral("deleted before %1").arg(ending.name);
        a->copy(text);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return a->itemsWithContent(text).size() == 1; }, SyncWaitMs));
        const QString id = a->itemsWithContent(text)[0].toObject().value("id").toString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasItem(id) && onServer(id); }, SyncWaitMs));

        // The drawer's Delete key on the newest card; another copy follows, and the program
        // ends 4 s after the deletion, long before the undo window's 30 s.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
        QTest::qWait(1500); // the drawer slides up and takes the keyboard
        QElapsedTimer sinceDeletion;
        sinceDeletion.start();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a->hasItem(id); }, SyncWaitMs));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        const QString after =
            QStringLiteral("copied after the deletion, before %1").arg(ending.name);
        a->copy(after);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return a->itemsWithContent(after).size() == 1; }, SyncWaitMs));
        QTest::qWait(int(std::max<qint64>(0, 4000 - sinceDeletion.elapsed())));
        ASSERT_TRUE(onServer(id)) << "the deletion left before the program ended";
        const qsizetype logA = a->syncLog().size();
        ending.end();

        ASSERT_TRUE(a->start(unsharePrefix));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !onServer(id) && !b->hasItem(id); }, 3 * SyncWaitMs))
            << a->syncLog().mid(logA).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == QStringLiteral("Up to date"); },
                                    SyncWaitMs))
            << a->syncLog().mid(logA).toStdString();
        EXPECT_FALSE(a->hasItem(id));
        EXPECT_EQ(a->itemsWithContent(after).size(), 1);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return b->itemsWithContent(after).size() == 1; }, SyncWaitMs));
    }
}

// A text deleted after the server's backup was taken stays deleted once the server is restored
// from it: both machines start over, and neither takes the backup's copy back; the server's
// copy is deleted again.
TEST_F(SyncEndToEndTest, ADeletionMadeAfterABackupStaysDeletedAfterTheRestore)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    a->signIn(server);
    b->signIn(server);
    ASSERT_NO_FATAL_FAILURE(startBothAndWaitUntilWatching());
    const QString database = QStringLiteral("e2e-stashwell");
    a->copy(QStringLiteral("deleted after the backup"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->itemsWithContent("deleted after the backup").size() == 1; }, SyncWaitMs));
    const QString id =
        a->itemsWithContent("deleted after the backup")[0].toObject().value("id").toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasItem(id); }, SyncWaitMs));
    const auto onServer = [&] {
        return server.get('/' + database + "/_all_docs").contains(("clip." + id).toUtf8());
    };
    ASSERT_TRUE(QTest::qWaitFor(onServer, SyncWaitMs));
    const QByteArray backup = server.backupDatabase(database);
    ASSERT_FALSE(backup.isEmpty());

    // The drawer's Delete key on the newest card; the deletion leaves once it can no longer be
    // undone, and reaches B and the server.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    QTest::qWait(1500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->hasItem(id); }, SyncWaitMs));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !b->hasItem(id) && !onServer(); }, 40'000 + SyncWaitMs));

    const qsizetype logA = a->syncLog().size();
    const qsizetype logB = b->syncLog().size();
    ASSERT_TRUE(server.restoreDatabase(database, backup));
    ASSERT_TRUE(onServer());
    // Copies after the restore reach both once both started over.
    a->copy(QStringLiteral("A after the restore"));
    b->copy(QStringLiteral("B after the restore"));
    const auto settled = [&] {
        return a->itemsWithContent("B after the restore").size() == 1 &&
               b->itemsWithContent("A after the restore").size() == 1 && !onServer() &&
               a->lastStatus() == QStringLiteral("Up to date") &&
               b->lastStatus() == QStringLiteral("Up to date");
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 3 * SyncWaitMs))
        << a->syncLog().mid(logA).toStdString() << "\n"
        << b->syncLog().mid(logB).toStdString();
    EXPECT_TRUE(a->syncLog().mid(logA).contains("went back to an older copy"));
    EXPECT_FALSE(a->hasItem(id));
    EXPECT_FALSE(b->hasItem(id));
    EXPECT_FALSE(onServer());
}

TEST_F(SyncEndToEndTest, KilledAtEveryStartTheClipboardsTextStaysOneItem)
{
    // Each start captures the text on the clipboard. Killed as soon as that copy reached the
    // server or the history file, whichever came first: a copy the server held but the
    // history lost came back from the server next time, besides the one captured anew.
    a->signIn(server);
    const QString text = QStringLiteral("on the clipboard at every start");
    a->copy(text);
    const auto clipsOnServer = [&] {
        qsizetype clips = 0;
        const QJsonArray rows =
            QJsonDocument::fromJson(server.get(QStringLiteral("/e2e-stashwell/_all_docs")))
                .object()
                .value("rows")
                .toArray();
        for (const QJsonValue &row : rows)
            clips += row.toObject().value("id").toString().startsWith("clip.") ? 1 : 0;
        return clips;
    };
    for (int run = 0; run < 3; ++run) {
        const qsizetype sent = clipsOnServer();
        ASSERT_TRUE(a->start(unsharePrefix));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return clipsOnServer() > sent || !a->itemsWithContent(text).isEmpty(); },
            SyncWaitMs))
            << "run " << run;
        a->kill();
    }
    ASSERT_TRUE(a->start(unsharePrefix));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Up to date, with whatever the server held fetched into the history on disk.
            const qsizetype clips = clipsOnServer();
            return clips > 0 && a->lastStatus() == QStringLiteral("Up to date") &&
                   a->history().size() >= clips;
        },
        SyncWaitMs))
        << a->lastStatus().toStdString();
    EXPECT_EQ(a->itemsWithContent(text).size(), 1);
    EXPECT_EQ(clipsOnServer(), 1);
}

TEST_F(SyncEndToEndTest, TheSameCopyOnBothMachinesLeavesOneItem)
{
    a->signIn(server);
    b->signIn(server);
    ASSERT_NO_FATAL_FAILURE(startBothAndWaitUntilWatching());
    a->copy(QStringLiteral("same"));
    b->copy(QStringLiteral("same"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return a->itemsWithContent("same").size() == 1 &&
                   b->itemsWithContent("same").size() == 1;
        },
        SyncWaitMs));
    // Both have sent and heard from the other by now; still one item, the same one, on each.
    const auto sameId = [&] {
        return a->itemsWithContent("same").size() == 1 && b->itemsWithContent("same").size() == 1 &&
               a->itemsWithContent("same")[0].toObject().value("id") ==
                   b->itemsWithContent("same")[0].toObject().value("id");
    };
    EXPECT_TRUE(QTest::qWaitFor(sameId, SyncWaitMs));
    QTest::qWait(5000);
    EXPECT_TRUE(sameId()) << QJsonDocument(a->history()).toJson().toStdString()
                          << QJsonDocument(b->history()).toJson().toStdString();
}

const QString UpToDate = QStringLiteral("Up to date");
const QString NotAvailable = QString::fromUtf8("CouchDB isn’t available right now");

// The record name of the history item with this content, empty while there is none.
QString recordOf(const Machine &machine, const QString &content)
{
    const QJsonArray items = machine.itemsWithContent(content);
    return items.isEmpty() ? QString()
                           : QStringLiteral("clip.") + items[0].toObject().value("id").toString();
}

// The ids of the history items holding these texts, each text once; empty when a text is
// missing or there twice.
QStringList idsOf(const Machine &machine, const QStringList &contents)
{
    QStringList ids;
    for (const QString &content : contents) {
        const QJsonArray items = machine.itemsWithContent(content);
        if (items.size() != 1)
            return {};
        ids.append(items[0].toObject().value("id").toString());
    }
    ids.sort();
    return ids;
}

// A home folder copied to a new laptop (or a home backup restored on a second machine): both
// programs start from the same sync state, and run side by side, each copying. Neither may
// take the other's writes for a restore of the server: nothing starts over, nothing is
// uploaded whole, and every copy reaches the other. STASHWELL_E2E_SIDE_BY_SIDE_SECONDS sets
// how long they copy (60 s; a first start-over came within 20 s).
TEST_F(SyncEndToEndTest, OneDataFolderOnTwoMachinesNeverStartsOver)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    a->signIn(server);
    ASSERT_TRUE(a->start(unsharePrefix));
    ASSERT_TRUE(a->waitUntilWatching());
    a->copy(QStringLiteral("A before the copy"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return serverHas(recordOf(*a, "A before the copy")) && a->lastStatus() == UpToDate; },
        SyncWaitMs))
        << a->syncLog().toStdString();
    ASSERT_TRUE(a->quit());
    a->copyHomeTo(*b);
    const qsizetype logA = a->syncLog().size();
    ASSERT_NO_FATAL_FAILURE(startBoth());

    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("STASHWELL_E2E_SIDE_BY_SIDE_SECONDS", &ok);
    QStringList copies;
    QElapsedTimer running;
    running.start();
    for (int round = 0; running.elapsed() < (ok ? seconds : 60) * 1000LL; ++round) {
        Machine &machine = round % 2 == 0 ? *a : *b;
        copies.append(QStringLiteral("%1 at %2 s")
                          .arg(&machine == a.get() ? "A" : "B")
                          .arg(running.elapsed() / 1000));
        machine.copy(copies.last());
        QTest::qWait(5000);
    }
    const auto everywhere = [&] {
        for (const QString &copy : std::as_const(copies)) {
            if (a->itemsWithContent(copy).size() != 1 || b->itemsWithContent(copy).size() != 1)
                return false;
        }
        return a->lastStatus() == UpToDate && b->lastStatus() == UpToDate;
    };
    const auto dump = [&] {
        return ("A:\n" + a->syncLog().mid(logA) + "\nB:\n" + b->syncLog()).toStdString();
    };
    EXPECT_TRUE(QTest::qWaitFor(everywhere, 3 * SyncWaitMs)) << dump();
    for (const QString &log : {a->syncLog().mid(logA), b->syncLog()}) {
        EXPECT_FALSE(log.contains(QStringLiteral("Uploading everything again"))) << dump();
        EXPECT_FALSE(log.contains(QStringLiteral("restored from a backup"))) << dump();
        EXPECT_FALSE(log.contains(QStringLiteral("keeps starting over"))) << dump();
    }
}

// A proxy or cluster in front of the server refuses every write of the machine's checkpoint
// as conflicting (409) for a minute while it copies: a refused write says nothing of what the
// server holds, so nothing starts over, and every copy reaches the server.
TEST_F(SyncEndToEndTest, AMinuteOfRefusedCheckpointWritesStartsNothingOver)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    FaultProxy proxy(server.url());
    ASSERT_TRUE(proxy.start());
    a->signIn(proxy.url());
    ASSERT_TRUE(a->start(unsharePrefix));
    ASSERT_TRUE(a->waitUntilWatching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == UpToDate; }, SyncWaitMs));
    const QString checkpoint = QStringLiteral("/e2e-stashwell/_local/stashwell-seen-");
    const int before = proxy.requestCount(checkpoint);
    proxy.failWith(409, -1, QStringLiteral("PUT ") + checkpoint);
    QStringList copies;
    QElapsedTimer refusing;
    refusing.start();
    while (refusing.elapsed() < 60'000) {
        copies.append(QStringLiteral("copied at %1 s").arg(refusing.elapsed() / 1000));
        a->copy(copies.last());
        QTest::qWait(5000);
    }
    proxy.clear();
    EXPECT_GE(proxy.requestCount(checkpoint) - before, 4) << "the checkpoint was hardly written";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString &copy : std::as_const(copies)) {
                if (!serverHas(recordOf(*a, copy)))
                    return false;
            }
            return a->lastStatus() == UpToDate;
        },
        2 * SyncWaitMs))
        << a->syncLog().toStdString();
    EXPECT_FALSE(a->syncLog().contains(QStringLiteral("Uploading everything again")))
        << a->syncLog().toStdString();
    EXPECT_FALSE(a->syncLog().contains(QStringLiteral("restored from a backup")));
}

TEST_F(SyncEndToEndTest, AfterEveryResetBothMachinesAndTheServerHoldEveryCopyOnce)
{
#ifdef __SANITIZE_ADDRESS__
    // Five restarts of two instrumented programs and a server outrun its waits; the release
    // build runs it.
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    a->signIn(server);
    b->signIn(server);
    QString database = QStringLiteral("e2e-stashwell");
    QStringList contents{Machine::probe()};
    // Both histories hold every text once, under the same ids, and the database holds exactly
    // those clips.
    const auto equalEverywhere = [&] {
        QStringList onServer;
        const QJsonArray rows = QJsonDocument::fromJson(server.get('/' + database + "/_all_docs"))
                                    .object()
                                    .value("rows")
                                    .toArray();
        for (const QJsonValue &row : rows) {
            const QString id = row.toObject().value("id").toString();
            if (id.startsWith(QStringLiteral("clip.")))
                onServer.append(id.mid(5));
        }
        onServer.sort();
        const QStringList ids = idsOf(*a, contents);
        return !ids.isEmpty() && ids == idsOf(*b, contents) && ids == onServer;
    };
    const auto dump = [&] {
        return (QStringLiteral("A:\n") + a->syncLog() + "\nB:\n" + b->syncLog() + "\n" +
                QString::fromUtf8(QJsonDocument(a->history()).toJson()) +
                QString::fromUtf8(QJsonDocument(b->history()).toJson()) +
                QString::fromUtf8(server.get('/' + database + "/_all_docs")))
            .toStdString();
    };

    // Two programs started at once against a server without the database, each copying
    // within seconds.
    ASSERT_NO_FATAL_FAILURE(startBoth());
    ASSERT_TRUE(a->waitUntilWatching());
    a->copy(QStringLiteral("A at start"));
    ASSERT_TRUE(b->waitUntilWatching());
    b->copy(QStringLiteral("B at start"));
    contents += {QStringLiteral("A at start"), QStringLiteral("B at start")};
    ASSERT_TRUE(QTest::qWaitFor(equalEverywhere, 3 * SyncWaitMs)) << dump();

    struct Reset
    {
        const char *name;
        // Resets, with a copy made on each side meanwhile; answers the texts copied.
        std::function<QStringList(int round)> apply;
    };
    const auto copyOnBoth = [&](int round) {
        const QString onA = QStringLiteral("A after reset %1").arg(round);
        const QString onB = QStringLiteral("B after reset %1").arg(round);
        a->copy(onA);
        b->copy(onB);
        return QStringList{onA, onB};
    };
    const Reset resets[] = {
        {"the database deleted",
         [&](int round) {
             EXPECT_TRUE(server.deleteDatabase(database));
             return copyOnBoth(round);
         }},
        {"the database restored from an older backup",
         [&](int round) {
             // Copies made after the backup reach both, then the restore takes them from the
             // server (same marker, documents replayed): both must send them again.
             const QByteArray backup = server.backupDatabase(database);
             EXPECT_FALSE(backup.isEmpty());
             const QStringList lost = copyOnBoth(round);
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] {
                     return a->itemsWithContent(lost[1]).size() == 1 &&
                            b->itemsWithContent(lost[0]).size() == 1;
                 },
                 SyncWaitMs));
             EXPECT_TRUE(server.restoreDatabase(database, backup));
             return lost + copyOnBoth(round * 100);
         }},
        {"the server restarted empty",
         [&](int round) {
             server.stop();
             const QStringList copied = copyOnBoth(round);
             QTest::qWait(3000); // the copies wait: their sends fail
             EXPECT_TRUE(server.restartEmpty()) << server.error().toStdString();
             return copied;
         }},
        {"the account file pointed at another database, and each program restarted",
         [&](int round) {
             // B moves first; A copies on the old database meanwhile, then moves too.
             EXPECT_TRUE(b->quit());
             b->pointAt(server.url(), QStringLiteral("e2e2-"));
             EXPECT_TRUE(b->start(unsharePrefix));
             const QString old = QStringLiteral("A on the old database %1").arg(round);
             a->copy(old);
             EXPECT_TRUE(
                 QTest::qWaitFor([&] { return !a->itemsWithContent(old).isEmpty(); }, SyncWaitMs));
             EXPECT_TRUE(a->quit());
             a->pointAt(server.url(), QStringLiteral("e2e2-"));
             EXPECT_TRUE(a->start(unsharePrefix));
             database = QStringLiteral("e2e2-stashwell");
             return QStringList{old} + copyOnBoth(round);
         }},
    };
    int round = 0;
    for (const Reset &reset : resets) {
        SCOPED_TRACE(reset.name);
        ++round;
        const std::array<qsizetype, 2> from{a->statusLines().size(), b->statusLines().size()};
        contents += reset.apply(round);
        EXPECT_TRUE(QTest::qWaitFor(equalEverywhere, 3 * SyncWaitMs)) << dump();
        // Each noticed and started over, read "Syncing…" (or a failure) from then on rather
        // than "Up to date", and is up to date again.
        for (const Machine *machine : {a.get(), b.get()}) {
            const QStringList status = machine->statusLines(from[machine == a.get() ? 0 : 1]);
            EXPECT_TRUE(status.contains(QString::fromUtf8("Syncing…"))) << dump();
            EXPECT_NE(status.value(0), UpToDate) << dump();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return machine->lastStatus() == UpToDate; }, SyncWaitMs))
                << dump();
        }
    }
}

TEST_F(SyncEndToEndTest, ChangesMadeWhileTheServerFailsAllArriveOnceItIsBack)
{
#ifdef __SANITIZE_ADDRESS__
    // Two instrumented programs and a failing server outrun its waits on a busy machine; the
    // release build runs it.
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    FaultProxy proxy(server.url());
    ASSERT_TRUE(proxy.start());
    a->signIn(proxy.url());

    // Nothing answers at start: the copy waits and the status says why.
    proxy.setDown(true);
    ASSERT_TRUE(a->start(unsharePrefix));
    ASSERT_TRUE(a->waitUntilWatching());
    a->copy(QStringLiteral("copied while the server was down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == NotAvailable; }, SyncWaitMs))
        << a->statusLines().join(" | ").toStdString();
    // Its record, once the history holds it (nothing can be sent meanwhile).
    QString first;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(first = recordOf(*a, "copied while the server was down")).isEmpty(); },
        SyncWaitMs));

    // It is back behind a proxy that answers one upload with 502 and the next with a page that
    // is not JSON: still nothing is taken for sent.
    proxy.failWith(502, 1, QStringLiteral("_bulk_docs"));
    proxy.setDown(false);
    a->copy(QStringLiteral("copied during the 502s"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.requestCount("_bulk_docs") >= 1; }, SyncWaitMs));
    proxy.answerGarbage(1, QStringLiteral("_bulk_docs"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return proxy.requestCount("_bulk_docs") >= 2; }, 2 * SyncWaitMs));
    EXPECT_NE(a->lastStatus(), UpToDate);
    EXPECT_FALSE(serverHas(first));

    // Both arrive with the next try, and the status comes back without restarting sync. (The
    // second copy may reach the history file only after those two tries: the file is saved up
    // to 5 s after a change.)
    QString second;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            second = recordOf(*a, "copied during the 502s");
            return !second.isEmpty() && serverHas(first) && serverHas(second);
        },
        3 * SyncWaitMs))
        << second.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == UpToDate; }, SyncWaitMs))
        << a->statusLines().join(" | ").toStdString();
}

// A picture over the 10 MiB that sync carries stays on its machine, and says so: the other
// machine never gets an image item without its picture. The texts around it travel.
TEST_F(SyncEndToEndTest, APictureTooLargeToTravelStaysOnItsMachine)
{
    a->signIn(server);
    b->signIn(server);
    ASSERT_NO_FATAL_FAILURE(startBothAndWaitUntilWatching());
    // Noise does not compress: about 13 MB as PNG (three bytes a pixel).
    QImage noise(2600, 1700, QImage::Format_RGB32);
    QRandomGenerator random(59);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 100);
    ASSERT_GT(png.size(), 10 * 1024 * 1024);
    const auto images = [](const Machine &machine) {
        qsizetype count = 0;
        for (const QJsonValue &item : machine.history())
            count += item.toObject().value("type").toString() == "image" ? 1 : 0;
        return count;
    };

    a->copy(QStringLiteral("text before the large picture"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !recordOf(*a, "text before the large picture").isEmpty(); }, SyncWaitMs));
    ASSERT_NO_FATAL_FAILURE(a->copyPicture(png));
    ASSERT_TRUE(QTest::qWaitFor([&] { return images(*a) == 1; }, 2 * SyncWaitMs));
    const QString stays = QStringLiteral("An image stays on this computer: at ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->lastStatus().startsWith(stays); }, SyncWaitMs))
        << a->syncLog().toStdString();
    EXPECT_TRUE(a->syncLog().contains(QStringLiteral(" stays on this computer: its image (")));
    a->copy(QStringLiteral("text after the large picture"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return b->itemsWithContent("text before the large picture").size() == 1 &&
                   b->itemsWithContent("text after the large picture").size() == 1;
        },
        SyncWaitMs));
    EXPECT_EQ(images(*b), 0) << QJsonDocument(b->history()).toJson().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == UpToDate; }, SyncWaitMs))
        << a->statusLines().join(" | ").toStdString();
}

TEST_F(SyncEndToEndTest, APictureOverTheServersBodyLimitWaitsAloneUntilTheLimitIsRaised)
{
    FaultProxy proxy(server.url());
    ASSERT_TRUE(proxy.start());
    a->signIn(proxy.url());
    ASSERT_TRUE(a->start(unsharePrefix));
    ASSERT_TRUE(a->waitUntilWatching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == UpToDate; }, SyncWaitMs));

    // A picture of noise (1.6 MB as PNG) beside two texts, behind a 1 MiB request limit.
    proxy.setBodyLimit(1024 * 1024);
    QImage noise(900, 600, QImage::Format_RGB32);
    QRandomGenerator random(25);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    ASSERT_GT(png.size(), 1024 * 1024);
    const auto pictureRecord = [&] {
        for (const QJsonValue &item : a->history()) {
            if (item.toObject().value("type").toString() == "image")
                return QStringLiteral("clip.") + item.toObject().value("id").toString();
        }
        return QString();
    };
    // Each copy is taken before the next replaces it.
    a->copy(QStringLiteral("text before the picture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordOf(*a, "text before the picture").isEmpty(); },
                                SyncWaitMs));
    ASSERT_NO_FATAL_FAILURE(a->copyPicture(png));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictureRecord().isEmpty(); }, SyncWaitMs));
    const QString picture = pictureRecord();
    a->copy(QStringLiteral("text after the picture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordOf(*a, "text after the picture").isEmpty(); },
                                SyncWaitMs));

    // The texts pass; the picture waits, and the status names the limit.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return serverHas(recordOf(*a, "text before the picture")) &&
                   serverHas(recordOf(*a, "text after the picture"));
        },
        SyncWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return a->lastStatus().startsWith(QStringLiteral("An item waits to sync: ")); },
        SyncWaitMs))
        << a->statusLines().join(" | ").toStdString();
    EXPECT_FALSE(serverHas(picture));

    // The limit is raised: it goes on its next try.
    proxy.setBodyLimit(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverHas(picture); }, 3 * SyncWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->lastStatus() == UpToDate; }, SyncWaitMs))
        << a->statusLines().join(" | ").toStdString();
}

} // namespace
} // namespace sw
