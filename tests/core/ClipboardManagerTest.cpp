#include "support/CoreFixture.h"

#include "core/ClipboardManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

class ClipboardManagerTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        workspace.setFrontmost(
            test::app(QStringLiteral("org.example.Editor"), QStringLiteral("Editor")));
    }

    QList<QUrl> writeFiles(const QStringList &names, const QByteArray &bytes = "x")
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            QFile f(files.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            urls.append(QUrl::fromLocalFile(f.fileName()));
        }
        return urls;
    }

    QTemporaryDir files;
};

TEST_F(ClipboardManagerTest, TextAndLinkDetection)
{
    const struct
    {
        const char *copied;
        Type type;
        const char *content;
    } rows[] = {
        {"  hello  world \n", Type::Text, "  hello  world \n"},
        {"\nexample.com/path\n", Type::Url, "example.com/path"},
        {"https://example.com", Type::Url, "https://example.com"},
        {"person@example.com", Type::Text, "person@example.com"},
        {"word", Type::Text, "word"},
        {"mailto:person@example.com", Type::Text, "mailto:person@example.com"},
        {"https://exa mple.com", Type::Text, "https://exa mple.com"},
        {"https://bücher.example", Type::Text, "https://bücher.example"},
        {"end.", Type::Text, "end."},
    };
    startManager();
    for (const auto &row : rows) {
        copyText(QString::fromUtf8(row.copied));
        ASSERT_FALSE(manager->history().isEmpty());
        EXPECT_EQ(manager->history().first().type, row.type) << row.copied;
        EXPECT_EQ(manager->history().first().content, QString::fromUtf8(row.content));
    }
}

TEST_F(ClipboardManagerTest, LooksLikeLink)
{
    const struct
    {
        const char *text;
        bool link;
    } rows[] = {
        {"example.com", true},
        {"sub.example.co.uk/a?b=c", true},
        {"http://localhost:8080/x", true},
        {"ftp://files.example", true},
        {"localhost", false},
        {"-bad.example", false},
        {"file:///etc/passwd", false},
        {"a@b.cd", false},
        {"", false},
        {"1.5", true} /* a bare dotted number is a valid host */,
    };
    for (const auto &row : rows)
        EXPECT_EQ(ClipboardManager::looksLikeLink(QString::fromUtf8(row.text)), row.link)
            << row.text;
}

TEST_F(ClipboardManagerTest, DroppedCopies)
{
    settings->addIgnoredApp(QStringLiteral("org.example.Vault"));
    startManager();
    workspace.setFrontmost(test::app(QStringLiteral("org.example.Vault"), QStringLiteral("Vault")));
    copyText(QStringLiteral("secret from ignored app"));
    workspace.setFrontmost(
        test::app(QStringLiteral("org.example.Editor"), QStringLiteral("Editor")));
    copyText(QStringLiteral(" \n\t "));
    for (const QString &marker : {PasteboardType::Concealed, PasteboardType::Transient}) {
        PasteboardContent c;
        c.setString(PasteboardType::String, QStringLiteral("marked"));
        c.setData(marker, QByteArray());
        copy(c);
    }
    EXPECT_TRUE(manager->history().isEmpty());

    settings->setIgnoreConfidentialContent(false);
    PasteboardContent c;
    c.setString(PasteboardType::String, QStringLiteral("marked"));
    c.setData(PasteboardType::Concealed, QByteArray());
    copy(c);
    EXPECT_EQ(contents(), QStringList{QStringLiteral("marked")});

    // Without a bundle identifier the ignore list cannot match.
    RunningApplication anonymous;
    workspace.setFrontmost(anonymous);
    copyText(QStringLiteral("from anonymous"));
    EXPECT_EQ(manager->history().first().sourceApp->name, QStringLiteral("Unknown"));
}

TEST_F(ClipboardManagerTest, SourceIsFirstOtherRegularAppWhenWeAreInFront)
{
    workspace.setFrontmost(test::app(Workspace::OwnBundleIdentifier, QStringLiteral("Stashwell")));
    workspace.setRunning(
        {test::app(Workspace::OwnBundleIdentifier, QStringLiteral("Stashwell")),
         test::app(QStringLiteral("org.example.Panel"), QStringLiteral("Panel"), false),
         test::app(QStringLiteral("org.example.Notes"), QStringLiteral("Notes"))});
    startManager();
    copyText(QStringLiteral("edited here"));
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().sourceApp->bundleIdentifier,
              QStringLiteral("org.example.Notes"));
}

TEST_F(ClipboardManagerTest, ImageBytesWinOverTextAndAreStored)
{
    startManager();
    const QByteArray png = test::pngBytes(30, 20);
    PasteboardContent c;
    c.setString(PasteboardType::String, QStringLiteral("caption text"));
    c.setData(PasteboardType::PNG, png);
    copy(c);
    ASSERT_EQ(manager->history().size(), 1);
    const ClipboardItem &item = manager->history().first();
    EXPECT_EQ(item.type, Type::Image);
    EXPECT_EQ(item.content, QStringLiteral("30×20"));
    EXPECT_TRUE(item.hasImage);
    EXPECT_FALSE(item.imageData.has_value());
    EXPECT_EQ(images->read(item.id), png);

    // The same image again: one item, one file.
    copy(c);
    EXPECT_EQ(manager->history().size(), 1);
    EXPECT_EQ(QDir(images->directory()).entryList(QDir::Files).size(), 1);
}

TEST_F(ClipboardManagerTest, CopiedFiles)
{
    startManager();
    PasteboardContent two;
    two.setFileURLs(writeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    copy(two);
    EXPECT_EQ(manager->history().first().type, Type::File);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("a.txt, b.txt"));

    PasteboardContent picture;
    const QByteArray png = test::pngBytes(4, 3);
    picture.setFileURLs(writeFiles({QStringLiteral("Photo.PNG")}, png));
    copy(picture);
    const ClipboardItem &item = manager->history().first();
    EXPECT_EQ(item.type, Type::Image);
    EXPECT_EQ(item.content, QStringLiteral("4×3"));
    ASSERT_TRUE(item.fileURLs.has_value());
    EXPECT_EQ(item.fileURLs->size(), 1);
    EXPECT_EQ(images->read(item.id), png);

    // A pipe named like a picture is never read (it would block the worker).
    const QString fifo = files.filePath(QStringLiteral("trap.png"));
    ASSERT_EQ(::system(("mkfifo '" + fifo.toStdString() + "'").c_str()), 0);
    PasteboardContent trap;
    trap.setFileURLs({QUrl::fromLocalFile(fifo)});
    copy(trap);
    EXPECT_EQ(manager->history().size(), 2);
}

TEST_F(ClipboardManagerTest, RepeatedCopyRenewsNewestItem)
{
    startManager();
    QSignalSpy captured(manager.get(), &ClipboardManager::captured);
    copyText(QStringLiteral("same"));
    const QUuid id = manager->history().first().id;
    const quint64 version = manager->historyVersion();
    scheduler.advance(10s);
    copyText(QStringLiteral("same"));
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().id, id);
    EXPECT_EQ(manager->history().first().timestamp, scheduler.now());
    EXPECT_EQ(manager->historyVersion(), version + 1);
    EXPECT_EQ(captured.count(), 2);

    // A link with the same text renews the text item.
    copyText(QStringLiteral("https://example.com"));
    PasteboardContent link;
    link.setString(PasteboardType::URL, QStringLiteral("https://example.com"));
    copy(link);
    EXPECT_EQ(manager->history().size(), 2);
}

TEST_F(ClipboardManagerTest, Deduplication)
{
    startManager();
    copyText(QStringLiteral("A"));
    const QUuid firstA = manager->history().first().id;
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("A"));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(manager->history().first().id, firstA);

    settings->setDeduplicateItems(false);
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("B"));
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(ClipboardManagerTest, TrimSkipsProtectedItems)
{
    startManager();
    for (const char *t : {"1", "2", "3"})
        copyText(QString::fromLatin1(t));
    const QUuid pinned = manager->history().last().id;
    manager->isItemProtected = [pinned](const QUuid &id) { return id == pinned; };
    settings->setMaxHistorySize(3);
    copyText(QStringLiteral("4"));
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")}));

    settings->setMaxHistorySize(0);
    for (const char *t : {"5", "6"})
        copyText(QString::fromLatin1(t));
    EXPECT_EQ(manager->history().size(), 5);
    settings->setMaxHistorySize(-4);
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 5);

    settings->setMaxHistorySize(1); // fewer than pinned + newest: only unpinned ones go
    scheduler.runPending();
    EXPECT_EQ(contents(), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(manager->knownIdentifiers().contains(QStringLiteral("6")));
}

TEST_F(ClipboardManagerTest, TrimmingDeletesImageFiles)
{
    settings->setMaxHistorySize(1);
    startManager();
    PasteboardContent c;
    c.setData(PasteboardType::PNG, test::pngBytes(2, 2));
    copy(c);
    copyText(QStringLiteral("text"));
    EXPECT_EQ(contents(), QStringList{QStringLiteral("text")});
    EXPECT_TRUE(QDir(images->directory()).entryList(QDir::Files).isEmpty());
}

TEST_F(ClipboardManagerTest, LinkPreviewArrivesOnLaterTurn)
{
    startManager();
    copyText(QStringLiteral("https://example.com/a"));
    copyText(QStringLiteral("https://example.com/b"));
    ASSERT_EQ(links.requests, (QStringList{QStringLiteral("https://example.com/a"),
                                           QStringLiteral("https://example.com/b")}));
    const quint64 version = manager->historyVersion();
    auto record = std::make_shared<LinkMetadata>(
        QStringLiteral("A"), QUrl(QStringLiteral("https://example.com/a")), false, false);
    links.completions[0](record);
    EXPECT_FALSE(manager->history().last().linkMetadata) << "applied on a later turn";
    scheduler.runPending();
    EXPECT_EQ(manager->history().last().linkMetadata, record);
    EXPECT_EQ(manager->historyVersion(), version + 1);

    // No preview for a link once it is gone, and none fetched with detection off.
    settings->setMaxHistorySize(1);
    scheduler.runPending();
    links.completions[1](record);
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 1);
    settings->setDetectLinks(false);
    copyText(QStringLiteral("https://example.com/c"));
    EXPECT_EQ(links.requests.size(), 2);
}

TEST_F(ClipboardManagerTest, MonitoringFollowsSetting)
{
    startManager();
    EXPECT_TRUE(manager->isMonitoring());
    settings->setMonitorClipboard(false);
    scheduler.runPending();
    EXPECT_FALSE(manager->isMonitoring());
    copyText(QStringLiteral("while paused"));
    settings->setMonitorClipboard(true);
    scheduler.advance(2s);
    EXPECT_TRUE(manager->history().isEmpty()) << "content copied while paused is not captured";
    copyText(QStringLiteral("after"));
    EXPECT_EQ(contents(), QStringList{QStringLiteral("after")});
}

TEST_F(ClipboardManagerTest, LaunchExaminesPasteboardOnceAndHistorySurvivesRestart)
{
    PasteboardContent c;
    c.setString(PasteboardType::String, QStringLiteral("there before launch"));
    pasteboard.simulateCopy(c);
    startManager();
    scheduler.advance(2s);
    EXPECT_EQ(contents(), QStringList{QStringLiteral("there before launch")});
    manager.reset();

    startManager();
    scheduler.advance(2s);
    EXPECT_EQ(manager->history().size(), 1) << "the same content only renews the loaded item";
    copyText(QStringLiteral("second"));
    manager->saveNow();
    manager.reset();
    startManager();
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("second"), QStringLiteral("there before launch")}));
    EXPECT_EQ(manager->knownIdentifiers().size(), 2);
}

TEST_F(ClipboardManagerTest, OrphanSweepRunsOnlyAfterReadableHistory)
{
    const QUuid orphan = QUuid::createUuid();
    images->write(orphan, "old bytes");
    QFile f(images->filePath(orphan));
    f.open(QIODevice::ReadWrite);
    f.setFileTime(scheduler.now().addSecs(-3600), QFileDevice::FileModificationTime);
    f.close();

    QDir().mkpath(base());
    QFile history(historyPath());
    history.open(QIODevice::WriteOnly);
    history.write("not json");
    history.close();
    startManager();
    scheduler.runPending();
    EXPECT_TRUE(QFile::exists(images->filePath(orphan))) << "unreadable history: files are kept";
    manager.reset();

    QFile::remove(historyPath());
    startManager();
    scheduler.runPending();
    EXPECT_FALSE(QFile::exists(images->filePath(orphan)));
}

TEST_F(ClipboardManagerTest, ChangesAreSavedAfterDebounce)
{
    startManager();
    copyText(QStringLiteral("kept"));
    scheduler.advance(1500ms);
    QFile f(historyPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"content\":\"kept\""));
    EXPECT_EQ(QFile(historyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}

} // namespace
} // namespace sw
