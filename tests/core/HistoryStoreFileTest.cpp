/*
 * Drives a HistoryStore against a real file and compares the bytes on disk with a separate
 * reference encoder, while lastReusedCount() tells how many elements were copied rather than
 * encoded. Most tests save a list, open a second store on the same path to stand in for a restart,
 * load, change something and save again. The later tests alter, replace or remove the file between
 * saves, or fork a child that a file-size limit kills in the middle of a write. The fixture
 * supplies the folder, the rich-text store and the scheduler that the stores share.
 */
#include "ReferenceHistoryCodec.h"
#include "support/CoreFixture.h"
#include "support/OtherSpellings.h"

#include "core/HistoryStore.h"
#include "core/PrivateTempFile.h"
#include "core/StorageFaults.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// The file itself: exactly the first writer's bytes, whether an item is encoded or copied
// from the previous file, and never a mix of two snapshots.
class HistoryStoreFileTest : public test::CoreFixture
{
protected:
    // Each call gives a store with no memory of earlier saves, so a second one on the same path
    // knows only what its own load() finds there. It shares the fixture's scheduler, which the
    // test has to advance by hand.
    std::unique_ptr<HistoryStore> makeStore()
    {
        return std::make_unique<HistoryStore>(historyPath(), *rtf, scheduler, scheduler);
    }

    // A missing or unreadable file gives empty bytes, so a comparison with an expected history
    // fails at the comparison itself.
    QByteArray readFile() const
    {
        QFile f(historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Creates the folder first, because a test may write the file before a store has saved
    // anything. The file is closed on return, so the bytes are on disk for the next reader. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(base());
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Goes through fromItem() and the reference encoder, never through the store, so a mistake in
    // the store's writer cannot appear on both sides of a comparison.
    static QByteArray expected(const QList<ClipboardItem> &items)
    {
        QList<CodableClipboardItem> codable;
        for (const ClipboardItem &item : items)
            codable.append(CodableClipboardItem::fromItem(item));
        return test::referenceEncode(codable);
    }

    // The time is fixed and in UTC, so the written text is predictable: second 0 gives 08:05:09
    // and second 9 gives 08:05:18. The spelling test searches for a time ending in 09Z and relies
    // on this.
    static ClipboardItem item(const QString &content, int second = 0)
    {
        ClipboardItem i;
        i.content = content;
        i.timestamp = QDateTime(QDate(2025, 1, 31), QTime(8, 5, 9), Qt::UTC).addSecs(second);
        return i;
    }

    // Every field set or unset, and texts that need escaping or more than one byte.
    static QList<ClipboardItem> everyKindOfItem()
    {
        // Nine items, in an order that other tests depend on: they index into the list, and one
        // loops over exactly nine. Adding or moving an item means checking those tests.
        QList<ClipboardItem> items;
        items.append(item(QStringLiteral("plain")));

        // Besides quotes, backslash and control characters, the text has characters of two, three
        // and four UTF-8 bytes, and a byte order mark that must survive as ordinary text.
        ClipboardItem rich = item(QStringLiteral("\"q\" \\ \n\r\t\b\f\u0001\u001f\u007f caf\u00e9 "
                                                 "\u65e5\u672c \U0001F600 \uFEFF"),
                                  1);
        // The low surrogate comes first on purpose. In the other order the two would join into one
        // valid character, U+10000, and nothing would be left unpaired.
        rich.content =
            rich.content.whole().text() + QChar(0xDC00) + QChar(0xD800); // lone surrogates
        rich.hasRTF = true;
        rich.detectedTags = {ContentTag::Address, ContentTag::Color, ContentTag::Email,
                             ContentTag::Phone,   ContentTag::Code,  ContentTag::Json};
        rich.sourceApp =
            SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Ed\"itor")};
        items.append(rich);

        // The spelling test looks for this item's true hasImage and its source name Unknown in the
        // respelled file, so changing either here breaks rows there.
        ClipboardItem image = item(QStringLiteral("1920\u00d71080"), 2);
        image.type = Type::Image;
        image.hasImage = true;
        image.imageHash = QStringLiteral("cbf29ce484222325");
        image.sourceApp = SourceApp{std::nullopt, QStringLiteral("Unknown")};
        items.append(image);

        ClipboardItem files = item(QStringLiteral("a b.txt"), 3);
        files.type = Type::File;
        // fromLocalFile() takes the path literally: the %20 is three characters of the name, not
        // an encoded space, and the # does not start a fragment. Both must come back from the file
        // unchanged.
        files.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b%20#1.txt")),
                                     QUrl::fromLocalFile(QStringLiteral("/home/\u00e9/\u65e5"))};
        items.append(files);

        // An empty list of files is a different value from no list at all, and the file has to
        // keep the two apart. The content is empty too, which covers the empty string.
        ClipboardItem noFiles = item(QString(), 4);
        noFiles.type = Type::File;
        noFiles.fileURLs = QList<QUrl>();
        items.append(noFiles);

        ClipboardItem link = item(QStringLiteral("https://example.com/a?b=c"), 5);
        link.type = Type::Url;
        link.linkMetadata = std::make_shared<LinkMetadata>(
            QStringLiteral("Title \u2014 \"x\""), QUrl(link.content.whole().text()), true, false);
        items.append(link);

        // The copy takes the id of the link along, so it gets a new one; repeated ids are left to
        // the test that is about them. The three links then differ in their record: with a title,
        // without one, and none at all.
        ClipboardItem untitled = link;
        untitled.id = QUuid::createUuid();
        untitled.linkMetadata = std::make_shared<LinkMetadata>(
            std::nullopt, QUrl(link.content.whole().text()), false, true);
        items.append(untitled);

        ClipboardItem unfetched = link;
        unfetched.id = QUuid::createUuid();
        unfetched.linkMetadata = nullptr;
        items.append(unfetched);

        // The only time given in local time and with milliseconds. Rounding 23:59:59.999 up would
        // carry it into the next day, so a writer that rounds and one that cuts off give clearly
        // different text.
        ClipboardItem local = item(QStringLiteral("local time, fraction"));
        local.timestamp = QDateTime(QDate(2025, 6, 30), QTime(23, 59, 59, 999), Qt::LocalTime);
        items.append(local);
        return items;
    }
};

TEST_F(HistoryStoreFileTest, WritesTheFirstWritersBytesAndCopiesThemBack)
{
    // The first store has no previous file, so this save encodes everything; the reopened store
    // then has to reach the same bytes by copying.
    const QList<ClipboardItem> items = everyKindOfItem();
    auto store = makeStore();
    store->saveNow(items);
    const QByteArray written = readFile();
    EXPECT_EQ(written, expected(items));

    // Loaded, every element is exactly what the writer writes, so the next save copies all.
    auto reopened = makeStore();
    const QList<ClipboardItem> loaded = reopened->load();
    ASSERT_EQ(loaded.size(), items.size());
    reopened->saveNow(loaded);
    EXPECT_EQ(reopened->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), written);

    // One new copy on top: only it is encoded.
    QList<ClipboardItem> more = loaded;
    more.prepend(item(QStringLiteral("new"), 9));
    reopened->save(more);
    // save() only schedules the write, unlike saveNow(), so the file is looked at after the
    // scheduler has moved past the delay.
    scheduler.advance(1500ms);
    EXPECT_EQ(reopened->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), expected(more));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(HistoryStoreFileTest, ALargeFileIsCopiedBackWholeAfterALoad)
{
    // Items that straddle the reader's reads (the file is twice its 2 MiB buffer), with texts
    // that need escaping.
    QList<ClipboardItem> items;
    // With two-byte escapes one repeat takes about 20 bytes in the file, so 2500 repeats make some
    // 50 kB per item and 90 items about 4.5 MB.
    for (int i = 0; i < 90; ++i)
        items.append(
            item(QStringLiteral("%1 \"a\"\tb\n\u00e9\U0001F600 ").arg(i).repeated(2500), i));
    makeStore()->saveNow(items);

    auto store = makeStore();
    QList<ClipboardItem> loaded = store->load();
    ASSERT_EQ(loaded.size(), items.size());
    // An item on top moves every old element to a new offset, so the file has to be rewritten and
    // cannot simply be left as it is.
    loaded.prepend(item(QStringLiteral("new")));
    store->saveNow(loaded);
    EXPECT_EQ(store->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), expected(loaded));
}

TEST_F(HistoryStoreFileTest, AChangedFieldLandsInTheFile)
{
    // Each row changes one item in place, keeping its id; the others stay copied.
    const struct
    {
        const char *name;
        std::function<void(ClipboardItem &)> change;
    } rows[] = {
        {"content in place",
         [](ClipboardItem &i) {
             // Keeps the number of characters, so "plain" becomes "Zlain" and a check of length
             // alone would miss the change. Empty content has no first character to replace and
             // gets a Z instead, so that the row still changes something.
             if (i.content.isEmpty())
                 i.content = QStringLiteral("Z");
             else
                 i.content = QLatin1Char('Z') + i.content.whole().text().mid(1);
         }},
        {"content longer",
         [](ClipboardItem &i) { i.content = i.content.whole().text() + QLatin1Char('!'); }},
        {"timestamp", [](ClipboardItem &i) { i.timestamp = i.timestamp.addSecs(1); }},
        {"type", [](ClipboardItem &i) { i.type = Type::Url; }},
        {"hasImage", [](ClipboardItem &i) { i.hasImage = !i.hasImage; }},
        {"imageHash set", [](ClipboardItem &i) { i.imageHash = QStringLiteral("ff"); }},
        {"imageHash cleared", [](ClipboardItem &i) { i.imageHash.reset(); }},
        {"hasRTF", [](ClipboardItem &i) { i.hasRTF = !i.hasRTF; }},
        {"file added",
         [](ClipboardItem &i) {
             // An item without a list first gets an empty one, since append needs a list to work
             // on; an item that has files keeps them.
             i.fileURLs = i.fileURLs.value_or(QList<QUrl>());
             i.fileURLs->append(QUrl::fromLocalFile(QStringLiteral("/x")));
         }},
        {"files cleared", [](ClipboardItem &i) { i.fileURLs.reset(); }},
        {"source renamed",
         [](ClipboardItem &i) {
             i.sourceApp = SourceApp{std::nullopt, QStringLiteral("Other")};
         }},
        {"source cleared", [](ClipboardItem &i) { i.sourceApp.reset(); }},
        {"tag added", [](ClipboardItem &i) { i.detectedTags.insert(ContentTag::Phone); }},
        {"tags cleared", [](ClipboardItem &i) { i.detectedTags = ContentTags(); }},
        {"link record replaced",
         [](ClipboardItem &i) {
             // Copies of an item share the record through the pointer, so the row puts a new
             // record in place instead of writing through the old one, which would change those
             // copies too.
             i.linkMetadata = std::make_shared<LinkMetadata>(
                 QStringLiteral("Other"), QUrl(QStringLiteral("https://x.example")), false, false);
         }},
        {"link record cleared", [](ClipboardItem &i) { i.linkMetadata = nullptr; }},
    };
    for (const auto &row : rows) {
        // Sixteen changes times nine items. The bound has to match the length of
        // everyKindOfItem(): a larger one indexes past the end, a smaller one leaves items
        // untested.
        for (qsizetype which = 0; which < 9; ++which) {
            SCOPED_TRACE(std::string(row.name) + " of item " + std::to_string(which));
            // Without the folder there is no previous file, so each round starts with a full
            // encode and cannot copy from the round before.
            QDir(base()).removeRecursively();
            auto store = makeStore();
            QList<ClipboardItem> items = everyKindOfItem();
            store->saveNow(items);
            row.change(items[which]);
            store->saveNow(items);
            ASSERT_EQ(readFile(), expected(items));
            // At least eight are copied, not exactly eight: some rows leave an item as it was,
            // such as clearing the image hash of an item that has none, and then all nine may be
            // copied.
            EXPECT_GE(store->lastReusedCount(), items.size() - 1);
        }
    }
}

TEST_F(HistoryStoreFileTest, ReorderedOrRepeatedItemsAreWrittenAsGiven)
{
    QList<ClipboardItem> items = everyKindOfItem();
    auto store = makeStore();
    store->saveNow(items);

    // Every element but the middle one changes its place, so the full count holds only if elements
    // are found by item and not by position.
    std::reverse(items.begin(), items.end());
    store->saveNow(items);
    EXPECT_EQ(store->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), expected(items));

    // The same id twice, with different texts: each written as it is, now and next time.
    ClipboardItem twin = items[3];
    // After the reversal, index 3 holds the first link. The twin goes in at index 1, ahead of the
    // original, so the first item with that id is not the one whose text is in the file.
    twin.content = QStringLiteral("twin");
    items.insert(1, twin);
    store->saveNow(items);
    EXPECT_EQ(readFile(), expected(items));
    // Now the file itself holds two elements with one id, and neither may be given the bytes of
    // the other.
    store->saveNow(items);
    EXPECT_EQ(readFile(), expected(items));
}

TEST_F(HistoryStoreFileTest, ElementsNotInTheWritersFormAreWrittenAnew)
{
    const QString withFile = QStringLiteral("1B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F");
    // The rich text is stored under this id before the load, so the element that says hasRTF false
    // disagrees with what is there and cannot be copied as it stands.
    rtf->save("{\\rtf1 x}", QUuid(withFile));
    const auto element = [](const QString &id, const QString &rest) {
        return QStringLiteral("{\"id\":\"%1\",\"content\":\"x\",\"timestamp\":\"2025-01-31T08:"
                              "05:09Z\",\"type\":\"text\",\"hasImage\":false,\"hasRTF\":false%2}")
            .arg(id, rest);
    };
    const QStringList elements = {
        element(QStringLiteral("2B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString()), // canonical
        element(QStringLiteral("3b9c3a2e-4c1d-4a8e-9f3e-1a2b3c4d5e6f"), QString()),
        element(withFile, QString()), // hasRTF false, but the file is there
        element(QStringLiteral("4B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"),
                QStringLiteral(",\"rtfBase64\":\"e30=\"")),
        element(QStringLiteral("5B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"),
                QStringLiteral(",\"detectedTags\":[\"json\",\"code\"]")),
        element(QStringLiteral("6B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"),
                QStringLiteral(",\"linkFetched\":true")), // not a link: the record is dropped
        element(QStringLiteral("7B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"),
                QStringLiteral(",\"unknown\":1")),
        element(QStringLiteral("8B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("09Z"), QStringLiteral("09+00:00")),
        element(QStringLiteral("9B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("\"x\""), QStringLiteral("\"\\u0078\"")),
        element(QStringLiteral("AB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"),
                QStringLiteral(",\"detectedTags\":[]")),
        element(QStringLiteral("BB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString()), // canonical
        // Texts: only the escapes the writer writes, as it writes them, count as its form.
        element(QStringLiteral("CB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("\"x\""), QStringLiteral("\"\\u001f\\n\\\" \u00e9\"")),
        element(QStringLiteral("DB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("\"x\""), QStringLiteral("\"a\\/b\"")),
        element(QStringLiteral("EB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("\"x\""), QStringLiteral("\"\\u001F\"")),
        element(QStringLiteral("FB9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F"), QString())
            .replace(QStringLiteral("\"x\""), QStringLiteral("\"\\u000a\"")),
    };
    // The space after each comma lies between the elements, so it does not stop the three
    // canonical ones from being copied.
    writeFile(("[" + elements.join(QStringLiteral(", ")) + "]").toUtf8());

    auto store = makeStore();
    const QList<ClipboardItem> loaded = store->load();
    ASSERT_EQ(loaded.size(), elements.size());
    store->saveNow(loaded);
    EXPECT_EQ(store->lastReusedCount(), 3);
    EXPECT_EQ(readFile(), expected(loaded));
}

// The same items as another program spells them (spaces, lines, escapes): a save of the
// unchanged history writes nothing, a save of a changed one writes our spelling; an element
// that would not read back as the item it gave is written anew at once.
TEST_F(HistoryStoreFileTest, AnotherSpellingOfTheSameItemsIsWrittenOnlyOnceChanged)
{
    const QList<ClipboardItem> items = everyKindOfItem();
    makeStore()->saveNow(items);
    const QByteArray ours = readFile();
    // The field same says whether the respelled file still stands for the very items it loads as.
    // The last three rows each spoil one element, which is enough to have the whole file written
    // anew.
    const struct
    {
        const char *name;
        test::Spelling spelling;
        QByteArray from, to; // one change to the respelled bytes
        bool same;
    } rows[] = {
        {"spaced", test::Spelling::Spaced, {}, {}, true},
        {"indented", test::Spelling::Indented, {}, {}, true},
        {"escaped", test::Spelling::Escaped, {}, {}, true},
        {"spaced, a key the writer drops", test::Spelling::Spaced, "\"hasImage\": true",
         "\"hasImage\": true, \"unknown\": [1]", false},
        {"spaced, a timestamp the writer spells otherwise", test::Spelling::Spaced, "09Z\"",
         "09+00:00\"", false},
        {"spaced, a lone surrogate in a name", test::Spelling::Spaced, "\"Unknown\"",
         "\"Unknown\\udc00\"", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray spelled = test::respelled(ours, row.spelling);
        if (!row.from.isEmpty()) {
            // Without this check a pattern that no longer occurs would leave the row testing plain
            // spacing only. Just the first occurrence is replaced; for the timestamp that is the
            // first item, at 08:05:09.
            ASSERT_TRUE(spelled.contains(row.from));
            spelled.replace(spelled.indexOf(row.from), row.from.size(), row.to);
        }
        ASSERT_NE(spelled, ours);
        writeFile(spelled);

        auto store = makeStore();
        QList<ClipboardItem> loaded = store->load();
        ASSERT_EQ(loaded.size(), items.size());
        store->saveNow(loaded);
        if (row.same) {
            EXPECT_EQ(readFile(), spelled) << "the unchanged history is not written again";
            // The count covers all items even though nothing was written, because the file already
            // stands for them.
            EXPECT_EQ(store->lastReusedCount(), items.size());
        } else {
            EXPECT_EQ(readFile(), expected(loaded));
            EXPECT_EQ(store->lastReusedCount(), 0) << "nothing copied in another spelling";
        }
        loaded.prepend(item(QStringLiteral("new"), 9));
        store->saveNow(loaded);
        EXPECT_EQ(readFile(), expected(loaded)) << "a change writes our spelling";
        store->saveNow(loaded);
        // The file is now in the writer's spelling, so the same list counts as fully reused, the
        // new item included.
        EXPECT_EQ(store->lastReusedCount(), loaded.size());
    }
}

TEST_F(HistoryStoreFileTest, AFileChangedBehindTheStoreIsNotCopiedFrom)
{
    const QList<ClipboardItem> items = everyKindOfItem();
    auto store = makeStore();
    store->saveNow(items);

    // Edited in place, same size: the modification time gives it away.
    {
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The replacement has the same length and is written over the old bytes from the start, so
        // the size and the file itself stay the same and only the times can tell.
        bytes.replace("plain", "PLAIN");
        f.seek(0);
        f.write(bytes);
        f.close();
        // The time is set after the write has been closed, since a later flush would set it again.
        // A full minute ahead makes the difference visible however coarse the file system's times
        // are.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                  QFileDevice::FileModificationTime));
    }
    store->saveNow(items);
    EXPECT_EQ(store->lastReusedCount(), 0);
    EXPECT_EQ(readFile(), expected(items));

    // The same, with the modification time put back (touch -r, tools that keep times): the
    // change time gives it away.
    {
        const QByteArray path = QFile::encodeName(historyPath());
        struct stat before;
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        bytes.replace("plain", "PLAIN");
        f.seek(0);
        f.write(bytes);
        f.close();
        // utimensat() restores the access and modification times, but the system stamps the change
        // time itself on every such call, so that one cannot be put back this way. The checks
        // below confirm that size and modification time no longer show the edit.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(path.constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    store->saveNow(items);
    EXPECT_EQ(store->lastReusedCount(), 0);
    EXPECT_EQ(readFile(), expected(items));

    // Replaced by another file: the store still copies from the file it wrote.
    store->saveNow(items);
    {
        const QString other = base() + QStringLiteral("/other.json");
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[]");
        f.close();
        // The rename puts a different file under the name. The old one loses its name, but its
        // bytes stay readable to whoever still holds it open.
        ASSERT_EQ(std::rename(QFile::encodeName(other).constData(),
                              QFile::encodeName(historyPath()).constData()),
                  0);
    }
    // The list has not changed since the last save, yet it must be written, because the file now
    // at the path is not the one the store left there.
    store->saveNow(items);
    EXPECT_EQ(readFile(), expected(items)) << "the replaced file is written again";
    QList<ClipboardItem> more = items;
    more.prepend(item(QStringLiteral("new")));
    store->saveNow(more);
    EXPECT_EQ(store->lastReusedCount(), items.size());
    EXPECT_EQ(readFile(), expected(more));

    // Cleared: nothing is copied from the removed file.
    store->clear();
    // The same items as in the last save, so a store that still remembered them after clear()
    // could wrongly skip the write or copy old bytes.
    store->saveNow(items);
    EXPECT_EQ(store->lastReusedCount(), 0);
    EXPECT_EQ(readFile(), expected(items));
}

// A process killed at any point of a write (here by the file-size limit, at chosen byte counts)
// leaves the previous file whole.
TEST_F(HistoryStoreFileTest, KilledWhileWritingLeavesThePreviousFile)
{
    // Ten items of 40 kB and thirty of 60 kB make about 2.2 MB, just over the 2 MiB checked below.
    QList<ClipboardItem> items;
    for (int i = 0; i < 40; ++i)
        items.append(item(QStringLiteral("%1 ").arg(i).repeated(20000), i));
    auto store = makeStore();
    store->saveNow(items);
    const QByteArray before = readFile();
    ASSERT_GT(before.size(), 2 * 1024 * 1024);

    QList<ClipboardItem> next = items;
    // The new item adds 270 kB and the shortened one takes away 60 kB, so the full write is about
    // 2.4 MB. The largest limit, 2.3 MB, is therefore still reached before the end. The limit of
    // 200000 falls inside the new item, the higher ones among the older elements.
    next.prepend(item(QStringLiteral("new copy ").repeated(30000), 99));
    next[20].content = QStringLiteral("changed");
    for (const rlim_t limit : {rlim_t(1), rlim_t(200000), rlim_t(1500000), rlim_t(2300000)}) {
        SCOPED_TRACE(limit);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The limit is set in the child only, so the parent can go on writing. The default action
        // for SIGXFSZ is restored first, because with the signal ignored the write would merely
        // fail with an error and the process would live on.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit cap{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &cap);
            store->saveNow(next);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that finished its save would leave through _exit(0), without running the test
        // framework's cleanup, and would be caught here as not killed.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(readFile(), before);
    }
    // The child worked on its own copy of the store's memory, so the parent's store still matches
    // the old file and can save normally.
    store->saveNow(next);
    EXPECT_EQ(readFile(), expected(next));
}

// Where the folder has no unnamed files (FUSE, NFS), a write killed half-way leaves its named
// temporary file; the next start removes it, and every other leftover of ours, but not a file a
// running instance is writing, nor any file of the user's, whatever its name looks like.
TEST_F(HistoryStoreFileTest, LeftoversOfAKilledWriteGoAtTheNextStart)
{
    StorageFaults::noUnnamedFiles = true;
    // The flag is global, and a failed ASSERT returns early from the test; the guard resets it in
    // that case too, so later tests do not inherit it. The forked children get it as part of the
    // copied memory.
    const auto unnamed = qScopeGuard([] { StorageFaults::noUnnamedFiles = false; });
    QList<ClipboardItem> items;
    for (int i = 0; i < 20; ++i)
        items.append(item(QStringLiteral("%1 ").arg(i).repeated(20000), i));
    auto store = makeStore();
    store->saveNow(items);
    const QByteArray before = readFile();
    // Lists whatever carries one of the two prefixes, whoever made it. The history file itself
    // does not match, as the pattern wants a dot after json, and Hidden is needed for names that
    // begin with a dot.
    const auto temporaries = [this] {
        QStringList names = QDir(base()).entryList(
            {QStringLiteral("history.json.*"), QStringLiteral(".long-texts-*")},
            QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    ASSERT_EQ(temporaries(), QStringList()) << "a save that lands leaves nothing";

    // The whole write is about 1 MB, so both limits are reached: one at the very start, one part
    // of the way through. Each killed child leaves one file.
    for (const rlim_t limit : {rlim_t(1), rlim_t(300000)}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit cap{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &cap);
            QList<ClipboardItem> next = items;
            next.prepend(item(QStringLiteral("new "), 99));
            store->saveNow(next);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(temporaries().size(), 2) << "the killed writes left their files";

    // The user's own files beside the history: backups by hand, names of six letters and digits
    // with a capital (the form earlier versions took for theirs), and one shaped like ours
    // whose check digits do not match.
    QStringList users;
    for (const char *name :
         {"history.json.BACKUP", "history.json.Dec16A", "history.json.OLD123",
          "history.json.2024AB", ".long-texts-backup", ".long-texts-mine01", "history.json.backup",
          "history.json.tmp-0123456789abcdef0123456789abcdef",
          ".long-texts-tmp-00000000000000000000000000000000"}) {
        const QString path = base() + QLatin1Char('/') + QString::fromLatin1(name);
        // Each file is a full copy of a real history, so its content cannot mark it as the user's;
        // only the name can.
        ASSERT_TRUE(QFile::copy(historyPath(), path)) << name; // cp history.json <name>
        users.append(QString::fromLatin1(name));
    }
    // A write of another instance in progress: it holds its file locked.
    QString error;
    // Has to stay in scope while the new store loads, because its open descriptor is what shows
    // that the write is still in progress.
    PrivateTempFile writing =
        PrivateTempFile::create(base(), PrivateTempFile::HistoryPrefix, &error);
    ASSERT_GE(writing.fd(), 0) << error.toStdString();
    ASSERT_EQ(temporaries().size(), 2 + users.size() + 1);

    store = makeStore();
    EXPECT_EQ(store->load().size(), items.size());
    QStringList left = temporaries();
    // Of the twelve files, the two from the killed children are gone; the nine of the user and the
    // one in progress remain.
    ASSERT_EQ(left.size(), users.size() + 1) << left.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : std::as_const(users)) {
        QFile f(base() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), before) << name.toStdString() << " byte for byte";
        // Taking out each of the user's names leaves exactly the file in progress, whose generated
        // name is checked by its prefix only.
        left.removeOne(name);
    }
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("history.json.tmp-")))
        << "the write in progress stays";
    EXPECT_EQ(readFile(), before);
}

} // namespace
} // namespace sw
