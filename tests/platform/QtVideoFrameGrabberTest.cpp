/*
 * Grabs still frames from small Motion-JPEG files written on the spot and checks the size, the
 * moment and the failure answers. Tests that need a real answer run on the Qt event loop through
 * grabNow, while those about the time limit and destruction use a manual scheduler whose clock
 * moves only when told. A grab that fails still completes, with a null image, so an empty optional
 * here means that no completion came at all.
 */
#include "platform/qt/QtVideoFrameGrabber.h"
#include "MjpegAvi.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/qt/QtScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QMediaFormat>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace std::chrono_literals;

namespace sw {
namespace {

constexpr QSize cardBound(400, 300);

// Asks about the AVI container that writeVideo produces. Tests that need a decoded picture skip
// themselves when this is false; the failure and time limit tests run regardless.
bool backendDecodesMotionJpeg()
{
    QMediaFormat format;
    return format.supportedFileFormats(QMediaFormat::Decode).contains(QMediaFormat::AVI);
}

// Three seconds at four frames a second: red up to 1.0 s, green from there on.
QString writeVideo(const QTemporaryDir &dir, const QString &name, QSize size)
{
    // At four frames a second, frames 0 to 3 cover the first second and frame 4 starts at exactly
    // 1.0 s, so the colour tells which side of the mark a grab came from.
    QList<QImage> frames;
    for (int i = 0; i < 12; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(i < 4 ? Qt::red : Qt::green);
        frames.append(frame);
    }
    const QString path = dir.filePath(name);
    // An empty path tells the caller that the file could not be written.
    return test::writeMjpegAvi(path, frames, 4) ? path : QString();
}

class QtVideoFrameGrabberTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Players of finished grabs are deleted on a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Grabs on the real event loop; the grabber's own time limit bounds the wait.
    std::optional<QImage> grabNow(const QUrl &url, std::chrono::milliseconds limit = 5s)
    {
        QtScheduler scheduler;
        QtVideoFrameGrabber grabber(scheduler, 2, limit);
        std::optional<QImage> result;
        grabber.grab(url, 1000ms, cardBound, [&](QImage frame) { result = frame; });
        // Callers may rely on the completion coming on a later turn, even for a file that fails at
        // once.
        EXPECT_FALSE(result) << "a completion ran inside grab()";
        // Waits ten seconds beyond the grabber's own limit, so a slow machine does not fail here
        // before the grabber has had its chance to give up.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return result.has_value(); }, int(limit.count()) + 10'000))
            << "the grabber never completed";
        return result;
    }

    QTemporaryDir m_dir;
};

TEST_F(QtVideoFrameGrabberTest, GrabsTheFrameAtOneSecondFittedToTheBound)
{
    if (!backendDecodesMotionJpeg())
        GTEST_SKIP() << "no Qt Multimedia backend here decodes Motion-JPEG AVI";
    struct Row
    {
        QSize video;
        QSize expected;
    };
    // The bound is 400 by 300 and the shape is kept. 64x48 already fits and is not enlarged,
    // 800x400 is halved to 400x200, and 320x480 is limited by its height: 300/480 = 0.625 gives
    // 200x300.
    for (const Row &row :
         {Row{{64, 48}, {64, 48}}, Row{{800, 400}, {400, 200}}, Row{{320, 480}, {200, 300}}}) {
        SCOPED_TRACE(row.video.width());
        const QString path =
            writeVideo(m_dir, QStringLiteral("clip-%1.avi").arg(row.video.width()), row.video);
        ASSERT_FALSE(path.isEmpty());
        const std::optional<QImage> frame = grabNow(QUrl::fromLocalFile(path));
        ASSERT_TRUE(frame);
        ASSERT_FALSE(frame->isNull());
        EXPECT_EQ(frame->size(), row.expected);
        const QColor centre = frame->pixelColor(frame->width() / 2, frame->height() / 2);
        // The limits are loose because JPEG does not keep colours exact: pure green would be 255
        // with no red.
        EXPECT_GT(centre.green(), 180) << "took a frame before one second";
        EXPECT_LT(centre.red(), 80) << "took a frame before one second";
    }
}

TEST_F(QtVideoFrameGrabberTest, VideoShorterThanThePositionGivesItsFirstFrame)
{
    if (!backendDecodesMotionJpeg())
        GTEST_SKIP() << "no Qt Multimedia backend here decodes Motion-JPEG AVI";
    // Two frames at four a second end at 0.5 s, so the 1000 ms that grabNow asks for is never
    // reached.
    QImage frame(32, 32, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    const QString path = m_dir.filePath(QStringLiteral("short.avi"));
    ASSERT_TRUE(test::writeMjpegAvi(path, {frame, frame}, 4)); // half a second
    const std::optional<QImage> grabbed = grabNow(QUrl::fromLocalFile(path));
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->size(), QSize(32, 32));
}

TEST_F(QtVideoFrameGrabberTest, UnreadableFilesFailWithoutHanging)
{
    const QString good = writeVideo(m_dir, QStringLiteral("good.avi"), {64, 48});
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    // A fixed formula rather than a random source, so the noise is the same on every run.
    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xFF);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and here
    // nobody does, so a plain open would hang the test.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Apart from plain garbage, the list has files that begin correctly: one is cut after 300
    // bytes, and one ends right after the "movi" tag, so it has its headers but not a single
    // frame. The last entry is a directory.
    const QStringList paths{
        write(QStringLiteral("noise.mp4"), noise),
        write(QStringLiteral("truncated.avi"), bytes.left(300)),
        write(QStringLiteral("header-only.avi"), bytes.left(bytes.indexOf("movi") + 4)),
        write(QStringLiteral("empty.mkv"), QByteArray()),
        write(QStringLiteral("text.webm"), "not a video\n"),
        m_dir.filePath(QStringLiteral("missing.mp4")),
        fifo,
        m_dir.path(),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QImage> frame = grabNow(QUrl::fromLocalFile(path));
        ASSERT_TRUE(frame) << "no answer within the time limit";
        EXPECT_TRUE(frame->isNull());
    }
    // A URL that is not a local file is answered with a null image as well.
    const std::optional<QImage> remote = grabNow(QUrl(QStringLiteral("https://example.com/a.mp4")));
    ASSERT_TRUE(remote);
    EXPECT_TRUE(remote->isNull());
}

TEST_F(QtVideoFrameGrabberTest, TimeLimitEndsAGrabAndLetsTheNextOneStart)
{
    ManualScheduler scheduler;
    QtVideoFrameGrabber grabber(scheduler, 2, 5s);
    QList<QUrl> urls;
    for (int i = 0; i < 3; ++i)
        urls.append(
            QUrl::fromLocalFile(writeVideo(m_dir, QStringLiteral("v%1.avi").arg(i), {16, 16})));

    QList<std::optional<QImage>> results(3);
    for (int i = 0; i < 3; ++i)
        grabber.grab(urls[i], 1000ms, cardBound,
                     [&results, i](QImage frame) { results[i] = frame; });
    // With two slots for three grabs, at least one has to wait; the sum shows that none was lost.
    EXPECT_EQ(grabber.runningCount() + grabber.waitingCount(), 3);
    EXPECT_LE(grabber.runningCount(), 2);

    // The event loop never runs, so the players cannot answer: only the limit ends the grabs.
    scheduler.advance(5s);
    scheduler.runPending();
    // The limit ends the first two with null images, and the freed slot goes to the third. Its own
    // five seconds count from its start and not from the call to grab, so it is still running
    // here.
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_TRUE(results[0]->isNull());
    EXPECT_TRUE(results[1]->isNull());
    EXPECT_FALSE(results[2]);
    EXPECT_EQ(grabber.runningCount(), 1);
    EXPECT_EQ(grabber.waitingCount(), 0);

    // Another five seconds use up the third grab's limit.
    scheduler.advance(5s);
    scheduler.runPending();
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(grabber.runningCount(), 0);
}

TEST_F(QtVideoFrameGrabberTest, DestroyedGrabberDropsItsCompletions)
{
    ManualScheduler scheduler;
    bool called = false;
    {
        // One slot and two grabs, so that the grabber can be destroyed with one grab under way and
        // another still queued.
        QtVideoFrameGrabber grabber(scheduler, 1, 5s);
        grabber.grab(QUrl::fromLocalFile(writeVideo(m_dir, QStringLiteral("a.avi"), {16, 16})),
                     1000ms, cardBound, [&called](QImage) { called = true; });
        grabber.grab(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.mp4"))), 1000ms,
                     cardBound, [&called](QImage) { called = true; });
    }
    // Goes past the time limit of both grabs, so a timer left behind by the destroyed grabber
    // would show itself by calling a completion.
    scheduler.advance(10s);
    scheduler.runPending();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace sw
