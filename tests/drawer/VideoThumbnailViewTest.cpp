/*
 * Checks when a thumbnail view asks for a video frame and where the answer ends up. A fake grabber
 * stores each request with its completion, so a test decides when frames arrive and in which
 * order, even after the view is gone. Frames also go into the shared VideoFrameCache, which later
 * views of the same file read before they grab. The videos are small temporary files with
 * placeholder content, since the fake never decodes them.
 */
#include "drawer/previews/VideoThumbnailView.h"

#include "platform/VideoFrameGrabber.h"
#include "ui/VideoFrameCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace sw {
namespace {

// Records grabs; the test answers them in any order.
class FakeVideoFrameGrabber : public VideoFrameGrabber
{
public:
    struct Request
    {
        QUrl url;
        std::chrono::milliseconds position;
        QSize maximumSize;
        Completion done;
    };

    void grab(const QUrl &url, std::chrono::milliseconds position, QSize maximumSize,
              Completion done) override
    {
        requests.push_back(Request{url, position, maximumSize, std::move(done)});
    }

    // Answered requests stay in the vector, so an index keeps naming the same request through the
    // whole test. A missing index throws from at().
    void answer(size_t index, const QImage &frame) { requests.at(index).done(frame); }

    std::vector<Request> requests;
};

QImage frameOf(QColor color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class VideoThumbnailViewTest : public ::testing::Test
{
protected:
    // The cache outlives each test, so it is emptied on both sides: a frame left behind could show
    // at once and spare a later view its grab.
    void SetUp() override { VideoFrameCache::shared().clear(); }
    void TearDown() override { VideoFrameCache::shared().clear(); }

    // Calling this again with the same name overwrites the file and returns the same URL, which is
    // how a test replaces a video. The content is flushed when the QFile goes out of scope.
    QUrl video(const QString &name, const QByteArray &content = "video")
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir m_dir;
    FakeVideoFrameGrabber m_grabber;
};

TEST_F(VideoThumbnailViewTest, ShownViewGrabsTheFrameAtOneSecondWithinTheCardBound)
{
    const QUrl url = video(QStringLiteral("a.mp4"));
    VideoThumbnailView view(url, &m_grabber);
    EXPECT_TRUE(m_grabber.requests.empty()) << "grabbed before the view appeared";
    view.show();
    ASSERT_EQ(m_grabber.requests.size(), 1u);
    EXPECT_EQ(m_grabber.requests[0].url, url);
    EXPECT_EQ(m_grabber.requests[0].position, 1000ms);
    EXPECT_EQ(m_grabber.requests[0].maximumSize, QSize(400, 300));

    m_grabber.answer(0, frameOf(Qt::green));
    EXPECT_EQ(view.thumbnail().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(VideoThumbnailViewTest, LateFrameOfThePreviousFileIsDroppedButCached)
{
    const QUrl first = video(QStringLiteral("first.mp4"));
    const QUrl second = video(QStringLiteral("second.mkv"));
    VideoThumbnailView view(first, &m_grabber);
    view.show();
    // Changing the URL of a shown view grabs at once, so request 0 (first) and request 1 (second)
    // are now both open.
    view.setUrl(second);
    ASSERT_EQ(m_grabber.requests.size(), 2u);

    m_grabber.answer(0, frameOf(Qt::red));
    EXPECT_TRUE(view.thumbnail().isNull()) << "shows the frame of a file it no longer shows";
    EXPECT_TRUE(VideoFrameCache::shared().frame(first));

    m_grabber.answer(1, frameOf(Qt::blue));
    EXPECT_EQ(view.thumbnail().pixelColor(0, 0), QColor(Qt::blue));

    // Back to the first file: its cached frame shows at once, without another grab.
    view.setUrl(first);
    EXPECT_EQ(view.thumbnail().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(m_grabber.requests.size(), 2u);
}

TEST_F(VideoThumbnailViewTest, FrameArrivingAfterTheViewIsGoneOnlyFillsTheCache)
{
    const QUrl url = video(QStringLiteral("gone.mp4"));
    auto view = std::make_unique<VideoThumbnailView>(url, &m_grabber);
    view->show();
    view.reset();
    // The completion runs after its view was deleted, so it must not reach into the view; the
    // frame is still kept for the next one.
    m_grabber.answer(0, frameOf(Qt::green));
    EXPECT_TRUE(VideoFrameCache::shared().frame(url));
}

TEST_F(VideoThumbnailViewTest, CachedFrameShowsAtOnceAndIsNotGrabbedAgain)
{
    const QUrl url = video(QStringLiteral("cached.mov"));
    {
        VideoThumbnailView first(url, &m_grabber);
        first.show();
        m_grabber.answer(0, frameOf(Qt::yellow));
    }
    VideoThumbnailView second(url, &m_grabber);
    // Read before show(): the cached frame must be there from construction.
    EXPECT_EQ(second.thumbnail().pixelColor(0, 0), QColor(Qt::yellow)) << "not on first drawing";
    second.show();
    second.hide();
    second.show();
    EXPECT_EQ(m_grabber.requests.size(), 1u);
}

TEST_F(VideoThumbnailViewTest, FailedGrabKeepsTheGreyBoxAndTriesAgainNextTime)
{
    const QUrl url = video(QStringLiteral("broken.mp4"));
    VideoThumbnailView view(url, &m_grabber);
    view.show();
    // A null image is how the grabber reports failure. It must not be cached, or the next
    // appearance would find an entry and never retry.
    m_grabber.answer(0, QImage());
    EXPECT_TRUE(view.thumbnail().isNull());
    EXPECT_FALSE(VideoFrameCache::shared().frame(url));

    view.hide();
    view.show();
    EXPECT_EQ(m_grabber.requests.size(), 2u);
}

TEST_F(VideoThumbnailViewTest, ReplacedFileIsGrabbedAgain)
{
    const QUrl url = video(QStringLiteral("edited.webm"), "old");
    {
        VideoThumbnailView view(url, &m_grabber);
        view.show();
        m_grabber.answer(0, frameOf(Qt::red));
    }
    // Same URL, but 20 bytes instead of 3, so the red frame cached for the old content must no
    // longer be used.
    video(QStringLiteral("edited.webm"), "a longer new version");
    VideoThumbnailView view(url, &m_grabber);
    EXPECT_TRUE(view.thumbnail().isNull());
    view.show();
    EXPECT_EQ(m_grabber.requests.size(), 2u);
}

TEST_F(VideoThumbnailViewTest, RepeatedAppearancesDuringAGrabStartNoSecondGrab)
{
    VideoThumbnailView view(video(QStringLiteral("slow.mp4")), &m_grabber);
    view.show();
    view.hide();
    view.show();
    // Request 0 is still unanswered here, so the second show() has to wait for it. After an
    // answered failure, by contrast, showing again does start a new grab.
    EXPECT_EQ(m_grabber.requests.size(), 1u);
}

} // namespace
} // namespace sw
