#include "support/CoreFixture.h"
#include "support/SmallLoadSteps.h"

#include "FifoWatchdog.h"
#include "core/ClipboardManager.h"
#include "core/HistoryStore.h"
#include "core/ImportJournal.h"
#include "core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

class ClipboardManagerTest : public test::CoreFixture
{
protected:
    // Sets the frontmost app after the base set-up, so a copy has an ordinary, not ignored source
    // unless a test names another one.
    void SetUp() override
    {
        CoreFixture::SetUp();
        workspace.setFrontmost(
            test::app(QStringLiteral("org.example.Editor"), QStringLiteral("Editor")));
    }

    // Gives back the URLs in the order of the names, which is also the order a file item lists
    // them in its content. Each file closes at the end of its loop turn, so its bytes are written
    // before a test copies the URL.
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

    // Plays the part of the user's own files, as opposed to the copies the image store keeps.
    // Removed together with the fixture object, and each test gets a new one.
    QTemporaryDir files;
};

TEST_F(ClipboardManagerTest, TextAndLinkDetection)
{
    // Text must keep its white space exactly, while a link is stored trimmed:
    // "\nexample.com/path\n" becomes "example.com/path". The later rows are near misses that must
    // stay text: a mail address, a bare word, a space inside the host, a host with a non-ASCII
    // letter, and a word that merely ends in a dot.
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
        // Stops the test here, because first() on an empty list is undefined. Consecutive rows
        // differ in content, so if a row were not captured, the item of the row before would be
        // compared and fail.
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
    // The ignore list is matched against the app that is in front when the copy is taken, so the
    // frontmost app has to change before the copy and change back after it.
    workspace.setFrontmost(test::app(QStringLiteral("org.example.Vault"), QStringLiteral("Vault")));
    copyText(QStringLiteral("secret from ignored app"));
    workspace.setFrontmost(
        test::app(QStringLiteral("org.example.Editor"), QStringLiteral("Editor")));
    copyText(QStringLiteral(" \n\t "));
    for (const QString &marker : {PasteboardType::Concealed, PasteboardType::Transient}) {
        PasteboardContent c;
        c.setString(PasteboardType::String, QStringLiteral("marked"));
        // The marker carries no bytes: the mere presence of its type on the pasteboard is what
        // drops the copy.
        c.setData(marker, QByteArray());
        copy(c);
    }
    // One check for four copies: the ignored app, the white space alone, and the two marked ones.
    // If it fails, the content of the history tells which rule let its copy through.
    EXPECT_TRUE(manager->history().isEmpty());

    // Takes effect for the next copy without a restart. The same concealed content that was
    // dropped above now becomes an item.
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
    // An app without a name still gives the item a source, with a fallback name to show.
    EXPECT_EQ(manager->history().first().sourceApp->name, QStringLiteral("Unknown"));
}

TEST_F(ClipboardManagerTest, SourceIsFirstOtherRegularAppWhenWeAreInFront)
{
    workspace.setFrontmost(test::app(Workspace::OwnBundleIdentifier, QStringLiteral("Stashwell")));
    // The order matters. Our own app comes first and is skipped, Panel comes next but carries the
    // false flag that makes it no regular app, so Notes is the first that qualifies.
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
    // The text is put on the pasteboard before the picture, and the picture still decides the
    // type. The caption does not appear in the item: its content is the size in pixels.
    c.setString(PasteboardType::String, QStringLiteral("caption text"));
    c.setData(PasteboardType::PNG, png);
    copy(c);
    ASSERT_EQ(manager->history().size(), 1);
    const ClipboardItem &item = manager->history().first();
    EXPECT_EQ(item.type, Type::Image);
    EXPECT_EQ(item.content, QStringLiteral("30×20"));
    EXPECT_TRUE(item.hasImage);
    // The item in the history only says that it has a picture. The bytes lie in the image store
    // under the item's id and must come back unchanged, so the id has to stay the same for as long
    // as the file is wanted.
    EXPECT_FALSE(item.imageData.has_value());
    EXPECT_EQ(images->read(item.id), png);

    // The same image again: one item, one file.
    copy(c);
    EXPECT_EQ(manager->history().size(), 1);
    // Counting files as well as items catches a second copy that is written to disk under a new id
    // and then dropped as a duplicate, which would leave a file without an owner.
    EXPECT_EQ(QDir(images->directory()).entryList(QDir::Files).size(), 1);
}

TEST_F(ClipboardManagerTest, CopiedFiles)
{
    startManager();
    PasteboardContent two;
    // Several files together make one item of type File, with the names joined by a comma.
    two.setFileURLs(writeFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    copy(two);
    EXPECT_EQ(manager->history().first().type, Type::File);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("a.txt, b.txt"));

    PasteboardContent picture;
    const QByteArray png = test::pngBytes(4, 3);
    // The extension is in capitals on purpose: picture files are recognised whatever the case.
    // Such an item keeps the file's URL and also gets its own stored copy of the bytes.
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
    // Two items, the pair of text files and the photo: the pipe added nothing.
    EXPECT_EQ(manager->history().size(), 2);
}

TEST_F(ClipboardManagerTest, RepeatedCopyRenewsNewestItem)
{
    startManager();
    QSignalSpy captured(manager.get(), &ClipboardManager::captured);
    copyText(QStringLiteral("same"));
    const QUuid id = manager->history().first().id;
    const quint64 version = manager->historyVersion();
    // Time has to move between the two copies, else the renewed timestamp could not be told from
    // the first one.
    scheduler.advance(10s);
    const QDateTime copiedAt = scheduler.now(); // taken at once, not at the next poll
    copyText(QStringLiteral("same"));
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().id, id);
    EXPECT_EQ(manager->history().first().timestamp, copiedAt);
    // A renewal keeps the id and counts as exactly one change of the history. The captured signal
    // still fires for it, so it comes twice for one item.
    EXPECT_EQ(manager->historyVersion(), version + 1);
    EXPECT_EQ(captured.count(), 2);

    // A link with the same text renews the text item.
    copyText(QStringLiteral("https://example.com"));
    PasteboardContent link;
    // Offered under the URL type and not as a string, so the two copies arrive by different types.
    // They are matched by content, which leaves two items: this one and "same".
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
    // The old item moves to the front with its id, and whatever is stored or remembered under that
    // id stays attached.
    EXPECT_EQ(manager->history().first().id, firstA);

    // Turning this off allows older duplicates but not a repeat of the newest item. From A, B the
    // first copy of B gives B, A, B; the second finds B already in front and renews it, so there
    // are still three.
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
    // The newest item comes first, so last() is "1", the oldest and thus the first that trimming
    // would take.
    const QUuid pinned = manager->history().last().id;
    manager->isItemProtected = [pinned](const QUuid &id) { return id == pinned; };
    settings->setMaxHistorySize(3);
    copyText(QStringLiteral("4"));
    // The fourth copy makes 4, 3, 2, 1, one over the limit of 3. The oldest is protected, so the
    // next oldest, "2", goes in its place.
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")}));

    // Zero means no limit: the three items left plus "5" and "6" make five. A negative number is
    // treated the same and must not empty the history.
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
    // The set of known identifiers has to shrink along with the history, or a trimmed text would
    // still count as present.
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
    // The picture's file goes with its item at the trim and does not wait for the sweep at the
    // next start.
    EXPECT_TRUE(QDir(images->directory()).entryList(QDir::Files).isEmpty());
}

TEST_F(ClipboardManagerTest, LinkPreviewArrivesOnLaterTurn)
{
    startManager();
    copyText(QStringLiteral("https://example.com/a"));
    copyText(QStringLiteral("https://example.com/b"));
    // The link service only records what it is asked. Its answers come when the test calls a
    // stored completion, and their index follows the order of the copies.
    ASSERT_EQ(links.requests, (QStringList{QStringLiteral("https://example.com/a"),
                                           QStringLiteral("https://example.com/b")}));
    const quint64 version = manager->historyVersion();
    auto record = std::make_shared<LinkMetadata>(
        QStringLiteral("A"), QUrl(QStringLiteral("https://example.com/a")), false, false);
    links.completions[0](record);
    // The completion only hands over the record; the item changes on the next turn of the
    // scheduler. The history is newest first, so last() is the link that was copied first.
    EXPECT_FALSE(manager->history().last().linkMetadata) << "applied on a later turn";
    scheduler.runPending();
    EXPECT_EQ(manager->history().last().linkMetadata, record);
    // An applied preview raises the version by one, as it changes what is shown for the item.
    EXPECT_EQ(manager->historyVersion(), version + 1);

    // No preview for a link once it is gone, and none fetched with detection off.
    settings->setMaxHistorySize(1);
    scheduler.runPending();
    links.completions[1](record);
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 1);
    settings->setDetectLinks(false);
    copyText(QStringLiteral("https://example.com/c"));
    // The count still stands at the two requests made before detection was turned off.
    EXPECT_EQ(links.requests.size(), 2);
}

// A card drawn from an older copy of the item asks again; the link is fetched once all the same,
// also when the answer is the empty record that the service does not remember.
TEST_F(ClipboardManagerTest, LinkIsAskedForOnceUntilItsAnswerIsApplied)
{
    startManager();
    copyText(QStringLiteral("https://example.com/a"));
    ASSERT_EQ(links.requests.size(), 1);
    // A copy by value, taken before any answer. It never gets a preview itself, so each request
    // made with it looks like one for a link not yet fetched.
    const ClipboardItem stale = manager->history().first();
    manager->requestLinkMetadata(stale);
    auto empty = std::make_shared<LinkMetadata>(
        std::nullopt, QUrl(QStringLiteral("https://example.com/a")), false, false);
    links.completions[0](empty);
    // The most delicate moment: the answer has come but waits for its turn, so the request is no
    // longer running and the item has no preview yet. The link has to count as asked for until the
    // answer is applied.
    manager->requestLinkMetadata(stale);
    scheduler.runPending();
    // By now the item in the history has its record while the stale copy still has none. The
    // decision must rest on the history, not on the item passed in.
    manager->requestLinkMetadata(stale);
    EXPECT_EQ(links.requests.size(), 1);
    EXPECT_EQ(manager->history().first().linkMetadata, empty);
}

TEST_F(ClipboardManagerTest, MonitoringFollowsSetting)
{
    startManager();
    EXPECT_TRUE(manager->isMonitoring());
    settings->setMonitorClipboard(false);
    // The setting is acted on at a later turn, so the state is looked at only after the scheduler
    // has run.
    scheduler.runPending();
    EXPECT_FALSE(manager->isMonitoring());
    copyText(QStringLiteral("while paused"));
    settings->setMonitorClipboard(true);
    // Long enough for polling to start again and look at the pasteboard, which still holds the
    // text copied during the pause.
    scheduler.advance(2s);
    EXPECT_TRUE(manager->history().isEmpty()) << "content copied while paused is not captured";
    copyText(QStringLiteral("after"));
    EXPECT_EQ(contents(), QStringList{QStringLiteral("after")});
}

// Copies faster than the poll each become an item, in the order they were made, with the
// usual rules per copy (the repeated text renews, the marked one is dropped).
TEST_F(ClipboardManagerTest, CopiesBetweenTwoLooksAreAllCaptured)
{
    startManager();
    copyText(QStringLiteral("before"));
    PasteboardContent marked;
    marked.setString(PasteboardType::String, QStringLiteral("marked"));
    marked.setData(PasteboardType::Transient, QByteArray());
    const QList<PasteboardContent> burst = [&] {
        QList<PasteboardContent> list;
        for (const char *text : {"one", "https://example.com/two", "two", "two"}) {
            PasteboardContent c;
            c.setString(PasteboardType::String, QString::fromUtf8(text));
            list.append(c);
        }
        // Makes the order one, link, marked, two, two. The five copies give three items: the
        // marked one is dropped and the second "two" renews the first. The marked one sits in the
        // middle to show that a dropped copy does not end the reading of the queue.
        list.insert(2, marked);
        return list;
    }();
    // Published with no turn of the scheduler in between, so the manager finds all five waiting at
    // its next look.
    for (const PasteboardContent &c : burst)
        pasteboard.simulateCopy(c);
    scheduler.advance(500ms);
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("two"), QStringLiteral("https://example.com/two"),
                           QStringLiteral("one"), QStringLiteral("before")}));
    EXPECT_EQ(manager->history().at(1).type, Type::Url);
    // The manager has caught up with the pasteboard's count, dropped copies included, so none of
    // the burst is looked at again.
    EXPECT_EQ(manager->changeCount(), pasteboard.changeCount());
}

// A copy is taken on the turn after it is published, not at the next poll; our own writes and
// copies made while monitoring is off still never become items.
TEST_F(ClipboardManagerTest, CopiesAreTakenAtOnceButNotOurOwnWrites)
{
    startManager();
    pasteboard.simulateCopy([] {
        PasteboardContent c;
        c.setString(PasteboardType::String, QStringLiteral("at once"));
        return c;
    }());
    // Runs what is due without moving the time, so a poll timer cannot be what took the copy.
    scheduler.runPending();
    EXPECT_EQ(contents(), QStringList{QStringLiteral("at once")});

    ClipboardItem own;
    own.content = QStringLiteral("written back");
    // Writing an item back changes the pasteboard like any other copy would. The two seconds after
    // it give the polls their chance to mistake it for a new one.
    EXPECT_TRUE(manager->copyToPasteboard(own, false));
    scheduler.advance(2s);
    EXPECT_EQ(contents(), QStringList{QStringLiteral("at once")});

    settings->setMonitorClipboard(false);
    scheduler.runPending();
    // Two copies, because both the current content and the one queued before it have to be passed
    // over when monitoring starts again.
    copyText(QStringLiteral("while paused"));
    copyText(QStringLiteral("while paused too"));
    settings->setMonitorClipboard(true);
    scheduler.advance(2s);
    EXPECT_EQ(contents(), QStringList{QStringLiteral("at once")});
    copyText(QStringLiteral("after"));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("after"), QStringLiteral("at once")}));
}

TEST_F(ClipboardManagerTest, LaunchExaminesPasteboardOnceAndHistorySurvivesRestart)
{
    PasteboardContent c;
    c.setString(PasteboardType::String, QStringLiteral("there before launch"));
    // Published before there is a manager, so it can only be found by the look at the start. The
    // two seconds of polling after that must not take it a second time.
    pasteboard.simulateCopy(c);
    startManager();
    scheduler.advance(2s);
    EXPECT_EQ(contents(), QStringList{QStringLiteral("there before launch")});
    manager.reset();

    startManager();
    scheduler.advance(2s);
    EXPECT_EQ(manager->history().size(), 1) << "the same content only renews the loaded item";
    copyText(QStringLiteral("second"));
    // The second copy has had no time for the delayed save, so it is written by hand before the
    // manager goes.
    manager->saveNow();
    manager.reset();
    startManager();
    EXPECT_EQ(contents(),
              (QStringList{QStringLiteral("second"), QStringLiteral("there before launch")}));
    // The identifiers are built again from the loaded file; without them a repeated copy after a
    // restart would not be recognised.
    EXPECT_EQ(manager->knownIdentifiers().size(), 2);
}

// A clip deleted while it is on the clipboard stays deleted at the next start, however the run
// ended (a crash gives it no last turn), and only that clip: a later copy of the same text, or
// another clip found at the start, is taken in.
TEST_F(ClipboardManagerTest, AClipDeletedWhileOnTheClipboardIsNotTakenInAgainAtTheStart)
{
    const QString secret = QStringLiteral("hunter2 is my password");
    // Ten units over the limit for long texts, so a long clip goes through the same checks as a
    // short one.
    const QString longSecret = QString(ItemText::LongUnits + 10, u'p');
    const struct
    {
        const char *what;
        QString copied;
        bool quit; // a normal quit, else the program is killed
        bool deleted;
        bool undone;
        bool copiedOther;
        bool keptAtStart;
        // Has a default value, so only the last row needs to name it.
        bool endedBeforeTheSave = false;
    } rows[] = {
        {"a kill", secret, false, true, false, false, false},
        {"a normal quit", secret, true, true, false, false, false},
        {"a long text, a kill", longSecret, false, true, false, false, false},
        {"deleted, then undone", secret, false, true, true, false, true},
        {"deleted, then another copy", secret, false, true, false, true, true},
        {"never deleted", secret, false, false, false, false, true},
        {"a kill before the history without it was saved", secret, false, true, false, false, false,
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts without a saved history and without a mark from the row before. The
        // pasteboard is not cleared, so it can still hold the earlier clip; copying "older" first
        // makes the row's clip a new copy and not a repeat.
        QDir(base()).removeRecursively();
        startManager();
        copyText(QStringLiteral("older"));
        copyText(row.copied);
        ASSERT_EQ(manager->history().first().content, row.copied);
        if (row.deleted) {
            manager->deleteItem(manager->history().first());
            // In the last row this is the only turn between the deletion and the end, so the mark
            // cannot depend on the delayed save of the history.
            scheduler.runPending();
        }
        if (row.undone) {
            manager->undoDelete();
            scheduler.runPending();
        }
        if (row.copiedOther) {
            copyText(QStringLiteral("other"));
            // Now the pasteboard holds a newer copy than the deleted one, though the text is
            // equal. The mark must not match by text alone, or this copy would be lost at the
            // start.
            copyText(row.copied); // the same text again: a copy of its own
        }
        // The history without the deleted clip reaches the disk; then the run ends.
        if (!row.endedBeforeTheSave)
            scheduler.advance(5s);
        if (row.quit) {
            // A normal quit gives up the chance to undo first and saves after that, so the
            // deletion is final in what is written.
            manager->endUndoWindow();
            manager->saveNow();
        }
        manager.reset();
        QFile mark(base() + u'/' + DeletedClipMark::FileName);
        // Some rows need not leave a mark, so a missing file is no failure. Where there is one, it
        // must not hold the start of the clip as plain text.
        if (mark.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = mark.readAll();
            EXPECT_FALSE(bytes.contains(row.copied.left(7).toUtf8())) << "never the clip itself";
        }

        // Twice: a start after a crash at the start finds the clip deleted all the same.
        for (int start = 0; start < 2; ++start) {
            startManager();
            scheduler.advance(2s);
            const QList<ClipboardItem> &history = manager->history();
            EXPECT_EQ(
                std::any_of(history.cbegin(), history.cend(),
                            [&row](const ClipboardItem &i) { return i.content == row.copied; }),
                row.keptAtStart)
                << start;
            manager.reset();
        }
    }
    // A copy during the run is taken in, deleted or not before.
    startManager();
    // Another copy comes in between, so the secret that follows is a new copy and not the content
    // the start has already looked at.
    copyText(QStringLiteral("next"));
    copyText(secret);
    EXPECT_EQ(manager->history().first().content, secret);
}

TEST_F(ClipboardManagerTest, OrphanSweepRunsOnlyAfterReadableHistory)
{
    const QUuid orphan = QUuid::createUuid();
    images->write(orphan, "old bytes");
    QFile f(images->filePath(orphan));
    // Opened for reading and writing because opening for writing alone would empty the file. It is
    // dated back an hour, as the sweep spares young files.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(scheduler.now().addSecs(-3600), QFileDevice::FileModificationTime);
    f.close();

    QDir().mkpath(base());
    QFile history(historyPath());
    history.open(QIODevice::WriteOnly);
    // Broken on purpose. With an unreadable history nobody knows which files are still wanted, so
    // deleting those without an item could destroy pictures that a repaired history would need.
    history.write("not json");
    history.close();
    startManager();
    scheduler.runPending();
    EXPECT_TRUE(QFile::exists(images->filePath(orphan))) << "unreadable history: files are kept";
    manager.reset();

    // A missing history counts as an empty one, unlike a damaged one, so the sweep may run and the
    // orphan goes.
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
    // Looks at the raw bytes on disk and not through the store, so it also holds the key name and
    // the compact JSON form.
    EXPECT_TRUE(f.readAll().contains("\"content\":\"kept\""));
    // Clipboard texts can be private, so neither the group nor others may read the file.
    EXPECT_EQ(QFile(historyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}

// Old enough for the launch sweep.
void age(const QString &path, const QDateTime &now)
{
    QFile f(path);
    // ASSERT needs a function without a return value, and when it fails it leaves this helper
    // only, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    f.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime);
}

void writeAgedFile(const QString &path, const QDateTime &now)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    // Closed before the date is set back, as a later flush of the bytes would make the file young
    // again.
    f.close();
    age(path, now);
}

TEST_F(ClipboardManagerTest, FilesNamedByAKeptAsideHistorySurviveLaterSweeps)
{
    const QDateTime now = scheduler.now();
    // Three ids with an old file each. The set-aside history names the first two; the third is
    // named nowhere and shows that the sweep really ran.
    const QUuid image = QUuid::createUuid(), rich = QUuid::createUuid(),
                orphan = QUuid::createUuid();
    const QUrl link(QStringLiteral("https://example.com/kept?page=1"));
    writeAgedFile(images->filePath(image), now);
    writeAgedFile(rtf->filePath(rich), now);
    writeAgedFile(linkImages->imagePath(link), now);
    writeAgedFile(linkImages->iconPath(link), now);
    writeAgedFile(images->filePath(orphan), now);

    // The file that was set aside at an earlier start: damaged near its start (a quote lost,
    // so strings and the text between them swap places) and cut off at the end.
    const QByteArray kept = "[{\"id:\"" + uuidString(image).toLatin1() +
                            "\",\"content\":\"3×2\",\"type\":\"image\"},{\"id\":\"" +
                            uuidString(rich).toLatin1() + "\",\"type\":\"text\"},{\"content\":\"" +
                            link.toEncoded() + "\",\"type\":\"url\",\"linkHasImage\":tr";
    QDir().mkpath(base());
    QFile aside(historyPath() + QStringLiteral(".corrupt-20240101-120000"));
    ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
    aside.write(kept);
    aside.close();
    QFile history(historyPath());
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    // An empty but readable list lets the sweep run. It names none of the files, so what survives
    // does so because of the set-aside history.
    history.write("[]"); // the next start's own, readable history
    history.close();

    startManager();
    scheduler.runPending();
    EXPECT_TRUE(QFile::exists(images->filePath(image)));
    EXPECT_TRUE(QFile::exists(rtf->filePath(rich)));
    EXPECT_TRUE(QFile::exists(linkImages->imagePath(link)));
    EXPECT_TRUE(QFile::exists(linkImages->iconPath(link)));
    EXPECT_FALSE(QFile::exists(images->filePath(orphan))) << "files no one names still go";
    manager.reset();

    // A kept-aside file that cannot be read might name anything: nothing is swept.
    writeAgedFile(images->filePath(orphan), now);
    const QString pipe = historyPath() + QStringLiteral(".corrupt-20240102-120000");
    // Opening a pipe for reading would wait for a writer, so it must be recognised as unreadable
    // without being opened in the ordinary way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    startManager();
    scheduler.runPending();
    EXPECT_TRUE(QFile::exists(images->filePath(orphan)));
}

TEST_F(ClipboardManagerTest, FilesAnInterruptedImportWroteGoAtTheNextStart)
{
    // The history on disk names one item; a kept-aside history names another.
    startManager();
    ClipboardItem named;
    named.content = QStringLiteral("named");
    named.type = ClipboardItem::ClipboardType::Image;
    named.hasImage = true;
    named.imageHash = QStringLiteral("hash");
    named.timestamp = scheduler.now();
    // The item is saved with hasImage set although its picture is not there yet; the interrupted
    // import below writes that file under the same id.
    manager->importItems({named});
    manager->saveNow();
    manager.reset();
    const QUuid keptAside = QUuid::createUuid(), image = QUuid::createUuid(),
                rich = QUuid::createUuid(), running = QUuid::createUuid();
    QFile aside(historyPath() + QStringLiteral(".corrupt-20240101-120000"));
    ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
    // Cut off right after the id, which is enough for the file of that id to be kept.
    aside.write("[{\"id\":\"" + uuidString(keptAside).toLatin1() + "\"");
    aside.close();

    // An import noted and wrote these files just now, then the program was killed: its
    // journal stays, unlocked. Another import still runs and holds its own.
    auto cut = ImportJournal::start(base());
    auto live = ImportJournal::start(base());
    ASSERT_TRUE(cut && live);
    for (const QUuid &id : {named.id, keptAside, image}) {
        // Noted first, written second. If the program dies between the two, the journal names a
        // file that does not exist, which does no harm; the other way round, a file would lie
        // there that no journal knows.
        ASSERT_TRUE(cut->note(ImportJournal::Kind::Image, id));
        ASSERT_TRUE(images->write(id, "png"));
    }
    ASSERT_TRUE(cut->note(ImportJournal::Kind::RichText, rich));
    rtf->save("{\\rtf1 x}", rich);
    ASSERT_TRUE(live->note(ImportJournal::Kind::Image, running));
    ASSERT_TRUE(images->write(running, "png"));
    const QString cutPath = cut->path();
    // Gone without finish(), as in a kill: the journal file stays behind but nothing holds it any
    // more. Its path was taken just before, because the object is needed for that.
    cut.reset();

    startManager();
    scheduler.runPending();
    // The file is only moments old, so the sweep by age would leave it alone. It goes because the
    // abandoned journal names it and no history does.
    EXPECT_FALSE(QFile::exists(images->filePath(image))) << "young, but the import's";
    EXPECT_FALSE(QFile::exists(rtf->filePath(rich)));
    EXPECT_FALSE(QFile::exists(cutPath));
    EXPECT_TRUE(QFile::exists(images->filePath(named.id))) << "an item names it";
    EXPECT_TRUE(QFile::exists(images->filePath(keptAside))) << "a kept-aside history names it";
    EXPECT_TRUE(QFile::exists(images->filePath(running))) << "its import still runs";
    EXPECT_TRUE(QFile::exists(live->path()));
    // The orderly end of an import removes its journal, so the next start finds nothing to clean
    // up for it.
    live->finish();
    EXPECT_FALSE(QFile::exists(live->path()));
}

TEST_F(ClipboardManagerTest, ImageRefusalsAreLoggedAndAddNothing)
{
    startManager();
    const QByteArray png = test::pngBytes(30, 20);

    // A pipe named like a picture: never read, and said so.
    const QString fifo = files.filePath(QStringLiteral("trap.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PasteboardContent trap;
    trap.setFileURLs({QUrl::fromLocalFile(fifo)});
    copy(trap);
    EXPECT_TRUE(manager->history().isEmpty());
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_EQ(logLines.last(),
              QStringLiteral("[ClipboardManager] Copied image file not added: not a regular file"));

    // The disk refuses the image file (here: the folder is gone and a file is in its place).
    ASSERT_TRUE(QDir(images->directory()).removeRecursively());
    QFile blocker(images->directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PasteboardContent bytes;
    bytes.setData(PasteboardType::PNG, png);
    // Both ways a picture can arrive are tried, as bytes and as a copied file, since each has to
    // end in the same refusal.
    copy(bytes);
    PasteboardContent picture;
    picture.setFileURLs(writeFiles({QStringLiteral("photo.png")}, png));
    copy(picture);
    EXPECT_TRUE(manager->history().isEmpty()) << "no card without its picture";
    ASSERT_EQ(logLines.size(), 3);
    // Skips the line about the pipe. Only the start of the others is compared, as the reason after
    // the colon comes from the system and can differ.
    for (const QString &line : logLines.mid(1))
        EXPECT_TRUE(line.startsWith(
            QStringLiteral("[ClipboardManager] Image of %1 bytes not added: cannot write its "
                           "file: ")
                .arg(png.size())))
            << line.toStdString();
}

TEST_F(ClipboardManagerTest, ImageFileOverTheCapBecomesAFileItem)
{
    startManager();
    QFile big(files.filePath(QStringLiteral("Huge.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the cap, the smallest size that has to be turned away as a picture. The copy
    // is not lost: it becomes a file item that points to the original.
    ASSERT_TRUE(big.resize(ClipboardManager::MaxImageFileBytes + 1)); // sparse: no disk used
    big.close();
    PasteboardContent c;
    c.setFileURLs({QUrl::fromLocalFile(big.fileName())});
    copy(c);
    ASSERT_EQ(manager->history().size(), 1);
    const ClipboardItem &item = manager->history().first();
    EXPECT_EQ(item.type, Type::File);
    EXPECT_EQ(item.content, QStringLiteral("Huge.png"));
    EXPECT_EQ(item.fileURLs, QList<QUrl>{QUrl::fromLocalFile(big.fileName())});
    EXPECT_EQ(item.typeLabel(), QStringLiteral("PNG"));
    EXPECT_FALSE(item.hasImage);
    // Nothing was put into the image store on the way to that decision, not even part of the file.
    EXPECT_TRUE(QDir(images->directory()).isEmpty());
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(
        logLines.first().contains(QString::number(ClipboardManager::MaxImageFileBytes + 1)));
}

TEST_F(ClipboardManagerTest, CopiedFoldersAreFolders)
{
    QDir(files.path()).mkpath(QStringLiteral("Projects"));
    // A folder with a picture's extension: a test of the name alone would try to read it as an
    // image.
    QDir(files.path()).mkpath(QStringLiteral("shots.png"));
    const QString folder = files.filePath(QStringLiteral("Projects"));
    const QUrl plain = QUrl::fromLocalFile(folder);
    const QUrl slashed = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    const QUrl file = writeFiles({QStringLiteral("notes")}).first();
    // Never created, so there is nothing on disk to ask about its kind. It still becomes an item,
    // labelled as a file.
    const QUrl gone = QUrl::fromLocalFile(files.filePath(QStringLiteral("gone")));
    const struct
    {
        const char *name;
        QList<QUrl> copied;
        QString content;
        QString label;
    } rows[] = {
        {"folder as file managers send it",
         {plain},
         QStringLiteral("Projects"),
         QStringLiteral("Folder")},
        {"folder with its slash", {slashed}, QStringLiteral("Projects"), QStringLiteral("Folder")},
        // Never read as a picture; the label follows the extension table first.
        {"folder named like a picture",
         {QUrl::fromLocalFile(files.filePath(QStringLiteral("shots.png")))},
         QStringLiteral("shots.png"),
         QStringLiteral("PNG")},
        {"file without extension", {file}, QStringLiteral("notes"), QStringLiteral("File")},
        {"missing path", {gone}, QStringLiteral("gone"), QStringLiteral("File")},
        {"folder and file",
         {plain, file},
         QStringLiteral("Projects, notes"),
         QStringLiteral("File")},
    };
    startManager();
    for (const auto &row : rows) {
        PasteboardContent c;
        c.setFileURLs(row.copied);
        copy(c);
        ASSERT_FALSE(manager->history().isEmpty()) << row.name;
        const ClipboardItem &item = manager->history().first();
        EXPECT_EQ(item.type, Type::File) << row.name;
        EXPECT_EQ(item.content, row.content) << row.name;
        EXPECT_EQ(item.typeLabel(), row.label) << row.name;
    }
    // The same folder copied with and without its slash is one item.
    EXPECT_EQ(manager->history().size(), 5);
    EXPECT_EQ(manager->history().last().fileURLs, QList<QUrl>{slashed});
}

TEST_F(ClipboardManagerTest, CopyingAnImageWhoseFileIsAPipeDoesNotHang)
{
    startManager();
    ClipboardItem item;
    item.type = Type::Image;
    item.content = QStringLiteral("Image");
    item.hasImage = true;
    // The item is not in the history and has no picture in the store; the pipe is put exactly
    // where its picture would be looked up.
    const QString fifo = images->filePath(item.id);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    test::FifoWatchdog watchdog({fifo});
    // Reports true although there was no picture to read, and the pasteboard is left empty.
    EXPECT_TRUE(manager->copyToPasteboard(item, false));
    EXPECT_FALSE(watchdog.stop()) << "the copy waited on a pipe";
    EXPECT_TRUE(pasteboard.content().isEmpty());
}

// A search during a large load asks for the rest now: the read starts at once, not on a later
// turn of the main queue (which keys and painting keep busy while the user types), and only
// handing the items over takes a turn. Asked for later, it waits for its time.
TEST_F(ClipboardManagerTest, TheRestOfALargeLoadAskedForNowIsReadAtOnce)
{
    // Has to stay a named object, so that its effect lasts until the end of the test. With it 200
    // items are enough for a load in several steps.
    const test::SmallLoadSteps inSteps;
    constexpr int Count = 200;
    test::writeNumberedHistory(historyPath(), *rtf, scheduler, Count);
    startManager();
    ASSERT_TRUE(manager->isLoading());
    QSignalSpy loaded(manager.get(), &ClipboardManager::historyLoaded);
    manager->readRestAfter(2s);
    scheduler.runPending();
    ASSERT_TRUE(manager->isLoading()) << "read before its time";
    // Replaces the wait of two seconds asked for above with none at all.
    manager->readRestAfter(0ms);
    scheduler.runPending(); // no timer fires
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(manager->historySoFar().size(), Count);
    EXPECT_EQ(manager->knownIdentifiers().size(), Count) << "the rest's items known as copies";
    // Goes past the two seconds of the first request, which must not cause a second read or a
    // second signal.
    scheduler.advance(3s);
    EXPECT_EQ(loaded.size(), 1) << "read once";
}

// While a large history loads, the drawer has its newest items; every change waits for the rest,
// so no save, copy, deletion, sync change or quit ever writes a history that lacks items still
// loading, and none is lost.
TEST_F(ClipboardManagerTest, ChangesDuringALargeLoadKeepEveryItem)
{
    const test::SmallLoadSteps inSteps;
    constexpr int Count = 200;
    // Reads the file with a store of its own, so it sees what the next start would see and not
    // what the manager holds in memory.
    const auto saved = [this] {
        HistoryStore store(historyPath(), *rtf, scheduler, scheduler);
        QStringList out;
        for (const ClipboardItem &item : store.load())
            out.append(item.content.whole().text());
        return out;
    };
    // Items are numbered from the newest, so with 200 of them this is "item 190", near the old end
    // and not among those shown first.
    const QString late = QStringLiteral("item %1").arg(Count - 10); // among the rest

    const struct
    {
        const char *name;
        std::function<void(ClipboardManager &)> change;
        int count;         // items after it
        const char *first; // the newest after it
    } rows[] = {
        {"quit (saveNow)", [](ClipboardManager &m) { m.saveNow(); }, Count, "item 0"},
        {"a copy of an item still loading",
         [&](ClipboardManager &m) {
             ClipboardItem item;
             item.content = late;
             item.timestamp = scheduler.now();
             m.addToHistory(item);
         },
         Count, "item 190"},
        {"a copy seen while loading",
         [&](ClipboardManager &m) {
             PasteboardContent c;
             c.setString(PasteboardType::String, QStringLiteral("new copy"));
             pasteboard.simulateCopy(c);
             m.checkForChanges();
         },
         Count + 1, "new copy"},
        {"a deletion", [](ClipboardManager &m) { m.deleteItem(m.historySoFar().first()); },
         Count - 1, "item 1"},
        {"a sync change, at once",
         [&](ClipboardManager &m) {
             ClipboardItem item;
             item.content = QStringLiteral("from another machine");
             item.timestamp = scheduler.now();
             m.upsertRemoteItem(item);
             // A sync change cannot wait for a later turn, so it completes the load first; already
             // here there are 201 items.
             EXPECT_EQ(m.historySoFar().size(), Count + 1) << "at once, on the whole history";
         },
         Count + 1, "from another machine"},
        {"the whole history asked for",
         [&](ClipboardManager &m) { EXPECT_EQ(m.history().size(), Count); }, Count, "item 0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The old manager goes before the file is written anew, so it cannot save over the history
        // made for this row.
        manager.reset();
        test::writeNumberedHistory(historyPath(), *rtf, scheduler, Count);
        pasteboard.simulateCopy(PasteboardContent()); // nothing of an earlier row to capture
        startManager();
        ASSERT_TRUE(manager->isLoading());
        // Both bounds are needed: some items must be there for the deletion row to take one, and
        // some must be missing, or the row would show nothing about loading.
        ASSERT_GT(manager->historySoFar().size(), 0);
        ASSERT_LT(manager->historySoFar().size(), Count);
        QSignalSpy loaded(manager.get(), &ClipboardManager::historyLoaded);
        row.change(*manager);
        // Right after the change the file still has all 200 items, whether it was left alone or
        // saved in full. A save of the loaded part alone would show here as a smaller number.
        EXPECT_EQ(saved().size(), Count) << "the file never lacks an item";
        // Enough for the rest of the load, for the changes that waited for it and for the delayed
        // save.
        scheduler.advance(10s);
        EXPECT_FALSE(manager->isLoading());
        EXPECT_EQ(loaded.size(), 1);
        EXPECT_EQ(manager->historySoFar().size(), row.count);
        if (manager->historySoFar().isEmpty())
            continue;
        EXPECT_EQ(manager->historySoFar().first().content, QString::fromUtf8(row.first));
        const QStringList now = contents();
        // Compares the number of different texts with the number of items, which catches an item
        // that was both held back as a change and loaded from the file.
        EXPECT_EQ(QSet<QString>(now.cbegin(), now.cend()).size(), row.count) << "no item twice";
        manager->saveNow();
        EXPECT_EQ(saved().size(), row.count);
    }
}

// The quit's save (SIGTERM, the tray's Quit) holds every copy the program took in, however
// soon after the start: copies held for a large history still loading, copies waiting in the
// clipboard's queue, and a copy seen but not yet applied on its later turn.
TEST_F(ClipboardManagerTest, AQuitSoonAfterTheStartKeepsEveryCopyTakenIn)
{
    const test::SmallLoadSteps inSteps;
    constexpr int Count = 200;
    const auto saved = [this] {
        HistoryStore store(historyPath(), *rtf, scheduler, scheduler);
        QStringList out;
        for (const ClipboardItem &item : store.load())
            out.append(item.content.whole().text());
        return out;
    };
    const auto publish = [this](const char *text) {
        PasteboardContent c;
        c.setString(PasteboardType::String, QString::fromUtf8(text));
        pasteboard.simulateCopy(c);
    };
    const QString late = QStringLiteral("item %1").arg(Count - 10); // among the rest

    const struct
    {
        const char *name;
        std::function<void(ClipboardManager &)> copies;
        QStringList newest; // what the saved file starts with
        int count;
    } rows[] = {
        {"copies in the clipboard's queue while loading",
         [&](ClipboardManager &m) {
             publish("one");
             // Takes in the first copy alone; the other two are still in the pasteboard's queue
             // when the save comes and have to be fetched by it.
             m.checkForChanges();
             publish("two");
             publish("three");
         },
         {"three", "two", "one", "item 0"},
         Count + 3},
        {"copies taken in and held while loading",
         [&](ClipboardManager &m) {
             for (const QString &text : {QStringLiteral("one"), late}) {
                 ClipboardItem item;
                 item.content = text;
                 item.timestamp = scheduler.now();
                 m.addToHistory(item);
                 // Gives the two copies different times, so their order in the saved file is
                 // settled: the later one first.
                 scheduler.advance(1ms);
             }
             ASSERT_TRUE(m.isLoading());
         },
         {late, "one", "item 0"},
         Count + 1},
        {"a copy seen after the load, before its turn",
         [&](ClipboardManager &m) {
             EXPECT_EQ(m.history().size(), Count);
             scheduler.advance(1s);
             publish("one");
             // The load is complete here, so the copy is not held for it. It has been seen, but
             // its item would come on the next turn, which a quit does not allow; the save has to
             // apply it first.
             m.checkForChanges();
         },
         {"one", "item 0"},
         Count + 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        manager.reset();
        test::writeNumberedHistory(historyPath(), *rtf, scheduler, Count);
        pasteboard.simulateCopy(PasteboardContent()); // nothing of an earlier row to capture
        startManager();
        ASSERT_TRUE(manager->isLoading());
        row.copies(*manager);
        manager->saveNow(); // the quit: no later turn comes
        const QStringList file = saved();
        EXPECT_EQ(file.size(), row.count);
        // Compares just the head of the file, down to the item that was newest before. This shows
        // that the new copies come in the right order and directly above the old ones.
        EXPECT_EQ(file.first(row.newest.size()), row.newest);
        EXPECT_EQ(QSet<QString>(file.cbegin(), file.cend()).size(), row.count) << "no item twice";
    }
}

} // namespace
} // namespace sw
