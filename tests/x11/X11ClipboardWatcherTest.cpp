#include "platform/x11/X11ClipboardWatcher.h"
#include "WaitTimes.h"
#include "platform/PasteboardTypes.h"
#include "x11/TestClipboardOwner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using test::TestClipboardOwner;

using test::WaitMs;

// With an answer timeout far beyond any wait of the test, only abandoning a hung owner's read
// (not waiting it out) lets the next copy through, and only waking the thread lets it stop.
TEST(X11ClipboardWatcher, NewOwnerAndShutdownCutAHungReadShort)
{
    ASSERT_TRUE(TestClipboardOwner::emptyClipboard());
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    X11ClipboardWatcher::Timeouts timeouts;
    timeouts.answer = std::chrono::minutes(1);
    timeouts.snapshot = std::chrono::minutes(1);
    QList<PasteboardContent> snapshots;
    QObject receiver; // drops deliveries still queued when the test ends
    auto watcher = std::make_unique<X11ClipboardWatcher>(
        X11ClipboardWatcher::OwnIds{setup->resource_id_base, setup->resource_id_mask},
        [&](X11ClipboardWatcher::Snapshot snapshot) {
            QMetaObject::invokeMethod(
                &receiver, [&, content = snapshot.content] { snapshots.append(content); },
                Qt::QueuedConnection);
        },
        timeouts);
    ASSERT_TRUE(watcher->start());

    TestClipboardOwner hung({{"UTF8_STRING", "never"}}, TestClipboardOwner::Mode::Hang);
    ASSERT_TRUE(hung.owns());
    // The watcher now waits on the hung owner's answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hung.requestCount() > 0; }, WaitMs));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("text")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("next copy");
    file.close();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                 QStringLiteral("clipboard"), QStringLiteral("-i"), file.fileName()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snapshots.isEmpty(); }, WaitMs));
    EXPECT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.last().stringForType(PasteboardType::String), QStringLiteral("next copy"));

    TestClipboardOwner hungAgain({{"UTF8_STRING", "never"}}, TestClipboardOwner::Mode::Hang);
    ASSERT_TRUE(hungAgain.owns());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hungAgain.requestCount() > 0; }, WaitMs));
    QElapsedTimer elapsed;
    elapsed.start();
    watcher.reset();
    EXPECT_LT(elapsed.elapsed(), 30000) << "shutdown waited for the hung owner's timeout";
    xclip.kill();
    xclip.waitForFinished(5000);
}

// An owner that is busy when the copy is made (a stopped or loaded program) answers only after
// its first request timed out: it is asked again while it holds the selection, and its copy
// arrives, once. A new owner during the retries' waits is read at once.
TEST(X11ClipboardWatcher, AnOwnerThatAnswersLateIsAskedAgain)
{
    ASSERT_TRUE(TestClipboardOwner::emptyClipboard());
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    X11ClipboardWatcher::Timeouts timeouts;
    timeouts.answer = std::chrono::milliseconds(100);
    // The last wait is far beyond the test's: only a new owner ends it.
    timeouts.retryWaits = {std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                           std::chrono::minutes(5)};
    QList<PasteboardContent> snapshots;
    QObject receiver; // drops deliveries still queued when the test ends
    X11ClipboardWatcher watcher(
        X11ClipboardWatcher::OwnIds{setup->resource_id_base, setup->resource_id_mask},
        [&](X11ClipboardWatcher::Snapshot snapshot) {
            QMetaObject::invokeMethod(
                &receiver, [&, content = snapshot.content] { snapshots.append(content); },
                Qt::QueuedConnection);
        },
        timeouts);
    ASSERT_TRUE(watcher.start());

    {
        TestClipboardOwner late({{"UTF8_STRING", "answered late"}},
                                TestClipboardOwner::Mode::Stalled);
        ASSERT_TRUE(late.owns());
        // A second request means the first one timed out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return late.requestCount() >= 2; }, WaitMs));
        late.resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !snapshots.isEmpty(); }, WaitMs));
        EXPECT_EQ(snapshots.first().stringForType(PasteboardType::String),
                  QStringLiteral("answered late"));
    }

    TestClipboardOwner stalled({{"UTF8_STRING", "never"}}, TestClipboardOwner::Mode::Stalled);
    ASSERT_TRUE(stalled.owns());
    // Three requests: the watcher is now in its five-minute wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.requestCount() >= 3; }, WaitMs));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("text")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("next copy");
    file.close();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                 QStringLiteral("clipboard"), QStringLiteral("-i"), file.fileName()});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return snapshots.last().stringForType(PasteboardType::String) ==
                   QStringLiteral("next copy");
        },
        WaitMs));
    // Each owner once: the late one's copy was not taken in twice, the stalled one gave nothing.
    EXPECT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots.last().stringForType(PasteboardType::String), QStringLiteral("next copy"));
    xclip.kill();
    xclip.waitForFinished(5000);
}

} // namespace
} // namespace sw
