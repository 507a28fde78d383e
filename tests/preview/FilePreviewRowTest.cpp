/*
 * Builds preview rows from file URLs and checks the media block, names and icon they show, then
 * how a row follows its file. Picture loading is deferred to the ManualScheduler, so runPending()
 * has to come before a look at the pixmap. Changes on disk arrive through the real event loop
 * instead and must be waited for.
 */
#include "preview/FilePreviewRow.h"

#include "platform/memory/ManualScheduler.h"
#include "preview/AudioPlayerView.h"
#include "preview/VideoPlayerView.h"
#include "ui/FileIconTheme.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

class FilePreviewRowWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AudioPlayerView::setOutputsMuted(true);
    }

    // Writes PNG data whatever the name says. A second call with the same name overwrites the
    // file, which is how a change on disk is made. It returns a value, so a failed save can only
    // be an EXPECT.
    QUrl writePicture(const QString &name, const QColor &color)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    // Rows are locals of the tests and so are destroyed before the folder and the scheduler they
    // were given.
    QTemporaryDir dir;
    ManualScheduler scheduler;
};

TEST_F(FilePreviewRowWidgetTest, MediaBlockByKindAndTheFileNamedBelow)
{
    // The file is never written: the kind comes from the name alone, with the case of "Mp3"
    // ignored.
    const QUrl audio = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Song.Mp3")));
    FilePreviewRow audioRow(audio, scheduler);
    EXPECT_NE(qobject_cast<AudioPlayerView *>(audioRow.mediaView()), nullptr);
    EXPECT_EQ(audioRow.nameText(), QStringLiteral("Song.Mp3"));
    EXPECT_EQ(audioRow.folderText(), dir.path());

    FilePreviewRow videoRow(QUrl::fromLocalFile(dir.filePath(QStringLiteral("clip.webm"))),
                            scheduler);
    EXPECT_NE(qobject_cast<VideoPlayerView *>(videoRow.mediaView()), nullptr);

    FilePreviewRow other(QUrl::fromLocalFile(QStringLiteral("/report.pdf")), scheduler);
    EXPECT_EQ(other.mediaView(), nullptr);
    // At the root the folder is "/" and not an empty text.
    EXPECT_EQ(other.folderText(), QStringLiteral("/"));

    // The trailing slash is dropped from the name, and the ".png" still earns a picture label.
    FilePreviewRow folder(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Photos.png/"))),
                          scheduler);
    EXPECT_EQ(folder.nameText(), QStringLiteral("Photos.png"));
    ASSERT_NE(folder.pictureLabel(), nullptr);
    scheduler.runPending();
    // Not a readable picture: the placeholder stays.
    EXPECT_TRUE(folder.pictureLabel()->pixmap().isNull());
}

// The same icon the drawer's cards and the paste stack's rows show for the file's type.
TEST_F(FilePreviewRowWidgetTest, RowShowsTheThemesIconForTheFileType)
{
    // "Photos" is not created, so only the slash at the end of its path marks it as a folder.
    const struct
    {
        QString path;
        bool directory;
    } cases[] = {
        {QStringLiteral("/report.pdf"), false},
        {QStringLiteral("/notes.txt"), false},
        {dir.path() + QStringLiteral("/Photos/"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QIcon expected = fileTypeIcon(c.path, c.directory);
        // Two missing icons would give equal empty images and pass the comparison below.
        ASSERT_FALSE(expected.isNull()) << "the icon theme has no icon for this type";
        FilePreviewRow row(QUrl::fromLocalFile(c.path), scheduler);
        ASSERT_NE(row.iconLabel(), nullptr);
        EXPECT_EQ(row.iconLabel()->pixmap().toImage(), expected.pixmap(32, 32).toImage());
    }
}

TEST_F(FilePreviewRowWidgetTest, PictureLoadsAndTheRowFollowsChangesOfItsFile)
{
    const QUrl url = writePicture(QStringLiteral("shot.png"), Qt::red);
    FilePreviewRow row(url, scheduler);
    row.resize(400, 300);
    scheduler.runPending();
    ASSERT_NE(row.pictureLabel(), nullptr);
    EXPECT_FALSE(row.pictureLabel()->pixmap().isNull());
    EXPECT_EQ(row.buildCount(), 1);

    writePicture(QStringLiteral("shot.png"), Qt::blue);
    // qWaitFor() runs the event loop while it waits, so the notice of the change can be delivered;
    // it gives up after 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&row] { return row.buildCount() > 1; }, 5000));
    scheduler.runPending();
    // Asked for anew, as the rebuild may have replaced the label.
    ASSERT_NE(row.pictureLabel(), nullptr);
    const QImage shown = row.pictureLabel()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(),
              QColor(Qt::blue).rgb());
}

TEST_F(FilePreviewRowWidgetTest, AudioPlayerStartsStoppedAndTogglesOnlyWithAPlayer)
{
    AudioPlayerView view(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.ogg"))));
    // Without a player the toggle does nothing; setUpPlayer() creates one but does not start it.
    view.togglePlayback();
    EXPECT_FALSE(view.isPlaying());
    view.setUpPlayer();
    ASSERT_NE(view.player(), nullptr);
    EXPECT_FALSE(view.isPlaying());
    view.togglePlayback();
    // True although "missing.ogg" does not exist, so this says nothing about sound being produced.
    EXPECT_TRUE(view.isPlaying());
    view.tearDownPlayer();
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_EQ(view.duration(), 0);
}

} // namespace
} // namespace sw
