/*
 * Checks how stack rows get a picture for the files they hold: a video frame or a file icon,
 * fetched asynchronously. A row asks StackFilePreviews, which passes the request to a grabber or
 * an icon source; here both are fakes that keep the completion until the test answers it. That
 * lets the tests look at a row before, during and after a request, count the requests, and answer
 * after the asker is gone. Video frames also land in the process-wide VideoFrameCache, so the
 * fixture empties it around each test. The last test runs the real ThemeFileIcons on a manual
 * scheduler.
 */
#include "pastestack/StackFilePreviews.h"
#include "pastestack/FileIconSource.h"
#include "pastestack/PasteStackItemRow.h"
#include "pastestack/ThemeFileIcons.h"
#include "platform/VideoFrameGrabber.h"
#include "platform/memory/ManualScheduler.h"
#include "ui/VideoFrameCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sw {
namespace {

using namespace std::chrono_literals;

// Records grabs; the test answers them.
class FakeVideoFrameGrabber : public VideoFrameGrabber
{
public:
    // Entry i of the four vectors belongs to the same call, so answer(i) completes the request
    // described by urls[i], positions[i] and sizes[i]. Nothing is decoded: the test decides what
    // the grab yields, a null image standing for failure.
    void grab(const QUrl &url, std::chrono::milliseconds position, QSize maximumSize,
              Completion done) override
    {
        urls.push_back(url);
        positions.push_back(position);
        sizes.push_back(maximumSize);
        pending.push_back(std::move(done));
    }
    void answer(size_t index, const QImage &frame) { pending.at(index)(frame); }

    std::vector<QUrl> urls;
    std::vector<std::chrono::milliseconds> positions;
    std::vector<QSize> sizes;
    std::vector<Completion> pending;
};

class FakeFileIcons : public FileIconSource
{
public:
    void load(const QUrl &url, QSize, Completion done) override
    {
        urls.push_back(url);
        pending.push_back(std::move(done));
    }
    // The completion stays in the list after it is called, so later requests keep their index. An
    // index that was never requested makes at() throw.
    void answer(size_t index, const QImage &icon) { pending.at(index)(icon); }

    std::vector<QUrl> urls;
    std::vector<Completion> pending;
};

QImage filled(QColor color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

class StackFilePreviewsTest : public ::testing::Test
{
protected:
    // The cache is shared by the whole process. A frame left by another test would make a row find
    // its picture at once, and the grab counts would be wrong.
    void SetUp() override { VideoFrameCache::shared().clear(); }
    void TearDown() override
    {
        // The rows were given a pointer to previews, so they go before it does.
        rows.clear();
        VideoFrameCache::shared().clear();
    }

    // Creates a real file, since some URLs should point at something that exists. The default
    // content is no valid media, which does not matter to the fakes.
    QUrl file(const QString &name, const QByteArray &content = "bytes")
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return QUrl::fromLocalFile(f.fileName());
    }
    // Builds and shows a row as the panel would for a copied file. The rows are held by
    // unique_ptr, so a returned reference stays valid when the vector grows, and a test can keep
    // an earlier row while it adds more.
    PasteStackItemRow &row(const QList<QUrl> &urls)
    {
        ClipboardItem item;
        item.type = ClipboardItem::ClipboardType::File;
        item.fileURLs = urls;
        StackItemContext context{scheduler};
        context.previews = &previews;
        rows.push_back(std::make_unique<PasteStackItemRow>(item, 1, false, context));
        rows.back()->resize(280, 44);
        rows.back()->show();
        return *rows.back();
    }

    // The order of declaration counts: previews takes the addresses of grabber and icons, so it
    // comes after them and is destroyed before them.
    QTemporaryDir dir;
    ManualScheduler scheduler;
    FakeVideoFrameGrabber grabber;
    FakeFileIcons icons;
    StackFilePreviews previews{&grabber, &icons};
    std::vector<std::unique_ptr<PasteStackItemRow>> rows;
};

TEST_F(StackFilePreviewsTest, VideoRowShowsItsFrameOnceGrabbedAndLaterRowsAtOnce)
{
    const QUrl clip = file(QStringLiteral("clip.MOV"));
    PasteStackItemRow &first = row({clip});
    ASSERT_EQ(grabber.urls.size(), 1u);
    // The frame is asked for one second into the video and at most 64 by 64 pixels, and a video
    // asks for no file icon besides.
    EXPECT_EQ(grabber.positions.front(), 1000ms);
    EXPECT_EQ(grabber.sizes.front(), QSize(64, 64));
    EXPECT_TRUE(first.mediaThumbnail().isNull());
    EXPECT_TRUE(icons.urls.empty());

    // Rows rebuilt while the grab runs do not grab again.
    PasteStackItemRow &rebuilt = row({clip});
    EXPECT_EQ(grabber.urls.size(), 1u);

    // A single answer has to reach both rows, as the second one joined the running grab and made
    // no request of its own.
    grabber.answer(0, filled(Qt::red));
    EXPECT_EQ(first.mediaThumbnail().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(rebuilt.mediaThumbnail().pixelColor(0, 0), QColor(Qt::red));
    // The drawer shares the frame, and a new row takes it without grabbing.
    EXPECT_TRUE(VideoFrameCache::shared().frame(clip));
    EXPECT_FALSE(row({clip}).mediaThumbnail().isNull());
    EXPECT_EQ(grabber.urls.size(), 1u);
}

TEST_F(StackFilePreviewsTest, FilesShowTheirOwnIconAndMediaNone)
{
    struct Case
    {
        QStringList names;
        bool wantsIcon;
        QString iconOf;
    };
    // Each case uses file names of its own, because an icon that is already known would not be
    // requested again. Audio and video files ask for no icon. With several files the first one
    // decides, so a.txt gives the icon although a video follows it.
    const Case cases[] = {
        {{"report.pdf"}, true, "report.pdf"},
        {{"photo.HEIC"}, true, "photo.HEIC"},
        {{"README"}, true, "README"},
        {{"a.txt", "b.mp4"}, true, "a.txt"},
        {{"song.mp3"}, false, {}},
        {{"clip.mkv"}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        // Cleared for each case, so that index 0 is this case's request and the counts start from
        // zero.
        icons.urls.clear();
        icons.pending.clear();
        QList<QUrl> urls;
        for (const QString &name : c.names)
            urls.append(file(name));
        PasteStackItemRow &shown = row(urls);
        ASSERT_EQ(icons.urls.size(), c.wantsIcon ? 1u : 0u);
        if (!c.wantsIcon)
            continue;
        EXPECT_EQ(icons.urls.front(), QUrl::fromLocalFile(dir.filePath(c.iconOf)));
        EXPECT_TRUE(shown.fileIcon().isNull());
        icons.answer(0, filled(Qt::blue, QSize(32, 32)));
        EXPECT_EQ(shown.fileIcon().pixelColor(0, 0), QColor(Qt::blue));
        // Known now: the next row for the file has it at once.
        EXPECT_FALSE(row(urls).fileIcon().isNull());
        EXPECT_EQ(icons.urls.size(), 1u);
    }
}

TEST_F(StackFilePreviewsTest, UnreadableFilesKeepTheirSymbolAndAreNotAskedAgain)
{
    const QUrl corrupt = file(QStringLiteral("broken.mp4"), QByteArray(64, '\xff'));
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf")));
    PasteStackItemRow &video = row({corrupt});
    PasteStackItemRow &document = row({missing});
    // A null image is how both sources report failure. It must be remembered as an answer: if it
    // were treated as "not known yet", each rebuilt row would start the same hopeless request
    // again.
    grabber.answer(0, QImage());
    icons.answer(0, QImage());
    EXPECT_TRUE(video.mediaThumbnail().isNull());
    EXPECT_TRUE(document.fileIcon().isNull());
    EXPECT_FALSE(VideoFrameCache::shared().frame(corrupt));
    // Drawing the fallbacks is safe, and rebuilding asks nothing again.
    EXPECT_FALSE(video.grab().isNull());
    EXPECT_FALSE(document.grab().isNull());
    row({corrupt});
    row({missing});
    EXPECT_EQ(grabber.urls.size(), 1u);
    EXPECT_EQ(icons.urls.size(), 1u);
}

TEST_F(StackFilePreviewsTest, AnswersAfterThePreviewsAreGoneAreDropped)
{
    const QUrl clip = file(QStringLiteral("late.webm"));
    {
        // The inner scope destroys the previews while both requests are open. The fakes still hold
        // the completions, so the answers below arrive when their asker no longer exists and must
        // not touch it.
        StackFilePreviews shortLived(&grabber, &icons);
        shortLived.requestVideoFrame(clip);
        shortLived.requestFileIcon(clip);
    }
    grabber.answer(0, filled(Qt::green));
    icons.answer(0, filled(Qt::green));
    // The frame still fills the shared cache for the drawer.
    EXPECT_TRUE(VideoFrameCache::shared().frame(clip));
}

TEST(ThemeFileIcons, MissingFileHasNoIconAndTheAnswerComesLater)
{
    ManualScheduler scheduler;
    ThemeFileIcons icons(scheduler);
    QTemporaryDir dir;
    std::vector<QImage> answers;
    icons.load(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.pdf"))), QSize(32, 32),
               [&answers](QImage icon) { answers.push_back(icon); });
    // A URL that is not a local file gets a null icon as well, and still gets its answer: a caller
    // can count on one completion per load().
    icons.load(QUrl(QStringLiteral("https://example.com/a.pdf")), QSize(32, 32),
               [&answers](QImage icon) { answers.push_back(icon); });
    // No completion may run inside load() itself. Callers see the answer only when the scheduler
    // runs, even where the failure could be known at once.
    EXPECT_TRUE(answers.empty());
    scheduler.runPending();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers.at(0).isNull());
    EXPECT_TRUE(answers.at(1).isNull());

    // A file whose bytes are garbage is told by its name only: never read, never a crash.
    QFile garbage(dir.filePath(QStringLiteral("garbage.png")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(128, '\0'));
    garbage.close();
    icons.load(QUrl::fromLocalFile(garbage.fileName()), QSize(32, 32),
               [&answers](QImage icon) { answers.push_back(icon); });
    scheduler.runPending();
    // Only the arrival of the third answer is checked, not its picture, as the icon depends on the
    // theme installed on the machine.
    EXPECT_EQ(answers.size(), 3u);
}

} // namespace
} // namespace sw
