// The CouchDB client against servers that send too much: a body that never ends, one that
// drips, or a change feed that ignores the page size. Memory stays bounded, the main thread
// keeps running, every request ends by its deadline, and the change token never moves past
// what was kept.
#include "HostileCouchServer.h"

#include "platform/Log.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/qt/QtScheduler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace sw::test {
namespace {

// The main thread's own work between two turns of its event loop and its lateness are printed
// as figures, not asserted: on a loaded machine a late turn works off a backlog, so both grow
// with the load rather than with what the client does.
// The sanitizer keeps freed memory in quarantine for a while.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 MaxGrowthMiB = 800;
#else
constexpr qint64 MaxGrowthMiB = 400;
#endif
// A page's cap (32 MiB), the room its buffer grows into, and the socket's buffer.
constexpr qint64 MaxEndlessGrowthMiB = 96;

qint64 mainThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

qint64 peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The memory the process holds now (the peak above never falls, so it cannot tell a later
// test's growth once an earlier one went higher).
qint64 residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pages = statm.readAll().split(' ').value(1).toLongLong();
    return pages * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs the event loop until the page comes, while a 2 ms timer notes how late it fires and
// how much the main thread worked in between.
struct Fetched
{
    FetchedRecordChanges page;
    qint64 worstLatenessMs = 0;
    qint64 worstBusyMs = 0;
    qint64 worstResidentMiB = 0;
};

Fetched fetchWatched(CouchDatabase &couch, const QString &token)
{
    Fetched fetched;
    std::optional<FetchedRecordChanges> answer;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 lastCpu = mainThreadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 cpu = mainThreadCpuMs();
        fetched.worstLatenessMs = std::max(fetched.worstLatenessMs, now - last - 2);
        fetched.worstBusyMs = std::max(fetched.worstBusyMs, cpu - lastCpu);
        fetched.worstResidentMiB = std::max(fetched.worstResidentMiB, residentMiB());
        last = now;
        lastCpu = cpu;
    });
    tick.start(2);
    couch.fetchChanges(QStringLiteral("Stashwell"), token, [&](FetchedRecordChanges page) {
        answer = std::move(page);
        loop.quit();
    });
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(answer.has_value());
    fetched.page = answer.value_or(FetchedRecordChanges{});
    return fetched;
}

void printFigures(const char *what, qint64 busyMs, qint64 lateMs, qint64 growthMiB)
{
    std::printf("[ figure ] %s: main thread busy at most %lld ms at a time, late at most %lld ms; "
                "peak memory +%lld MiB\n",
                what, busyMs, lateMs, growthMiB);
}

CouchAccount accountFor(const QUrl &url)
{
    CouchAccount account;
    account.server = url;
    account.username = QStringLiteral("alice");
    account.password = QStringLiteral("s3cret");
    account.databasePrefix = QStringLiteral("test-");
    return account;
}

TEST(CouchDatabaseHostileServerTest, AnEndlessBodyIsCutOffAsATransientFailure)
{
#ifdef __SANITIZE_ADDRESS__
    // Each halved retry reads a whole 32 MiB cap; unoptimised and instrumented, that takes
    // minutes. The release build runs it.
    GTEST_SKIP() << "too slow in the sanitizer build";
#endif
    // Plain bytes to the connection's end, and valid rows in 16 KiB chunks for ever: either
    // way the answer is dropped at its cap while it is read, so the process grows by one
    // page's cap and a socket buffer at most.
    const struct
    {
        HostileCouchServer::Mode mode;
        const char *name;
    } modes[] = {{HostileCouchServer::Mode::EndlessChunkedRows, "endless chunked rows"},
                 {HostileCouchServer::Mode::EndlessBody, "endless body"}};
    for (const auto &[mode, name] : modes) {
        SCOPED_TRACE(name);
        HostileCouchServer server(mode);
        QtScheduler scheduler;
        CouchDatabase couch(accountFor(server.url()), scheduler);
        const qint64 before = residentMiB();
        const Fetched fetched = fetchWatched(couch, QStringLiteral("7"));

        ASSERT_TRUE(fetched.page.error);
        EXPECT_EQ(fetched.page.error->code, CloudErrorCode::NetworkFailure);
        EXPECT_EQ(fetched.page.token, "7");
        EXPECT_TRUE(fetched.page.records.isEmpty());
        const qint64 growth = fetched.worstResidentMiB - before;
        EXPECT_LT(growth, MaxEndlessGrowthMiB);
        printFigures(name, fetched.worstBusyMs, fetched.worstLatenessMs, growth);
    }
}

TEST(CouchDatabaseHostileServerTest, ADrippingAnswerEndsByTheRequestsDeadline)
{
    // A page of changes may take its time; the marker's look and save (which every send and
    // fetch waits for) get the short deadline.
    const struct
    {
        const char *name;
        int deadlineMs;
        std::function<void(CouchDatabase &, std::function<void(std::optional<CloudError>)>)> call;
    } rows[] = {
        {"a page of changes", CouchDatabase::TransferDeadlineMs,
         [](CouchDatabase &couch, auto done) {
             couch.fetchChanges(QStringLiteral("Stashwell"), QStringLiteral("7"),
                                [done](const FetchedRecordChanges &page) {
                                    EXPECT_EQ(page.token, "7");
                                    done(page.error);
                                });
         }},
        {"the marker's look", CouchDatabase::SmallRequestDeadlineMs,
         [](CouchDatabase &couch, auto done) {
             couch.zoneIdentity(QStringLiteral("Stashwell"),
                                [done](const ZoneIdentity &zone) { done(zone.error); });
         }},
        {"the marker's save", CouchDatabase::SmallRequestDeadlineMs,
         [](CouchDatabase &couch, auto done) {
             couch.saveZone(QStringLiteral("Stashwell"), done);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        HostileCouchServer server(HostileCouchServer::Mode::Drip);
        ManualScheduler scheduler;
        CouchDatabase couch(accountFor(server.url()), scheduler);
        std::optional<std::optional<CloudError>> answer;
        row.call(couch, [&](std::optional<CloudError> error) { answer = error; });
        // The answer has begun and keeps coming, a byte at a time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesSent() >= 3; }, 10'000));
        scheduler.advance(std::chrono::milliseconds(row.deadlineMs - 1));
        QTest::qWait(50);
        EXPECT_FALSE(answer);

        scheduler.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->code, CloudErrorCode::NetworkFailure);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 10'000));
    }
}

TEST(CouchDatabaseHostileServerTest, AnEndlessAnswerNeverHoldsUpTheClientsEnd)
{
    HostileCouchServer server(HostileCouchServer::Mode::EndlessChunkedRows);
    QtScheduler scheduler;
    auto couch = std::make_unique<CouchDatabase>(accountFor(server.url()), scheduler);
    couch->fetchChanges(QStringLiteral("Stashwell"), QStringLiteral("7"),
                        [](const FetchedRecordChanges &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesSent() > 16 * 1024 * 1024; }, 30'000));
    QElapsedTimer ending;
    ending.start();
    couch.reset();
    const qint64 endedMs = ending.elapsed();
    std::printf("[ figure ] the client ended within %lld ms of an endless answer\n", endedMs);
    // Quitting took seconds while Qt's queue of unread pieces was worked off.
    EXPECT_LT(endedMs, 2500);
}

TEST(CouchDatabaseHostileServerTest, AFeedIgnoringThePageSizeIsCutAtIt)
{
    HostileCouchServer server(HostileCouchServer::Mode::IgnoresLimit);
    QtScheduler scheduler;
    CouchDatabase couch(accountFor(server.url()), scheduler);
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines.append(line); });
    const qint64 before = peakMiB();

    const Fetched first = fetchWatched(couch, {});
    ASSERT_FALSE(first.page.error);
    ASSERT_EQ(first.page.records.size(), CouchDatabase::PageSize);
    EXPECT_EQ(first.page.records.first().name, "clip.1");
    // The token is the last kept change's, so the next page starts right after it.
    EXPECT_EQ(first.page.token, QString::number(CouchDatabase::PageSize));
    EXPECT_TRUE(first.page.moreComing);
    const Fetched second = fetchWatched(couch, first.page.token);
    ASSERT_EQ(second.page.records.size(), CouchDatabase::PageSize);
    EXPECT_EQ(second.page.records.first().name,
              QStringLiteral("clip.%1").arg(CouchDatabase::PageSize + 1));

    EXPECT_LT(peakMiB() - before, MaxGrowthMiB);
    printFigures("60,000 changes for a page of 20", std::max(first.worstBusyMs, second.worstBusyMs),
                 std::max(first.worstLatenessMs, second.worstLatenessMs), peakMiB() - before);
    // One line says what happened, not one per change.
    EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    setLogSink({});
}

} // namespace
} // namespace sw::test
