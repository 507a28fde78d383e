/*
 * Checks how another application's clipboard store on disk becomes clips and lists that can be
 * imported. A test fills the fixture's SQLite store with rows whose blobs come from text(),
 * storedLzfse() and the PasteStore helpers, hands the folder to PasteStoreReader::readFolder,
 * directly or through read(), and compares the PasteStoreContents. Rows that give no clip have to
 * turn up in a counter or a list of names. The reader uses temporary working folders, which must
 * be gone after a read or be swept later without disturbing a running import. Colour choice,
 * refused folders and candidate paths are tested separately.
 */
#include "transfer/PasteStoreReader.h"
#include "transfer/LzfseDecoder.h"
#include "transfer/PasteBlobDecoder.h"
#include "transfer/PasteClassifier.h"
#include "transfer/PasteFixtureBase.h"

#include "core/Uuid.h"
#include "support/TestImages.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

namespace sw::test {
namespace {

// Passed to readFolder in place of the current time. A clip without a date gets this value, so the
// undated clip can be compared exactly.
const QDateTime ReferenceTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);
const QString TextId = QStringLiteral("11111111-2222-3333-4444-555555555555");

QByteArray text(const QString &t)
{
    return PasteStore::pasteboardItems({types({{"public.utf8-plain-text", t.toUtf8()}})});
}

// LZFSE as the store may hold it, made with a stored block (the decoder's own tests cover the
// compressed kinds).
QByteArray storedLzfse(const QByteArray &bytes)
{
    QByteArray out("bvx-");
    const quint32 n = quint32(bytes.size());
    // The length goes out lowest byte first, whatever the machine's own order: 300 bytes is 0x12C,
    // which gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    return out + bytes + "bvx$";
}

class PasteReaderTest : public PasteFolderTest
{
protected:
    // Gives empty contents after a recorded failure. The ASSERT macros need a void function, so
    // the variant is tested again before it is unpacked.
    PasteStoreContents read()
    {
        // Closing ends the writer's connection, so this path covers a store that is no longer in
        // use. The write-ahead log test calls readFolder itself because it needs that connection
        // left open.
        store->close();
        auto result = PasteStoreReader::readFolder(store->folder(), ReferenceTime);
        EXPECT_TRUE(std::holds_alternative<PasteStoreContents>(result));
        EXPECT_TRUE(workingFolders().isEmpty());
        if (auto *contents = std::get_if<PasteStoreContents>(&result))
            return *contents;
        return {};
    }
};

// Eight clips with falling dates, 100.5 down to 93, and one undated are expected back in the order
// they were added, so the index below is the addClip call counted from 0. A clip put in between
// shifts the later indexes.
TEST_F(PasteReaderTest, ReadsEveryKindOfClip)
{
    const QByteArray png = pngBytes(3, 2);
    QFile external(store->externalDir() + QStringLiteral("/ABC-1"));
    ASSERT_TRUE(external.open(QIODevice::WriteOnly));
    external.write(text(QStringLiteral("from a file")));
    external.close();

    store->addClip({0, TextId, {}, 100.5, {}, 7, 2, QByteArray("\x01", 1) + text("hello")});
    // The address has a trailing space to be trimmed, and two titles compete: the clip's own,
    // Example, has to win over Other from public.url-name.
    store->addClip({4,
                    {},
                    QStringLiteral("Example"),
                    99.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems({types(
                        {{"public.url", "https://example.com "}, {"public.url-name", "Other"}})})});
    store->addClip({4,
                    {},
                    {},
                    98.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems(
                        {types({{"public.utf8-plain-text", QStringLiteral(" example.org\n")}})})});
    store->addClip(
        {1, {}, {}, 97.0, {}, {}, {}, PasteStore::pasteboardItems({types({{"public.png", png}})})});
    // Two pasteboard items in one clip become one Files item with both addresses in order. The
    // line break after the second has to go.
    store->addClip({3,
                    {},
                    {},
                    96.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems(
                        {types({{"public.file-url", "file:///tmp/a.txt"}}),
                         types({{"public.file-url", QByteArray("file:///tmp/b%20c.pdf\n")}})})});
    // A leading byte 2 means that the rest of the blob names a file in the external folder, here
    // the ABC-1 written above. The literal is split because a hex escape swallows the hex digits
    // after it, and A, B and C are such digits. Length 6 is the marker plus five characters.
    store->addClip({0,
                    {},
                    {},
                    95.0,
                    {},
                    {},
                    {},
                    QByteArray("\x02"
                               "ABC-1",
                               6)});
    store->addClip({0, {}, {}, 94.0, {}, {}, {}, PasteStore::rawDeflate(text("zipped"))});
    store->addClip({0, {}, {}, 93.0, {}, {}, {}, storedLzfse(text("squeezed"))});
    store->addClip({0, QStringLiteral("not-a-uuid"), {}, {}, {}, {}, {}, text("undated")});
    const PasteStoreContents contents = read();

    ASSERT_EQ(contents.items.size(), 9);
    EXPECT_EQ(contents.nothingToImport, 0);
    const PasteItem &t = contents.items[0];
    EXPECT_EQ(t.kind, PasteItem::Kind::Text);
    EXPECT_EQ(t.text, QStringLiteral("hello"));
    EXPECT_EQ(t.id, *parseUuid(TextId));
    // Dates count seconds from the start of 2001 in UTC, so 100.5 is one minute, 40 seconds and
    // 500 milliseconds past midnight.
    EXPECT_EQ(t.date, QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC));
    EXPECT_EQ(t.appName, QStringLiteral("Safari"));
    EXPECT_EQ(t.bundleID, QStringLiteral("com.apple.Safari"));
    EXPECT_EQ(t.listKey, 7);
    EXPECT_EQ(t.order, 2);

    EXPECT_EQ(contents.items[1].kind, PasteItem::Kind::Link);
    EXPECT_EQ(contents.items[1].text, QStringLiteral("https://example.com"));
    EXPECT_EQ(contents.items[1].title, QStringLiteral("Example"));
    EXPECT_EQ(contents.items[2].kind, PasteItem::Kind::Link);
    EXPECT_EQ(contents.items[2].text, QStringLiteral("example.org"));
    EXPECT_FALSE(contents.items[2].title);
    EXPECT_EQ(contents.items[3].kind, PasteItem::Kind::Image);
    EXPECT_EQ(contents.items[3].imageData, png);
    EXPECT_EQ(contents.items[4].kind, PasteItem::Kind::Files);
    EXPECT_EQ(contents.items[4].fileURLs,
              (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a.txt")),
                           QUrl(QStringLiteral("file:///tmp/b%20c.pdf"))}));
    EXPECT_EQ(contents.items[5].text, QStringLiteral("from a file"));
    EXPECT_EQ(contents.items[6].text, QStringLiteral("zipped"));
    EXPECT_EQ(contents.items[7].text, QStringLiteral("squeezed"));
    EXPECT_EQ(contents.items[8].date, ReferenceTime);
    EXPECT_FALSE(contents.items[8].id.isNull());
}

TEST_F(PasteReaderTest, ReadsWhatIsStillInTheWriteAheadLog)
{
    // The other application still running: its latest clips are only in "db.sqlite-wal".
    store->exec("pragma journal_mode=wal");
    store->addClip({0, TextId, {}, 1.0, {}, {}, {}, text("in the log")});
    ASSERT_TRUE(QFile::exists(store->folder() + QStringLiteral("/db.sqlite-wal")));
    // SQLite folds the log into the database and removes it when the last connection closes, so
    // the store stays open here and read() would not do.
    const auto result = PasteStoreReader::readFolder(store->folder(), ReferenceTime);
    ASSERT_TRUE(std::holds_alternative<PasteStoreContents>(result));
    const auto &items = std::get<PasteStoreContents>(result).items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().text, QStringLiteral("in the log"));
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST_F(PasteReaderTest, ClipsWithNothingUsableAreCounted)
{
    QFile::link(QStringLiteral("/etc/hostname"), store->externalDir() + QStringLiteral("/LINK"));
    store->addClip({0, {}, {}, 1.0, {}, {}, {}, text("   \n")}); // blank
    store->addClip({0, {}, {}, 2.0, {}, {}, {}, std::nullopt});  // no data row
    store->addClip({0,
                    {},
                    {},
                    3.0,
                    {},
                    {},
                    {},
                    QByteArray("\x02"
                               "GONE",
                               5)}); // missing file
    store->addClip({0,
                    {},
                    {},
                    4.0,
                    {},
                    {},
                    {},
                    QByteArray("\x02"
                               "LINK",
                               5)}); // symbolic link
    store->addClip({0,
                    {},
                    {},
                    5.0,
                    {},
                    {},
                    {},
                    QByteArray("\x02"
                               "..",
                               3)}); // not a name
    store->addClip({0,
                    {},
                    {},
                    6.0,
                    {},
                    {},
                    {},
                    QByteArray("\x02"
                               "a/b",
                               4)});
    store->addClip({0, {}, {}, 7.0, {}, {}, {}, text("truncated").left(30)});
    store->addClip({0, {}, {}, 8.0, {}, {}, {}, QByteArray("\x05garbage")});
    store->addClip({3,
                    {},
                    {},
                    9.0,
                    {},
                    {},
                    {},
                    PasteStore::pasteboardItems({types({{"public.file-url", "https://x.org"}})})});
    const PasteStoreContents contents = read();
    EXPECT_TRUE(contents.items.isEmpty());
    EXPECT_EQ(contents.nothingToImport, 9);
}

// The broken blobs must not stop the rest of the import: the good clip still comes through. Of the
// 5 clips added, 3 are counted, 1 is named as too large and 1 is read.
TEST_F(PasteReaderTest, HostileBlobsGiveNoValue)
{
    // A deflate bomb past what one clip may unfold to (skipped and named), an LZFSE stream with
    // broken tables, a cyclic list, an LZFSE block that cannot advance.
    const QByteArray bomb = PasteStore::rawDeflate(QByteArray(260 << 20, '\0'));
    QByteArray badTables("bvx2");
    badTables.append(QByteArray(28, '\xFF'));
    badTables.append(QByteArray(64, '\x0F'));
    badTables.append("bvx$");
    // The explicit length keeps the zero byte, where a plain literal would end. Object 0 is a list
    // whose one element refers to object 0 again, so following references without a check would
    // not come to an end.
    const QByteArray cycle = BinaryPlistWriter::raw({QByteArray("\xA1\x00", 2)}, 0);
    store->addClip({0, {}, {}, 1.0, {}, {}, {}, bomb});
    store->addClip({0, {}, {}, 2.0, {}, {}, {}, badTables});
    store->addClip({0, {}, {}, 3.0, {}, {}, {}, cycle});
    store->addClip({0, {}, {}, 4.0, {}, {}, {}, "bvx2" + QByteArray(64, '\0') + "bvx$"});
    store->addClip({0, TextId, {}, 5.0, {}, {}, {}, text(QStringLiteral("still here"))});
    const PasteStoreContents contents = read();
    ASSERT_EQ(contents.items.size(), 1);
    EXPECT_EQ(contents.items[0].text, QStringLiteral("still here"));
    EXPECT_EQ(contents.nothingToImport, 3);
    // Rows are numbered from 1 in reading order, newest first. The dates run 5, 4, 3, 2, 1, so the
    // bomb, added first but dated 1.0, is row 5. It is not among the 3 counted above.
    EXPECT_EQ(contents.tooLarge, QStringList{QStringLiteral("row 5")})
        << "the bomb is the oldest, read last";
}

// Without a lock file the folder's age decides: an hour old is abandoned, a fresh one may belong
// to an import about to create its lock. With a lock file the lock itself decides, so B-KILLED
// goes although it is fresh.
TEST_F(PasteFolderTest, LeftoverWorkingFoldersAreSweptUnlessInUse)
{
    const auto make = [this](const char *name, bool withLock) {
        const QString folder =
            tempDir() + QStringLiteral("/stashwell-paste-import-") + QLatin1String(name);
        QDir().mkpath(folder);
        QFile(folder + QStringLiteral("/db.sqlite")).open(QIODevice::WriteOnly);
        if (withLock)
            QFile(folder + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);
        return folder;
    };
    const QByteArray lockless = QFile::encodeName(make("A-KILLED-BEFORE-ITS-LOCK", false));
    const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // The age is set after make() returns, because creating db.sqlite inside the folder sets its
    // modification time to the present.
    ASSERT_EQ(::utimes(lockless.constData(), hourAgo), 0);
    make("D-BEING-MADE", false);
    make("B-KILLED", true);
    // A folder some running import holds: its lock is taken.
    const QByteArray busyLock = QFile::encodeName(make("C-RUNNING", true)) + "/.lock";
    // A flock lock belongs to the open file, not to the process, so a sweep in this same process
    // still runs into it when it opens the file anew.
    const int fd = ::open(busyLock.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const QString other = tempDir() + QStringLiteral("/unrelated");
    QDir().mkpath(other);

    PasteStoreReader::sweepWorkingFolders();
    EXPECT_EQ(workingFolders(),
              (QStringList{QStringLiteral("stashwell-paste-import-C-RUNNING"),
                           QStringLiteral("stashwell-paste-import-D-BEING-MADE")}));
    EXPECT_TRUE(QFileInfo(other).isDir());
    ::close(fd);
    // Closing the descriptor dropped the lock and left the folder alone, so C-RUNNING is now in
    // the state B-KILLED was in. D-BEING-MADE is still too young.
    PasteStoreReader::sweepWorkingFolders();
    EXPECT_EQ(workingFolders(), QStringList{QStringLiteral("stashwell-paste-import-D-BEING-MADE")});
}

// Lists come back sorted by position and keep it in index, so Work is lists[1] with index 3. Names
// are trimmed, and a blank one becomes Untitled.
TEST_F(PasteReaderTest, ReadsListsWithTheirColoursAndPositions)
{
    const auto attributes = [](qint64 code) {
        return BinaryPlistWriter::write(QVariantMap{{QStringLiteral("colorCode"), code}});
    };
    store->addList(10, 2, QStringLiteral(" Work "), attributes(0xFF3B30), 3);
    store->addList(11, 5, QStringLiteral("Not a list"), {}, 4); // skipped, still a position
    // Black is expected to give Green, while position 5 without a usable code gives Orange in
    // ListColourByPosition. A code of 0 therefore counts as a colour, not as a missing one.
    store->addList(12, 2, QStringLiteral("   "), attributes(0x000000), 5);
    store->addList(13, 2, QStringLiteral("Light"), attributes(0xFFFFFF), 6);
    store->addList(14, 2, QStringLiteral("Plain"), {}, {}); // no metadata row: first, position 0
    const PasteStoreContents contents = read();
    ASSERT_EQ(contents.lists.size(), 4);
    EXPECT_EQ(contents.lists[0].name, QStringLiteral("Plain"));
    EXPECT_EQ(contents.lists[0].color, PinboardColor::Red); // position 0
    EXPECT_EQ(contents.lists[0].index, 0);
    EXPECT_EQ(contents.lists[1].name, QStringLiteral("Work"));
    EXPECT_EQ(contents.lists[1].color, PinboardColor::Red);
    EXPECT_EQ(contents.lists[1].index, 3);
    EXPECT_EQ(contents.lists[2].name, QStringLiteral("Untitled"));
    EXPECT_EQ(contents.lists[2].color, PinboardColor::Green);
    EXPECT_EQ(contents.lists[3].color, PinboardColor::Purple);
    EXPECT_EQ(contents.lists[3].key, 13);
}

// The position decides when there are no attributes, no colour code, or a code that is text. A
// numeric code wins: position 0 alone gives Red in the test above, but 0x34C759 gives Green here.
TEST(PasteClassifier, ListColourByPosition)
{
    EXPECT_EQ(PasteClassifier::listColor(std::nullopt, 9), PinboardColor::Yellow);
    EXPECT_EQ(PasteClassifier::listColor(QVariantMap{}, 3), PinboardColor::Blue);
    EXPECT_EQ(PasteClassifier::listColor(
                  QVariantMap{{QStringLiteral("colorCode"), QStringLiteral("red")}}, 5),
              PinboardColor::Orange);
    EXPECT_EQ(PasteClassifier::listColor(QVariantMap{{QStringLiteral("colorCode"), 0x34C759}}, 0),
              PinboardColor::Green);
}

TEST_F(PasteFolderTest, FoldersThatAreNotTheStoreFail)
{
    const struct
    {
        const char *name;
        std::function<QString()> folder;
        QString message;
    } cases[] = {
        {"no database", [this] { return root.filePath(QStringLiteral("tmp")); },
         QStringLiteral("That folder doesn’t contain Paste’s data (no db.sqlite). Choose the "
                        "folder named com.wiheads.paste or com.wiheads.paste-setapp.")},
        {"not a database at all",
         [this] {
             const QString folder = root.filePath(QStringLiteral("junk"));
             QDir().mkpath(folder);
             // SQLite takes an empty file for a valid empty database, so this one needs bytes that
             // form no database header. The QFile closes on return, which puts them on disk before
             // the reader looks.
             QFile f(folder + QStringLiteral("/db.sqlite"));
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'j'));
             return folder;
         },
         QStringLiteral("Paste’s data couldn’t be read: the database would not open")},
        {"no list metadata",
         [this] {
             const QString folder = root.filePath(QStringLiteral("old"));
             // The store is local to this function, so it is destroyed before the reader opens the
             // folder.
             PasteStore old(folder, false);
             return folder;
         },
         QStringLiteral("This version of Paste stores its data in a way Stashwell can’t read "
                        "yet.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PasteStoreReader::readFolder(c.folder(), ReferenceTime);
        ASSERT_TRUE(std::holds_alternative<PasteImportError>(result));
        EXPECT_EQ(std::get<PasteImportError>(result).localizedDescription(), c.message);
        EXPECT_TRUE(workingFolders().isEmpty());
    }
}

TEST(PasteStoreReader, CandidateFoldersUnderHome)
{
    EXPECT_EQ(PasteStoreReader::candidateFolders(QStringLiteral("/home/u")),
              (QList<QString>{
                  QStringLiteral("/home/u/Library/Application Support/com.wiheads.paste-setapp"),
                  QStringLiteral("/home/u/Library/Application Support/com.wiheads.paste"),
                  QStringLiteral("/home/u/Library/Containers/com.wiheads.paste/Data/Library/"
                                 "Application Support/com.wiheads.paste")}));
}

} // namespace
} // namespace sw::test
