/*
 * Tests how ClipboardManager writes items back to the pasteboard, deletes and restores them,
 * edits, imports, clears and seeds them. Time is driven by hand: deleteItem, undoDelete, the
 * edits, clearHistory and the bump of copyToPasteboard only queue their change, which
 * scheduler.runPending() or advance() then applies. importItems, upsertRemoteItem, removeItems,
 * endUndoWindow, clearHistoryNow and seedTutorialItems have done their work when they return. The
 * checks compare the history list, its version counter, the set of known identity keys, the files
 * in the image, rich text and link picture stores, and the ids handed to onItemsPurged.
 */
#include "support/CoreFixture.h"

#include "core/ClipboardManager.h"
#include "core/TutorialItems.h"
#include "platform/IdKey.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// Encodes through a QBuffer that writes straight into the returned array, so no file is involved.
// The result of save() is not checked: a format Qt cannot write shows up as empty or unusable
// bytes in the caller's comparison.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A file that cannot be opened and an empty file both give an empty array, so a caller can tell a
// file was written only by comparing with non-empty bytes, as the full clear test does with "[]".
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Item builders and lookups shared by the tests below. The builders take their times from the
// scheduler's clock, so ages stay exact however long a test really runs, and image() and rich()
// put files in the stores at once, before the item is part of any history.
class ClipboardManagerOperationsTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since it prepares what the builders use. A failed
        // assertion here keeps the test body from running without a usable temporary directory.
        CoreFixture::SetUp();
        ASSERT_TRUE(files.isValid());
    }

    // A larger secondsAgo means an older item, which sorts further down the history. The id comes
    // from ClipboardItem itself, and image() and rich() rely on it to name their files.
    ClipboardItem text(const QString &content, qint64 secondsAgo = 0) const
    {
        ClipboardItem item;
        item.content = content;
        item.timestamp = scheduler.now().addSecs(-secondsAgo);
        return item;
    }

    // An image item whose bytes are in the image store.
    ClipboardItem image(const QByteArray &bytes, qint64 secondsAgo = 0) const
    {
        ClipboardItem item = text(QStringLiteral("Image"), secondsAgo);
        item.type = Type::Image;
        item.hasImage = true;
        // The hash is made from the id and not from the bytes, so two images with the same picture
        // still count as different items and an import does not merge them.
        item.imageHash = QStringLiteral("hash-") + item.id.toString();
        images->write(item.id, bytes);
        return item;
    }

    // A text item with its rich text in the store.
    ClipboardItem rich(const QString &content, qint64 secondsAgo = 0) const
    {
        ClipboardItem item = text(content, secondsAgo);
        item.hasRTF = true;
        // Wraps the text in a minimal RTF group: "bold" is stored as "{\rtf1 bold}", which is the
        // exact value the write-back table expects.
        rtf->save("{\\rtf1 " + content.toUtf8() + "}", item.id);
        return item;
    }

    // Creates a real file in the test's temporary directory and returns its local URL. The default
    // content is a single byte, for callers that need only the file to exist.
    QUrl writeFile(const QString &name, const QByteArray &bytes = "x")
    {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return QUrl::fromLocalFile(f.fileName());
    }

    // Starts the manager with these items as its history, newest first.
    void startWith(const QList<ClipboardItem> &items)
    {
        startManager();
        manager->importItems(items);
        // Runs what the start and the import have queued, so that versions read afterwards change
        // only through the operation under test. Callbacks such as onItemsPurged must be set after
        // this call, because the manager is created here.
        scheduler.runPending();
    }

    // Searches by id, as content and timestamp may change through edits and moves. -1 means the
    // entry is not in the history, which tests use to prove that a deletion has taken effect.
    qsizetype indexOf(const QUuid &id) const
    {
        const auto &h = manager->history();
        for (qsizetype i = 0; i < h.size(); ++i) {
            if (h.at(i).id == id)
                return i;
        }
        return -1;
    }

    QStringList storedHistoryContents()
    {
        QStringList out;
        // Loads through a second HistoryStore on the same path, so the result is what is on disk
        // and not what the manager holds in memory. A change whose delayed save has not run yet is
        // therefore not seen.
        for (const ClipboardItem &item :
             HistoryStore(historyPath(), *rtf, scheduler, scheduler).load())
            out.append(item.content.whole().text());
        return out;
    }

    QTemporaryDir files;
    // One inner list for each onItemsPurged call, so tests can check both which ids were reported
    // and how they were grouped. It stays empty until a test installs the callback that appends to
    // it.
    QList<QList<QUuid>> purges;
};

// Each row is written with copyToPasteboard and then compared by the offered types in order, the
// bytes of the first type, and the plain string where a second type exists. The items never enter
// the history, so write-back is shown to work from the passed item and the stores alone.
TEST_F(ClipboardManagerOperationsTest, WriteBackByItemType)
{
    QImage picture(6, 4, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    picture.fill(Qt::red);
    const QByteArray png = test::pngBytes(6, 4);
    const QByteArray jpeg = encoded(picture, "JPG");
    const QByteArray bmp = encoded(picture, "BMP");
    const QUrl present = writeFile(QStringLiteral("photo.png"), png);
    // This path is never created, which gives the rows a URL whose file does not exist.
    const QUrl missing = QUrl::fromLocalFile(files.filePath(QStringLiteral("gone.png")));

    struct Row
    {
        const char *name;
        ClipboardItem item;
        QStringList types;
        QByteArray data; // bytes of the first type when it is not file URLs
    };
    ClipboardItem richText = rich(QStringLiteral("bold"));
    ClipboardItem richWithoutFile = rich(QStringLiteral("lost"));
    // Leaves hasRTF set while the stored file is gone. The write must then offer the plain string
    // alone and not announce a rich type it has no data for.
    rtf->remove(richWithoutFile.id);
    // Has both stored bytes and a file URL. While the file exists the URL is what goes out; the
    // end of the test removes the file and writes the same item again.
    ClipboardItem fromFile = image(png);
    fromFile.fileURLs = QList<QUrl>{present};
    // One missing file out of two is enough to give up on the URLs: the stored PNG goes out and
    // the file that does exist is not offered.
    ClipboardItem oneMissing = image(png);
    oneMissing.fileURLs = QList<QUrl>{present, missing};
    // Nothing is written to the image store for this item, so the bytes can come only from
    // imageData.
    ClipboardItem onlyInMemory = text(QStringLiteral("Image"));
    onlyInMemory.type = Type::Image;
    onlyInMemory.hasImage = true;
    onlyInMemory.imageData = png;
    ClipboardItem noBytes = onlyInMemory;
    // Copying an item copies its id as well. A new id makes sure that nothing kept under the id of
    // onlyInMemory can supply bytes for the row that must have none.
    noBytes.id = QUuid::createUuid();
    noBytes.imageData.reset();
    ClipboardItem fileItem = text(QStringLiteral("a, b"));
    fileItem.type = Type::File;
    // Unlike an image, a file item has no other form to fall back to, so its URLs are written as
    // they are, including the one whose file is missing.
    fileItem.fileURLs = QList<QUrl>{present, missing};
    ClipboardItem noFiles = fileItem;
    noFiles.fileURLs.reset();
    ClipboardItem link = text(QStringLiteral("https://example.com/a?b=c"));
    link.type = Type::Url;
    // The space in the host makes this an invalid URL although the item is typed as one, so only
    // the string type is expected.
    ClipboardItem badLink = text(QStringLiteral("https://exa mple.com"));
    badLink.type = Type::Url;

    const QString str = PasteboardType::String;
    const Row rows[] = {
        {"rich text", richText, {PasteboardType::RTF, str}, "{\\rtf1 bold}"},
        {"rich text without its file", richWithoutFile, {str}, "lost"},
        {"image from a file that exists", fromFile, {PasteboardType::FileURL}, {}},
        {"image with one file missing", oneMissing, {PasteboardType::PNG}, png},
        {"stored PNG", image(png), {PasteboardType::PNG}, png},
        {"stored JPEG", image(jpeg), {PasteboardType::JPEG}, jpeg},
        {"image bytes only in memory", onlyInMemory, {PasteboardType::PNG}, png},
        {"image without bytes", noBytes, {}, {}},
        {"files, present or not", fileItem, {PasteboardType::FileURL}, {}},
        {"file item without URLs", noFiles, {}, {}},
        {"link", link, {PasteboardType::URL, str}, "https://example.com/a?b=c"},
        {"text that is no URL", badLink, {str}, "https://exa mple.com"},
    };
    startManager();
    for (const Row &row : rows) {
        // The count must rise by one for every row, also for those that expect no types: an item
        // with nothing to offer still performs a write and returns true, leaving an empty
        // pasteboard.
        const qint64 before = pasteboard.writeCount();
        EXPECT_TRUE(manager->copyToPasteboard(row.item, false));
        EXPECT_EQ(pasteboard.writeCount(), before + 1) << row.name;
        const PasteboardContent content = pasteboard.content();
        EXPECT_EQ(content.types, row.types) << row.name;
        // value(0) is used because some rows expect no types at all, where first() would not be
        // allowed. Rows that expect file URLs always have fileURLs set, so the dereference below
        // holds.
        if (row.types.value(0) == PasteboardType::FileURL) {
            EXPECT_EQ(content.fileURLs, *row.item.fileURLs) << row.name;
        } else if (!row.types.isEmpty()) {
            EXPECT_EQ(content.dataForType(row.types.first()), row.data) << row.name;
        }
        // The rows with two types are the rich text and the link. Both carry the plain string
        // second, for receivers that cannot read the first type.
        if (row.types.size() == 2) {
            EXPECT_EQ(content.stringForType(str), row.item.content) << row.name;
        }
        EXPECT_TRUE(pasteboard.holdsOwnWrite()) << row.name;
        // Gives the clipboard poll time to see the change. The history started empty, so an entry
        // here would mean the manager had captured its own write as something new.
        scheduler.advance(2s);
        EXPECT_TRUE(manager->history().isEmpty()) << row.name << ": own write captured";
    }

    // Other formats go out as PNG of the same picture.
    EXPECT_TRUE(manager->copyToPasteboard(image(bmp), false));
    const auto out = pasteboard.content().dataForType(PasteboardType::PNG);
    ASSERT_TRUE(out.has_value());
    // The picture was encoded anew, so its bytes cannot be predicted. The decoded size of 6 by 4
    // is compared instead.
    EXPECT_EQ(QImage::fromData(*out).size(), picture.size());
    EXPECT_EQ(pasteboard.content().types, QStringList{PasteboardType::PNG});

    // The file of an image copied as a file goes away: the stored bytes are written instead.
    QFile::remove(present.toLocalFile());
    // The item itself is unchanged since its row in the table, so the different outcome shows that
    // the file is looked up at the time of each write.
    EXPECT_TRUE(manager->copyToPasteboard(fromFile, false));
    EXPECT_EQ(pasteboard.content().dataForType(PasteboardType::PNG), png);
}

// The second argument of copyToPasteboard decides whether the entry moves. With false the history
// and its version stay as they are; with true the entry goes to the top on a later turn and gets
// the current time.
TEST_F(ClipboardManagerOperationsTest, BumpMovesItemToTopOnLaterTurn)
{
    startWith(
        {text(QStringLiteral("C"), 1), text(QStringLiteral("B"), 2), text(QStringLiteral("A"), 3)});
    QSignalSpy captured(manager.get(), &ClipboardManager::captured);
    ClipboardItem a = manager->history().last();
    // Changes only the caller's copy. The moved entry must still read "A", which proves that the
    // manager finds its own entry by id and does not insert what it was given.
    a.content = QStringLiteral("stale copy");
    const quint64 version = manager->historyVersion();

    EXPECT_TRUE(manager->copyToPasteboard(a, false));
    scheduler.runPending();
    EXPECT_EQ(manager->historyVersion(), version);

    // Moves the clock away from the time the items were built at, so that the new timestamp can be
    // told from the old one, which was three seconds before the start.
    scheduler.advance(5s);
    EXPECT_TRUE(manager->copyToPasteboard(a, true));
    EXPECT_EQ(manager->history().last().id, a.id) << "moved on a later turn";
    scheduler.runPending();
    ASSERT_EQ(manager->history().size(), 3);
    EXPECT_EQ(manager->history().first().id, a.id);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("A"))
        << "the current entry is moved";
    EXPECT_EQ(manager->history().first().timestamp, scheduler.now());
    EXPECT_EQ(manager->historyVersion(), version + 1);
    // Moving an entry is not a capture, so listeners of that signal must hear nothing.
    EXPECT_EQ(captured.count(), 0);
}

// A bump of an entry that is no longer in the history puts the passed item back at the top and
// drops its deletion record. If the record stayed, the sweep would later delete the image file of
// a live entry, and an undo would insert the same id twice.
TEST_F(ClipboardManagerOperationsTest, BumpOfDeletedItemBringsItBackForGood)
{
    ClipboardItem picture = image(test::pngBytes(3, 3));
    startWith({text(QStringLiteral("B")), picture});
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };

    manager->deleteItem(picture);
    // Called before the deletion's turn has run, so both changes are queued together. The deletion
    // is applied first and the bump then finds no entry to move.
    EXPECT_TRUE(manager->copyToPasteboard(picture, true));
    scheduler.runPending();
    EXPECT_EQ(manager->history().first().id, picture.id);
    EXPECT_TRUE(manager->knownIdentifiers().contains(picture.identityKey()));
    EXPECT_TRUE(manager->deletedItems().isEmpty());

    // Goes past the 30 second undo window with time for the sweep to tick. The file is still there
    // because no record is left to purge.
    scheduler.advance(45s);
    EXPECT_TRUE(QFile::exists(images->filePath(picture.id)));
    EXPECT_TRUE(purges.isEmpty());
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 2) << "no second entry with the same id";
    EXPECT_FALSE(manager->isUndoCleanupTimerRunning());
}

// Item i is i seconds old, so its content equals its index at the start. The test covers three
// things in turn: an undo at the very edge of the window, positions that no longer exist, and
// records that are too old to restore but not yet swept.
TEST_F(ClipboardManagerOperationsTest, UndoRestoresPositionWithinWindow)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < 10; ++i)
        items.append(text(QString::number(i), i));
    startWith(items);
    const ClipboardItem third = manager->history().at(3);
    quint64 version = manager->historyVersion();

    manager->deleteItem(third);
    EXPECT_EQ(manager->history().size(), 10) << "deletion waits for a later turn";
    scheduler.runPending();
    EXPECT_EQ(indexOf(third.id), -1);
    // The deletion and its undo each raise the version by exactly one, so the expected value is
    // counted along.
    EXPECT_EQ(manager->historyVersion(), ++version);
    EXPECT_FALSE(manager->knownIdentifiers().contains(QStringLiteral("3")));
    EXPECT_TRUE(manager->isUndoCleanupTimerRunning());

    scheduler.advance(30s); // exactly the window: still in time
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(indexOf(third.id), 3);
    EXPECT_EQ(manager->history().at(3).timestamp, third.timestamp);
    EXPECT_EQ(manager->historyVersion(), ++version);
    EXPECT_TRUE(manager->knownIdentifiers().contains(QStringLiteral("3")));

    // Two deletions come back last first, each at most at the end of the list.
    const ClipboardItem five = manager->history().at(5);
    const ClipboardItem one = manager->history().at(1);
    manager->deleteItem(five);
    manager->deleteItem(one);
    scheduler.runPending();
    // The two deletions recorded positions 5 and 1 and left 0, 2, 3, 4, 6, 7, 8, 9. Removing the
    // first six at once leaves 8 and 9. The first undo puts "1" back at index 1, giving 8, 1, 9;
    // the second wants index 5, which is past the end, so "5" lands at index 3.
    manager->removeItems({manager->history().at(0).id, manager->history().at(1).id,
                          manager->history().at(2).id, manager->history().at(3).id,
                          manager->history().at(4).id, manager->history().at(5).id});
    ASSERT_EQ(manager->history().size(), 2);
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(indexOf(one.id), 1);
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(indexOf(five.id), 3);

    // The sweep now ticks at 40, 50, 60, 70 s. An undo 31 s after a deletion, before a tick has
    // purged it, drops that record; the next undo looks at the deletion before it.
    const ClipboardItem first = manager->history().at(0);
    const ClipboardItem second = manager->history().at(1);
    manager->deleteItem(first);
    scheduler.runPending();
    scheduler.advance(5s);
    manager->deleteItem(second);
    scheduler.runPending();
    // Counted from the first deletion of this test, these two were made at 30 s and 35 s and the
    // clock now stands at 66 s. At the 60 s tick the older one was exactly 30 s old, which still
    // counts as in time, so both records remain. Their ages are now 36 s and 31 s, and each undo
    // below discards one record, newest first, without restoring anything.
    scheduler.advance(31s);
    ASSERT_EQ(manager->deletedItems().size(), 2);
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(indexOf(second.id), -1);
    ASSERT_EQ(manager->deletedItems().size(), 1);
    EXPECT_EQ(manager->deletedItems().first().item.id, first.id);
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(indexOf(first.id), -1);
    EXPECT_TRUE(manager->deletedItems().isEmpty());
}

// Files have to outlive the deletion for as long as it can be undone, since an undo restores only
// the entry and relies on its files still being there. Once the window has passed, the sweep
// removes them and reports the ids.
TEST_F(ClipboardManagerOperationsTest, SweepDeletesFilesAfterWindowAndReportsOnce)
{
    ClipboardItem picture = image(test::pngBytes(3, 3));
    ClipboardItem formatted = rich(QStringLiteral("formatted"));
    startWith({picture, formatted});
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };

    manager->deleteItem(picture);
    manager->deleteItem(formatted);
    scheduler.runPending();
    scheduler.advance(25s);
    EXPECT_TRUE(QFile::exists(images->filePath(picture.id)));
    EXPECT_TRUE(rtf->exists(formatted.id));
    // 40 s after the deletions both records are past the 30 s window and a tick has seen them.
    // They were deleted together, so they arrive in one report, in the order of deletion.
    scheduler.advance(15s);
    EXPECT_FALSE(QFile::exists(images->filePath(picture.id)));
    EXPECT_FALSE(rtf->exists(formatted.id));
    EXPECT_EQ(purges, (QList<QList<QUuid>>{{picture.id, formatted.id}}));
    EXPECT_FALSE(manager->isUndoCleanupTimerRunning());
    EXPECT_EQ(scheduler.pendingTimers(), 1) << "only the clipboard poll is left";

    // The sweep stops once no record is left, so more time brings no second or empty report. The
    // next deletion has to start it again, which the lines below check.
    scheduler.advance(60s);
    EXPECT_EQ(purges.size(), 1);
    manager->importItems({text(QStringLiteral("next"))});
    manager->deleteItem(manager->history().first());
    scheduler.runPending();
    EXPECT_TRUE(manager->isUndoCleanupTimerRunning());
}

// At the quit nothing can be undone any more: every pending deletion is final at once, each
// announced when it left the history; one undone before is not.
TEST_F(ClipboardManagerOperationsTest, TheQuitEndsTheUndoWindow)
{
    ClipboardItem picture = image(test::pngBytes(3, 3));
    ClipboardItem formatted = rich(QStringLiteral("formatted"));
    ClipboardItem undone = text(QStringLiteral("undone"));
    startWith({picture, formatted, undone});
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };
    // Collects itemDeleted, which is sent when an entry leaves the history, while onItemsPurged
    // follows only when the deletion is final. The undone item therefore appears in the first list
    // but not in the second.
    QList<QUuid> announced;
    QObject::connect(manager.get(), &ClipboardManager::itemDeleted,
                     [&announced](const QUuid &id) { announced.append(id); });

    manager->deleteItem(undone);
    scheduler.runPending();
    manager->undoDelete();
    scheduler.runPending();
    manager->deleteItem(picture);
    manager->deleteItem(formatted);
    scheduler.runPending();
    scheduler.advance(5s);
    EXPECT_EQ(announced, (QList<QUuid>{undone.id, picture.id, formatted.id}));
    EXPECT_TRUE(purges.isEmpty());

    // Only 5 s have passed, well inside the window, and no turn is run afterwards: files, records,
    // report and timer must all be settled when the call returns.
    manager->endUndoWindow();
    EXPECT_EQ(purges, (QList<QList<QUuid>>{{picture.id, formatted.id}}));
    EXPECT_FALSE(QFile::exists(images->filePath(picture.id)));
    EXPECT_FALSE(rtf->exists(formatted.id));
    EXPECT_TRUE(manager->deletedItems().isEmpty());
    EXPECT_FALSE(manager->isUndoCleanupTimerRunning());
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 1);
    EXPECT_EQ(indexOf(undone.id), 0);
    // With no records left, a second call must not report again, not even an empty list.
    manager->endUndoWindow();
    EXPECT_EQ(purges.size(), 1);
}

// The caller deletes with a copy taken before an edit. The deletion must record the entry as it is
// now; recording the passed copy would make the undo bring back "plain" and lose the edit.
TEST_F(ClipboardManagerOperationsTest, DeletionRecordsCurrentEntry)
{
    startWith({text(QStringLiteral("plain"))});
    const ClipboardItem snapshot = manager->history().first();
    manager->updateEditedText(snapshot, QStringLiteral("  edited \n"),
                              QByteArray("{\\rtf1 edited}"));
    scheduler.runPending();
    manager->deleteItem(snapshot);
    scheduler.runPending();
    // The known key follows the edited text, so deleting has to drop "edited" and not the key of
    // the outdated snapshot.
    EXPECT_FALSE(manager->knownIdentifiers().contains(QStringLiteral("edited")));
    manager->undoDelete();
    scheduler.runPending();
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("edited"));
    EXPECT_TRUE(manager->history().first().hasRTF);
}

// Follows one entry through several edits. Each call passes a copy that may be out of date, and
// the manager uses it to find the current entry. The text is trimmed before it is stored, and the
// identity key and the rich text file have to change along with it.
TEST_F(ClipboardManagerOperationsTest, EditsStoreTrimmedTextAndRichForm)
{
    startWith({text(QStringLiteral("note"))});
    const ClipboardItem item = manager->history().first();
    quint64 version = manager->historyVersion();

    manager->updateEditedText(item, QStringLiteral(" bold \n"), QByteArray("{\\rtf1 \\b bold}"));
    EXPECT_EQ(manager->history().first().content, QStringLiteral("note"))
        << "applied on a later turn";
    scheduler.runPending();
    EXPECT_EQ(manager->history().first().content, QStringLiteral("bold"));
    EXPECT_TRUE(manager->history().first().hasRTF);
    EXPECT_EQ(rtf->read(item.id), QByteArray("{\\rtf1 \\b bold}"));
    EXPECT_EQ(manager->historyVersion(), ++version);
    EXPECT_EQ(manager->knownIdentifiers(), QSet<QString>{QStringLiteral("bold")});

    // The text is the same as before, but passing no rich form still counts as an edit: the flag
    // is cleared and the stored file removed.
    manager->updateEditedText(item, QStringLiteral("bold"), std::nullopt);
    scheduler.runPending();
    EXPECT_FALSE(manager->history().first().hasRTF);
    EXPECT_FALSE(rtf->exists(item.id));

    // Into a link: typed, tagged and fetched; the same link again fetches nothing.
    manager->updateText(item, QStringLiteral("\nhttps://example.com/path\t"));
    scheduler.runPending();
    const ClipboardItem link = manager->history().first();
    EXPECT_EQ(link.type, Type::Url);
    EXPECT_EQ(link.content, QStringLiteral("https://example.com/path"));
    EXPECT_EQ(link.timestamp, item.timestamp);
    EXPECT_EQ(links.requests, QStringList{QStringLiteral("https://example.com/path")});
    auto record = std::make_shared<LinkMetadata>(QStringLiteral("T"),
                                                 QUrl(link.content.whole().text()), false, false);
    // The request's completion is held by the test's link source, so the answer arrives exactly
    // here and the entry gets its preview before the next edit.
    links.completions.first()(record);
    scheduler.runPending();
    // The address does not change, so the entry must keep the record it has. One request in total
    // shows that no second fetch was made.
    manager->updateText(link, QStringLiteral("https://example.com/path"));
    scheduler.runPending();
    EXPECT_EQ(links.requests.size(), 1);
    EXPECT_EQ(manager->history().first().linkMetadata, record) << "the preview is kept";

    // An entry removed before the edit's turn is left alone.
    manager->updateText(link, QStringLiteral("late"));
    manager->removeItems({link.id});
    // Read after the immediate removal, so that any further rise could come only from the queued
    // edit, which must find no entry and publish nothing.
    version = manager->historyVersion();
    scheduler.runPending();
    EXPECT_TRUE(manager->history().isEmpty());
    EXPECT_EQ(manager->historyVersion(), version);
}

// upsertRemoteItem works at once, without a turn, and sorts by the item's own timestamp instead of
// putting it on top. At 15 s old the item falls between the entries of 10 s and 20 s.
TEST_F(ClipboardManagerOperationsTest, RemoteItemIsPlacedByTimestamp)
{
    startWith({text(QStringLiteral("new"), 10), text(QStringLiteral("old"), 20)});
    ClipboardItem remote = text(QStringLiteral("remote"), 15);
    const quint64 version = manager->historyVersion();
    manager->upsertRemoteItem(remote);
    EXPECT_EQ(contents(), (QStringList{"new", "remote", "old"}));
    EXPECT_EQ(manager->historyVersion(), version + 1);

    remote.content = QStringLiteral("remote edited");
    // The id stays the same while text and time change, so the entry is replaced and moved: at 30
    // s old it goes behind "old". Its former key must go too, or later content reading "remote"
    // would be taken for a duplicate.
    remote.timestamp = scheduler.now().addSecs(-30);
    manager->upsertRemoteItem(remote);
    EXPECT_EQ(contents(), (QStringList{"new", "old", "remote edited"}));
    EXPECT_FALSE(manager->knownIdentifiers().contains(QStringLiteral("remote")));
    EXPECT_TRUE(manager->knownIdentifiers().contains(QStringLiteral("remote edited")));

    // Equal timestamps: the existing entry stays first.
    manager->upsertRemoteItem(text(QStringLiteral("tie"), 10));
    EXPECT_EQ(contents().mid(0, 2), (QStringList{"new", "tie"}));
}

// An id with a pending deletion may come back through a remote update or an import. Either way the
// record has to be dropped, or the sweep would delete the files of an entry that is in use again.
TEST_F(ClipboardManagerOperationsTest, ReturningIdEndsPendingDeletion)
{
    ClipboardItem picture = image(test::pngBytes(2, 2));
    ClipboardItem other = image(test::pngBytes(4, 4));
    startWith({picture, other});
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };
    manager->deleteItem(picture);
    manager->deleteItem(other);
    scheduler.runPending();

    manager->upsertRemoteItem(picture);
    EXPECT_EQ(manager->importItems({other}).first, 1);
    EXPECT_TRUE(manager->deletedItems().isEmpty());
    scheduler.advance(45s);
    EXPECT_TRUE(QFile::exists(images->filePath(picture.id)));
    EXPECT_TRUE(QFile::exists(images->filePath(other.id)));
    EXPECT_TRUE(purges.isEmpty());
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 2);
}

// removeItems is final and immediate: no undo record, no waiting turn, and the files go with the
// entries. The purge callback stays silent here, unlike with the sweep, the quit and the clear.
TEST_F(ClipboardManagerOperationsTest, RemoveItemsDeletesFilesForGood)
{
    ClipboardItem picture = image(test::pngBytes(2, 2));
    ClipboardItem formatted = rich(QStringLiteral("formatted"));
    startWith({text(QStringLiteral("kept")), picture, formatted});
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };
    const quint64 version = manager->historyVersion();

    // An empty list and an unknown id change nothing, so the version must not rise. An unknown id
    // among real ones, as below, is skipped without stopping the rest.
    manager->removeItems({});
    manager->removeItems({QUuid::createUuid()});
    EXPECT_EQ(manager->historyVersion(), version);

    manager->removeItems({picture.id, formatted.id, QUuid::createUuid()});
    EXPECT_EQ(contents(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(manager->historyVersion(), version + 1);
    EXPECT_EQ(manager->knownIdentifiers(), QSet<QString>{QStringLiteral("kept")});
    EXPECT_FALSE(QFile::exists(images->filePath(picture.id)));
    EXPECT_FALSE(rtf->exists(formatted.id));
    EXPECT_TRUE(purges.isEmpty());
}

// An item whose id is already in the history is skipped without a mapping. One whose key is known
// under another id is dropped, its files are deleted, and the returned map leads from its id to
// the entry that stands for it.
TEST_F(ClipboardManagerOperationsTest, ImportCountsAndMapsDuplicates)
{
    startWith({text(QStringLiteral("existing"), 10), text(QStringLiteral("older"), 20)});
    const QUuid existingId = manager->history().first().id;
    const quint64 version = manager->historyVersion();

    ClipboardItem sameId = text(QStringLiteral("whatever"), 5);
    sameId.id = manager->history().last().id;
    ClipboardItem repeated = rich(QStringLiteral("existing"), 1);
    ClipboardItem fresh = text(QStringLiteral("fresh"), 15);
    ClipboardItem twinA = text(QStringLiteral("twin"), 100);
    ClipboardItem twinB = text(QStringLiteral("twin"), 1);
    ClipboardItem oldest = text(QStringLiteral("oldest"), 200);

    // sameId is skipped, repeated maps to the existing entry, and twinB maps to twinA, which comes
    // first in the list although it is older. That leaves fresh, twinA and oldest, so three are
    // added. Sorted by age the list is 10, 15, 20, 100 and 200 s, published as a single version
    // step.
    const auto [added, map] = manager->importItems({sameId, repeated, fresh, twinA, twinB, oldest});
    EXPECT_EQ(added, 3);
    EXPECT_EQ(map, (IdHash<QUuid>{{repeated.id, existingId}, {twinB.id, twinA.id}}));
    EXPECT_FALSE(rtf->exists(repeated.id));
    EXPECT_EQ(contents(), (QStringList{"existing", "fresh", "older", "twin", "oldest"}));
    EXPECT_EQ(manager->historyVersion(), version + 1);

    const auto [none, empty] = manager->importItems({sameId});
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(manager->historyVersion(), version + 1);
}

TEST_F(ClipboardManagerOperationsTest, ImportKeepsItemWhoseKnownKeyHasNoEntry)
{
    // An image entry without a hash changes its key when a move computes the hash; the set
    // keeps the old key with no entry behind it.
    ClipboardItem picture = text(QStringLiteral("Image"), 10);
    picture.type = Type::Image;
    picture.hasImage = true;
    picture.imageData = test::pngBytes(2, 2);
    startWith({picture});
    const QString staleKey = picture.identityKey();
    EXPECT_TRUE(manager->copyToPasteboard(picture, true));
    scheduler.runPending();
    // These two checks secure the starting point: the entry has a new key while the old one is
    // still known. Without them the import below could pass without ever meeting that case.
    ASSERT_NE(manager->history().first().identityKey(), staleKey);
    ASSERT_TRUE(manager->knownIdentifiers().contains(staleKey));

    // The key of a text is its content, so a text that reads like the stale key collides with it.
    // There is no entry to map to, so the item has to be added; treating it as a duplicate would
    // lose it and delete its rich text file.
    ClipboardItem incoming = rich(staleKey, 1);
    const auto [added, map] = manager->importItems({incoming});
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(manager->history().size(), 2);
    EXPECT_GE(indexOf(incoming.id), 0);
    EXPECT_TRUE(rtf->exists(incoming.id)) << "its files stay with it";
}

// A clear without the pinned items has to bring many things into line at once: the entries, the
// known keys, three file stores, the pending deletions and the saved list. The 20 loose items
// alternate between rich text and images so that both stores have files to lose.
TEST_F(ClipboardManagerOperationsTest, ClearKeepsPinnedItemsAndPurgesTheRest)
{
    QList<ClipboardItem> items;
    ClipboardItem pinnedLink = text(QStringLiteral("https://example.com"), 1);
    pinnedLink.type = Type::Url;
    ClipboardItem pinnedText = text(QStringLiteral("pinned"), 15);
    items << pinnedLink << pinnedText;
    for (int i = 0; i < 20; ++i)
        items << (i % 2 ? image(test::pngBytes(2, 2 + i), 2 + i) : rich(QString::number(i), 2 + i));
    ClipboardItem pending = image(test::pngBytes(9, 9), 100);
    items << pending;
    startWith(items);
    manager->isItemProtected = [&](const QUuid &id) {
        return id == pinnedLink.id || id == pinnedText.id;
    };
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };
    manager->deleteItem(pending);
    scheduler.runPending();
    // Puts an empty file where the pinned link's picture would be stored. Only its existence
    // matters.
    QFile linkPicture(linkImages->imagePath(QUrl(pinnedLink.content.whole().text())));
    ASSERT_TRUE(linkPicture.open(QIODevice::WriteOnly));
    linkPicture.close();
    // Taken after the pending deletion has left the list, so it holds the 22 entries the clear
    // will meet, in the order the purge report must follow.
    const QList<ClipboardItem> before = manager->history();
    const quint64 version = manager->historyVersion();

    manager->clearHistory(false);
    EXPECT_EQ(manager->history().size(), 22) << "cleared on a later turn";
    scheduler.runPending();
    EXPECT_EQ(contents(),
              (QStringList{pinnedLink.content.whole().text(), pinnedText.content.whole().text()}));
    EXPECT_EQ(manager->historyVersion(), version + 1);
    EXPECT_EQ(manager->knownIdentifiers(), (QSet<QString>{pinnedLink.content.whole().text(),
                                                          pinnedText.content.whole().text()}));
    EXPECT_TRUE(QDir(images->directory()).isEmpty(QDir::Files));
    EXPECT_TRUE(QDir(rtf->directory()).isEmpty(QDir::Files));
    EXPECT_TRUE(linkPicture.exists()) << "a kept link keeps the link pictures";
    QList<QUuid> expected;
    for (const ClipboardItem &item : before) {
        if (item.id != pinnedLink.id && item.id != pinnedText.id)
            expected.append(item.id);
    }
    // A deletion that is still pending becomes final with the clear. Its id comes after the
    // cleared entries in the same report.
    expected.append(pending.id);
    EXPECT_EQ(purges, QList<QList<QUuid>>{expected});
    EXPECT_TRUE(manager->deletedItems().isEmpty());
    EXPECT_FALSE(manager->isUndoCleanupTimerRunning());
    manager->undoDelete();
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 2);

    // The saved list is written after a delay, so the clock has to move before the file shows the
    // result.
    scheduler.advance(1500ms);
    EXPECT_EQ(storedHistoryContents(),
              (QStringList{pinnedLink.content.whole().text(), pinnedText.content.whole().text()}));

    // Without a kept link the link pictures go.
    manager->isItemProtected = [&](const QUuid &id) { return id == pinnedText.id; };
    manager->clearHistory(false);
    scheduler.runPending();
    EXPECT_FALSE(linkPicture.exists());
    EXPECT_EQ(contents(), QStringList{pinnedText.content.whole().text()});
}

// With true the clear ignores isItemProtected, which is set here only to prove that. It also
// empties the link picture store, including pictures that belong to no entry.
TEST_F(ClipboardManagerOperationsTest, FullClearWipesStoresAndRewritesEmptyList)
{
    ClipboardItem picture = image(test::pngBytes(2, 2));
    startWith({picture, rich(QStringLiteral("r"))});
    manager->isItemProtected = [&](const QUuid &id) { return id == picture.id; };
    manager->onItemsPurged = [this](const QList<QUuid> &ids) { purges.append(ids); };
    const QList<ClipboardItem> before = manager->history();
    // Puts the history file on disk first, since otherwise the later check that the clear removes
    // it would prove nothing.
    manager->saveNow();
    QFile stray(linkImages->iconPath(QUrl(QStringLiteral("https://example.com"))));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    manager->clearHistory(true); // pinned go too
    scheduler.runPending();
    EXPECT_TRUE(manager->history().isEmpty());
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_TRUE(QDir(images->directory()).isEmpty(QDir::Files));
    EXPECT_TRUE(QDir(rtf->directory()).isEmpty(QDir::Files));
    EXPECT_FALSE(stray.exists());
    EXPECT_EQ(purges, (QList<QList<QUuid>>{{before.at(0).id, before.at(1).id}}));
    // The file is gone right after the clear and comes back with the delayed save, holding an
    // empty list.
    scheduler.advance(1500ms);
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));

    // An empty history still publishes and reports an empty list.
    const quint64 version = manager->historyVersion();
    manager->clearHistory(false);
    scheduler.runPending();
    EXPECT_EQ(manager->historyVersion(), version + 1);
    EXPECT_EQ(purges.last(), QList<QUuid>{});
}

TEST_F(ClipboardManagerOperationsTest, ClearAtTermination)
{
    ClipboardItem pinned = text(QStringLiteral("pinned"));
    startWith({pinned, text(QStringLiteral("loose"), 5)});
    manager->isItemProtected = [&](const QUuid &id) { return id == pinned.id; };
    // No turn is run here: at termination there may be none left, so clearHistoryNow has to clear
    // and write before it returns.
    manager->clearHistoryNow(false);
    EXPECT_EQ(storedHistoryContents(), QStringList{pinned.content.whole().text()})
        << "written at once";
    manager.reset();
    // With the manager destroyed, the clock moves past the save delay to show that no leftover
    // timer changes the file.
    scheduler.advance(5s);
    EXPECT_EQ(storedHistoryContents(), QStringList{pinned.content.whole().text()});

    startManager();
    // Clears everything, the pinned entry included. Here the file has to stay away for good, while
    // clearHistory(true) writes an empty list again after the delay.
    manager->clearHistoryNow(true);
    EXPECT_FALSE(QFile::exists(historyPath()));
    manager.reset();
    scheduler.advance(5s);
    EXPECT_FALSE(QFile::exists(historyPath())) << "reset leaves no history file";
}

TEST_F(ClipboardManagerOperationsTest, TutorialTextsAreSeededNewestLast)
{
    // Typed from the product text, with this system's key names.
    const QStringList expected = {
        QStringLiteral(
            "Look at you, nailing it already! This is your Favorites pinboard — your VIP section "
            "for clips you want to keep forever. Drag cards here or right-click → Pin."),
        QStringLiteral("Almost done! Now hold Ctrl, then press → to see your Favorites pinboard. "
                       "Go on, we’ll wait."),
        QStringLiteral("Right-click a pinboard to rename it or change its color"),
        QStringLiteral("Drag cards onto a pinboard to save them, or right-click → Pin"),
        QStringLiteral("Super+Shift+C starts a paste stack — paste items one by one with Ctrl+V, "
                       "and it auto-advances"),
        QStringLiteral(
            "Super+Shift+` opens Vizi Rudivu — grab text from anywhere on screen like magic"),
        QStringLiteral(
            "Hold Space on this card for a surprise\n\n\n\n\n\n\n\nSurprise! This is the rich text "
            "editor. Bold, italic, lists — perfect for cleaning up text before you paste it."),
        QStringLiteral("Press Space to preview this card — works for images, links, and files too"),
        QStringLiteral("Right-click this card to see quick actions like copy, pin, and delete"),
        QStringLiteral("Press Backspace to toss this card — hit Ctrl+Z if you change your mind"),
        QStringLiteral("Start typing anything to search — no need to click a search box"),
        QStringLiteral("Press Return to paste the selected card into the app you were using. "
                       "Shift+Return pastes it as plain text."),
        QStringLiteral("Nice one! Keep pressing → to continue the tour"),
        QStringLiteral("Welcome to Stashwell! Press → to start the tour"),
    };
    ASSERT_EQ(TutorialItems::texts(), expected);

    startManager();
    QSignalSpy captured(manager.get(), &ClipboardManager::captured);
    const QDateTime now = scheduler.now();
    const quint64 version = manager->historyVersion();
    const std::optional<QUuid> first = manager->seedTutorialItems();
    const auto &history = manager->history();
    ASSERT_EQ(history.size(), 14);
    // Row 0 of the texts is seeded first and ends up at the bottom, at index 13; row 13 is on top
    // with the newest time. The times are one second apart, from now to 13 s ahead, so that
    // sorting by time gives the same order.
    for (qsizetype row = 0; row < 14; ++row) {
        const ClipboardItem &item = history.at(13 - row);
        EXPECT_EQ(item.content, expected.at(row)) << row;
        EXPECT_EQ(item.timestamp, now.addSecs(row)) << row;
        EXPECT_EQ(item.type, Type::Text);
        EXPECT_TRUE(item.detectedTags.isEmpty()) << row;
        ASSERT_TRUE(item.sourceApp.has_value());
        EXPECT_EQ(item.sourceApp->name, QStringLiteral("Stashwell"));
        EXPECT_EQ(item.sourceApp->bundleIdentifier, Workspace::OwnBundleIdentifier);
    }
    // The returned id is that of the first text seeded, which is the oldest entry and so the last
    // in the list.
    EXPECT_EQ(first, history.last().id);
    // Each text is inserted on its own, so the version rises by 14, where an import would raise it
    // once.
    EXPECT_EQ(manager->historyVersion(), version + 14);
    EXPECT_EQ(manager->knownIdentifiers().size(), 14);
    EXPECT_EQ(captured.count(), 0);
    // On disk before the caller pins the first of them, with no timer run.
    EXPECT_EQ(HistoryStore(historyPath(), *rtf, scheduler, scheduler).load().size(), 14);

    // The keys of all the texts are known by now, yet they are added again: seeding does not look
    // for duplicates as importItems does.
    manager->seedTutorialItems();
    EXPECT_EQ(manager->history().size(), 28) << "seeding again adds the texts again";
}

} // namespace
} // namespace sw
