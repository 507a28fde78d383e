/*
 * Runs HistoryStore against real files in the test's own folder and checks both the bytes it
 * writes and the items it reads back. A test usually puts a history.json in place or saves items,
 * loads them, then looks at the items, the log lines and the files left in the folder. Debounced
 * saves run on the fixture's scheduler, whose time moves only when a test advances it, so the
 * timing checks are exact. Dropping the store and asking for it again stands for a restart: the
 * new one knows only what is on disk. Failures of the disk come from StorageFaults, from a full
 * tmpfs or from odd files put in the way.
 */
#include "support/CoreFixture.h"
#include "support/OtherSpellings.h"
#include "support/SmallLoadSteps.h"

#include "core/CodableClipboardItem.h"
#include "core/HistoryStore.h"
#include "core/HistoryWriter.h"
#include "core/JsonWriter.h"
#include "core/StorageFaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Type = ClipboardItem::ClipboardType;

// Shared ground for the tests: one store made on demand, and raw access to its file that goes
// round the store, so that a test can check the bytes without relying on the code under test.
class HistoryStoreTest : public test::CoreFixture
{
protected:
    // Made on first use, so a test can write the file or change the folder before a store exists.
    // After m_store.reset() the next call builds a new one. The same scheduler fills both
    // scheduler parameters, so one advance() drives all of the store's timing.
    HistoryStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<HistoryStore>(historyPath(), *rtf, scheduler, scheduler);
        return *m_store;
    }

    // Opening with WriteOnly truncates an existing file and writes into the same inode rather than
    // replacing it; the test of a rewrite during a load depends on that. A failed ASSERT here ends
    // only this helper, not the test that called it.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(base());
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Gives empty bytes both for a missing and for an empty file, so tests that care about the
    // difference ask QFile::exists instead.
    QByteArray readFile() const
    {
        QFile f(historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file's times move with the kernel's clock tick (a few ms): waits for the next one, so
    // that a rewrite of the same size shows in the history's times, as any rewrite a moment
    // after the file was written does.
    void waitForTheFileClock() const
    {
        // The history's change time is read once, as the mark that a later tick has to differ
        // from.
        struct stat written;
        ASSERT_EQ(::stat(QFile::encodeName(historyPath()).constData(), &written), 0);
        const QString probe = base() + QStringLiteral("/clock-probe");
        // Each turn rewrites the probe, so its change time is the tick of that moment; once it
        // differs from the history's, a rewrite of the history gets a new time too. The turns are
        // bounded: 2000 sleeps of 500 µs, about a second at the least.
        for (int i = 0; i < 2000; ++i) {
            QFile f(probe);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            struct stat now;
            ASSERT_EQ(::stat(QFile::encodeName(probe).constData(), &now), 0);
            if (now.st_ctim.tv_sec != written.st_ctim.tv_sec ||
                now.st_ctim.tv_nsec != written.st_ctim.tv_nsec)
                break;
            ::usleep(500);
        }
        QFile::remove(probe);
    }

    // The id is the same on each call, so tests that need to tell items apart set a new one. The
    // default time is in UTC and has whole seconds, so it is written as 2025-01-31T08:05:09Z.
    static ClipboardItem textItem(const QString &text,
                                  QDateTime when = QDateTime(QDate(2025, 1, 31), QTime(8, 5, 9),
                                                             Qt::UTC))
    {
        ClipboardItem i;
        i.id = QUuid(QStringLiteral("{0b9c3a2e-4c1d-4a8e-9f3e-1a2b3c4d5e6f}"));
        i.content = text;
        i.timestamp = when;
        return i;
    }

    // Empty until store() is called. Being a member of the derived class, it is destroyed before
    // the members of CoreFixture.
    std::unique_ptr<HistoryStore> m_store;
    // The context object handed to whenSaved together with the callback.
    QObject receiver;
};

// Compares the whole file, so the order of the keys, the upper-case id without braces, the escapes
// and the lack of spaces are all fixed. Optional values that are not set leave no key behind, not
// even a null.
TEST_F(HistoryStoreTest, TextItemIsWrittenWithSixKeysInOrder)
{
    store().saveNow({textItem(QStringLiteral("a \"quoted\"\nline"))});
    EXPECT_EQ(readFile(), QByteArray("[{\"id\":\"0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F\","
                                     "\"content\":\"a \\\"quoted\\\"\\nline\","
                                     "\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\","
                                     "\"hasImage\":false,\"hasRTF\":false}]"));
    // Saving an empty list writes an empty array and leaves the file there, whereas clear()
    // removes it.
    store().saveNow({});
    EXPECT_EQ(readFile(), QByteArray("[]"));
}

TEST_F(HistoryStoreTest, FullItemRoundTripsAndKeepsKeyOrder)
{
    // The 750 ms are there to be lost: the file keeps whole seconds, so 12:00:00.750 is expected
    // back as 12:00:00.
    ClipboardItem link = textItem(QStringLiteral("https://example.com/"),
                                  QDateTime(QDate(2025, 1, 31), QTime(12, 0, 0, 750), Qt::UTC));
    link.type = Type::Url;
    link.sourceApp = SourceApp{QStringLiteral("org.example.Browser"), QStringLiteral("Browser")};
    // Given as email, then color, but expected in the file as color, then email: the order written
    // does not follow the order given here.
    link.detectedTags = {ContentTag::Email, ContentTag::Color};
    link.linkMetadata = std::make_shared<LinkMetadata>(
        QStringLiteral("Example"), QUrl(link.content.whole().text()), true, false);
    ClipboardItem files = textItem(QStringLiteral(""));
    files.id = QUuid::createUuid();
    files.type = Type::File;
    // An empty list is not the same as no list. It has to be written as [] and come back as a
    // value that is present and empty.
    files.fileURLs = QList<QUrl>();
    ClipboardItem image = textItem(QStringLiteral("2×2"));
    image.id = QUuid::createUuid();
    image.type = Type::Image;
    image.hasImage = true;
    image.imageHash = QStringLiteral("cbf29ce484222325");
    // Without a bundle identifier the key is left out of sourceApp, and reading it back must give
    // no value rather than an empty string.
    image.sourceApp = SourceApp{std::nullopt, QStringLiteral("Unknown")};

    store().saveNow({link, files, image});
    const QByteArray bytes = readFile();
    EXPECT_TRUE(
        bytes.contains("\"type\":\"url\",\"hasImage\":false,\"hasRTF\":false,\"sourceApp\":{"
                       "\"bundleIdentifier\":\"org.example.Browser\",\"name\":\"Browser\"},"
                       "\"detectedTags\":[\"color\",\"email\"],\"linkFetched\":true,\"linkTitle\":"
                       "\"Example\",\"linkHasImage\":true,\"linkHasIcon\":false}"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"fileURLPaths\":[]"));
    EXPECT_TRUE(bytes.contains("\"hasImage\":true,\"imageHash\":\"cbf29ce484222325\",\"hasRTF\":"
                               "false,\"sourceApp\":{\"name\":\"Unknown\"}"));

    const QList<ClipboardItem> loaded = store().load();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].timestamp, QDateTime(QDate(2025, 1, 31), QTime(12, 0, 0), Qt::UTC));
    EXPECT_EQ(loaded[0].sourceApp, link.sourceApp);
    EXPECT_EQ(loaded[0].detectedTags, link.detectedTags);
    ASSERT_TRUE(loaded[0].linkMetadata);
    EXPECT_TRUE(loaded[0].linkMetadata->sameValue(*link.linkMetadata));
    EXPECT_TRUE(loaded[0].linkMetadata->hasImage());
    ASSERT_TRUE(loaded[1].fileURLs.has_value());
    EXPECT_TRUE(loaded[1].fileURLs->isEmpty());
    EXPECT_EQ(loaded[2].imageHash, image.imageHash);
    EXPECT_FALSE(loaded[2].sourceApp->bundleIdentifier.has_value());
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(HistoryStoreTest, MinimalAndOptionalKeysReadBack)
{
    const QString id = QStringLiteral("0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F");
    const QString other = QStringLiteral("1B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F");
    // Saved before the load, under the second item's id. That entry has no hasRTF key, so the flag
    // can only come from the load finding this file.
    rtf->save("{\\rtf1 x}", QUuid(other));
    // The first entry has a lower-case id, a null imageHash that must read as absent, and neither
    // hasImage nor hasRTF, which then default to false. The second has an unknown key, which is
    // passed over, and a time with an offset: 10:05:09+02:00 is 08:05:09 UTC.
    writeFile(QStringLiteral("[{\"id\":\"%1\",\"content\":\"not an "
                             "address\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"url\","
                             "\"linkFetched\":true,\"imageHash\":null},"
                             "{\"id\":\"%2\",\"content\":\"y\",\"timestamp\":\"2025-01-31T10:05:09+"
                             "02:00\",\"type\":\"text\",\"unknown\":1}]")
                  .arg(id.toLower(), other)
                  .toUtf8());
    const QList<ClipboardItem> loaded = store().load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_FALSE(loaded[0].hasImage);
    EXPECT_FALSE(loaded[0].hasRTF);
    EXPECT_FALSE(loaded[0].imageHash.has_value());
    // The content is not an address, so no link record is rebuilt and the link will be fetched
    // again.
    EXPECT_FALSE(loaded[0].linkMetadata);
    EXPECT_TRUE(loaded[1].hasRTF) << "regained from the rich-text file";
    EXPECT_EQ(loaded[1].timestamp, QDateTime(QDate(2025, 1, 31), QTime(8, 5, 9), Qt::UTC));
}

TEST_F(HistoryStoreTest, LinkRecordAndInlineRichText)
{
    const QUuid withFile = QUuid::createUuid();
    const QUuid withoutFile = QUuid::createUuid();
    const QUuid invalid = QUuid::createUuid();
    rtf->save("{\\rtf1 old}", withFile);
    const QString b64 = QString::fromLatin1(QByteArray("{\\rtf1 new}").toBase64());
    // The extra text goes right before the closing brace, so it has to start with its own comma.
    auto entry = [](const QUuid &id, const QString &extra) {
        return QStringLiteral(
                   "{\"id\":\"%1\",\"content\":\"https://"
                   "a.example\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"url\"%2}")
            .arg(id.toString(QUuid::WithoutBraces), extra);
    };
    // Three entries carry inline rich text: one whose file already exists, one without a file, and
    // one whose base64 cannot be decoded. Only the second may create a file.
    writeFile(
        (QStringLiteral("[") +
         entry(withFile, QStringLiteral(",\"rtfBase64\":\"%1\",\"linkFetched\":true").arg(b64)) +
         QStringLiteral(",") +
         entry(withoutFile, QStringLiteral(",\"rtfBase64\":\"%1\"").arg(b64)) +
         QStringLiteral(",") + entry(invalid, QStringLiteral(",\"rtfBase64\":\"!!not base64\"")) +
         QStringLiteral("]"))
            .toUtf8());
    const QList<ClipboardItem> loaded = store().load();
    ASSERT_EQ(loaded.size(), 3);
    // linkFetched alone is enough to rebuild a record for a real address. With no other link keys,
    // it has no title and no image.
    ASSERT_TRUE(loaded[0].linkMetadata);
    EXPECT_FALSE(loaded[0].linkMetadata->title().has_value());
    EXPECT_FALSE(loaded[0].linkMetadata->hasImage());
    EXPECT_EQ(rtf->read(withFile), QByteArray("{\\rtf1 old}"))
        << "an existing file is left as it was";
    EXPECT_EQ(rtf->read(withoutFile), QByteArray("{\\rtf1 new}"));
    // Text that cannot be decoded does not fail the load and writes no file, yet the item still
    // counts as having rich text.
    EXPECT_TRUE(loaded[2].hasRTF);
    EXPECT_FALSE(rtf->exists(invalid));
    // Written back, the inline rich text is gone.
    store().saveNow(loaded);
    EXPECT_FALSE(readFile().contains("rtfBase64"));
}

// An unreadable file is kept aside and the history holds what it still held whole: the
// elements before its fault.
TEST_F(HistoryStoreTest, AnUnreadableFileIsKeptAsideWithTheItemsBeforeItsFault)
{
    // The good element, which each single-element row damages in one place. Each replaced piece
    // occurs just once in it, so nothing else changes.
    const QString valid =
        QStringLiteral("{\"id\":\"0B9C3A2E-4C1D-4A8E-9F3E-1A2B3C4D5E6F\",\"content\":\"x\","
                       "\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\"}");
    // For example, the mistyped flag turns the ending "type":"text"} into
    // "type":"text","hasImage":"yes"}, which is still valid JSON but has a string where a boolean
    // belongs.
    const struct
    {
        const char *name;
        QString
            bytes; // one bad element, written after a good one; or a whole file (starts with "!")
    } rows[] = {
        {"not JSON", QStringLiteral("!{oops")},
        {"not an array", QStringLiteral("!{}")},
        {"unknown type",
         QString(valid).replace(QStringLiteral("\"text\""), QStringLiteral("\"video\""))},
        {"fractional date",
         QString(valid).replace(QStringLiteral("09Z"), QStringLiteral("09.250Z"))},
        {"missing type", QString(valid).replace(QStringLiteral(",\"type\":\"text\""), QString())},
        {"bad id", QString(valid).replace(QStringLiteral("0B9C"), QStringLiteral("ZB9C"))},
        {"unknown tag",
         QString(valid).replace(QStringLiteral("}"),
                                QStringLiteral(",\"detectedTags\":[\"phone\",\"fax\"]}"))},
        {"source without name",
         QString(valid).replace(QStringLiteral("}"),
                                QStringLiteral(",\"sourceApp\":{\"bundleIdentifier\":\"a\"}}"))},
        {"mistyped flag",
         QString(valid).replace(QStringLiteral("}"), QStringLiteral(",\"hasImage\":\"yes\"}"))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is emptied for each row, so exactly one kept file can be expected below. The
        // store itself stays the same, so it also has to cope with one failed load after another.
        QDir(base()).removeRecursively();
        logLines.clear();
        if (row.bytes.startsWith(QLatin1Char('!')))
            writeFile(row.bytes.mid(1).toUtf8());
        else
            writeFile((QStringLiteral("[") + valid + QStringLiteral(",") + row.bytes +
                       QStringLiteral("]"))
                          .toUtf8());
        const QByteArray original = readFile();
        // A row that replaces the whole file has no good element before its fault, so nothing is
        // loaded; the others give the one good element.
        const bool whole = row.bytes.startsWith(QLatin1Char('!'));
        const QList<ClipboardItem> loaded = store().load();
        ASSERT_EQ(loaded.size(), whole ? 0 : 1);
        if (!whole) {
            EXPECT_EQ(loaded.first().content, QStringLiteral("x"));
        }
        EXPECT_TRUE(store().lastLoadFailed());
        // Both kinds log the failure and then the name of the kept file. A third line comes only
        // when an item was saved from before the fault.
        ASSERT_EQ(logLines.size(), whole ? 2 : 3);
        EXPECT_TRUE(
            logLines.first().startsWith(QStringLiteral("[HistoryStore] Failed to load history: ")));
        EXPECT_TRUE(logLines.at(1).startsWith(
            QStringLiteral("[HistoryStore] Kept the history that could not be read as ")));
        EXPECT_FALSE(QFile::exists(historyPath())) << "kept aside by rename, not by a copy";
        const QStringList aside =
            QDir(base()).entryList({QStringLiteral("history.json.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile copy(base() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original);
    }
}

// Keeping an unreadable history aside needs no free space (a rename), never fails without a
// word, and no save replaces the file before it is kept.
TEST_F(HistoryStoreTest, AnUnreadableHistoryIsKeptAsideWithoutFreeSpace)
{
    // 150 long texts, the file cut by one byte.
    QByteArray unreadable = "[";
    // Each element ends in a comma. Cutting the last one leaves an array with 150 whole elements
    // and no closing bracket, so the load has to fail and still give all 150.
    for (int i = 0; i < 150; ++i)
        unreadable += "{\"id\":\"" +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                      "\",\"content\":\"" + QByteArray(3000, char('a' + i % 26)) +
                      "\",\"timestamp\":\"2025-01-31T08:05:09Z\",\"type\":\"text\"},";
    unreadable.chop(1);
    const struct
    {
        const char *name;
        int writeFault;  // errno of every history write
        int renameFault; // errno of the keep-aside
        bool fullTmpfs;  // a real file system with no free space
    } rows[] = {
        {"a full disk", ENOSPC, 0, false},
        {"a refused rename", 0, EACCES, false},
        {"a full disk and a refused rename", ENOSPC, EROFS, false},
        {"a full tmpfs", 0, 0, true},
    };
    const QList<ClipboardItem> items{textItem(QStringLiteral("new"))};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The old store goes before its folder is removed or a file system is mounted over it.
        m_store.reset();
        QDir(base()).removeRecursively();
        QDir().mkpath(base());
        bool mounted = false;
        const QByteArray mountPoint = QFile::encodeName(base());
        // Runs at the end of each row, also on continue or a failed ASSERT. The store is dropped
        // before the unmount, and MNT_DETACH takes the mount out of the tree even if something on
        // it is still in use.
        const auto unmount = qScopeGuard([&] {
            m_store.reset();
            if (mounted)
                ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        if (row.fullTmpfs) {
            // Mounting needs privileges that a test run may lack, so a refusal skips this row
            // instead of failing the test.
            mounted =
                ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
            if (!mounted) {
                std::printf("[ SKIPPED  ] %s: cannot mount a tmpfs here\n", row.name);
                continue;
            }
        }
        logLines.clear();
        writeFile(unreadable);
        QString filler = base() + QStringLiteral("/filler");
        // The history takes up less than half of the 1 MiB, so a copy of it could still fit. The
        // filler uses up the rest, leaving a rename as the only way to keep the file.
        if (row.fullTmpfs) {
            QFile fill(filler);
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // The flush matters: QFile buffers its writes, so a write alone could report success
            // although the disk is full.
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
        // Set only after the unreadable file is written. These values are shared by the whole
        // program, so the guard below clears them however the row ends.
        StorageFaults::historyWrite = row.writeFault;
        StorageFaults::keepAside = row.renameFault;
        const auto noFaults = qScopeGuard([] {
            StorageFaults::historyWrite = 0;
            StorageFaults::keepAside = 0;
        });
        // True only if there is exactly one kept file and it holds the same bytes. With none or
        // several, the name is empty and the open fails.
        const auto kept = [&] {
            const QStringList aside =
                QDir(base()).entryList({QStringLiteral("history.json.corrupt-*")});
            QFile copy(aside.size() == 1 ? base() + QLatin1Char('/') + aside.first() : QString());
            return copy.open(QIODevice::ReadOnly) && copy.readAll() == unreadable;
        };

        EXPECT_EQ(store().load().size(), 150) << "every element the cut file holds whole";
        EXPECT_TRUE(store().lastLoadFailed());
        // The refused rename leaves the unreadable file in place, though its 150 items were
        // loaded. The next save has to try the rename again before it writes; as the fault is
        // still set, it must give up and leave the file alone.
        if (row.renameFault) {
            EXPECT_FALSE(kept());
            EXPECT_EQ(logLines
                          .filter(QStringLiteral("[HistoryStore] Could not keep the history that "
                                                 "could not be read aside"))
                          .size(),
                      1)
                << logLines.join(u'\n').toStdString();
            store().saveNow(items);
            EXPECT_EQ(readFile(), unreadable) << "not replaced before it is kept";
            StorageFaults::keepAside = 0;
        }
        // With the rename allowed, the file must be kept by now, even in the rows where the write
        // of the new history still fails for lack of space.
        store().saveNow(items);
        EXPECT_TRUE(kept());
        if (row.fullTmpfs)
            QFile::remove(filler);
        // Now there is room to write, so this save must succeed, and it must not touch or replace
        // the file kept earlier.
        StorageFaults::historyWrite = 0;
        store().saveNow(items);
        EXPECT_TRUE(kept()) << "the kept file stays as it was";
        EXPECT_EQ(readFile(), HistoryWriter::encode({CodableClipboardItem::fromItem(items[0])}));
    }
}

TEST_F(HistoryStoreTest, APipeInPlaceOfTheFileDoesNotHangTheStart)
{
    QDir().mkpath(base());
    // A plain open of a pipe for reading blocks until someone opens it for writing, which nobody
    // does here. A load that waited would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(historyPath()).constData(), 0600), 0);
    EXPECT_TRUE(store().load().isEmpty());
    EXPECT_TRUE(store().lastLoadFailed());
    // Only the failure itself is logged; unlike a damaged file, the pipe brings no line about
    // being kept aside.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(
        logLines.first().startsWith(QStringLiteral("[HistoryStore] Failed to load history: ")));
    // A save replaces it with a real file.
    store().saveNow({textItem(QStringLiteral("a"))});
    EXPECT_TRUE(readFile().contains("\"a\""));
}

TEST_F(HistoryStoreTest, MissingOrEmptyFileLoadsQuietly)
{
    // No file is the normal state of a first start, so it counts neither as a failure nor as
    // something to log.
    EXPECT_TRUE(store().load().isEmpty());
    writeFile("[]");
    EXPECT_TRUE(store().load().isEmpty());
    EXPECT_FALSE(store().lastLoadFailed());
    EXPECT_TRUE(logLines.isEmpty());
    // The second call finds no file to remove and must be just as quiet as the first.
    store().clear();
    store().clear();
    EXPECT_TRUE(logLines.isEmpty());
}

// Each save starts the 1500 ms wait afresh. The saves come at 0, 500 and 1000 ms, so the one write
// is due at 2500 ms: 1 ms earlier there is no file yet, and then it holds only the last snapshot.
TEST_F(HistoryStoreTest, SavesAreDebouncedToOneWriteOfTheLastSnapshot)
{
    store().save({textItem(QStringLiteral("one"))});
    scheduler.advance(500ms);
    store().save({textItem(QStringLiteral("two"))});
    scheduler.advance(500ms);
    store().save({textItem(QStringLiteral("three"))});
    scheduler.advance(1499ms);
    EXPECT_FALSE(QFile::exists(historyPath()));
    scheduler.advance(1ms);
    EXPECT_TRUE(readFile().contains("three"));
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST_F(HistoryStoreTest, ASteadyStreamOfChangesReachesTheDiskWithinFiveSeconds)
{
    // A change every second never lets the debounce fire; the first snapshots still land by
    // 5 s, and a waiter hears of it only then.
    QList<int> savedAt;
    store().save({textItem(QStringLiteral("change 0"))});
    store().whenSaved(&receiver, [&] { savedAt.append(int(scheduler.now().time().second())); });
    int firstWrite = 0;
    // Each turn moves the clock first and saves afterwards. At 5 s the limit fires before "change
    // 5" is saved, so the file holds "change 4". That save starts a new five seconds, which end at
    // 10 s with "change 9".
    for (int second = 1; second <= 12; ++second) {
        scheduler.advance(1s);
        if (!firstWrite && QFile::exists(historyPath())) {
            firstWrite = second;
            EXPECT_TRUE(readFile().contains("change 4"));
        }
        store().save({textItem(QStringLiteral("change %1").arg(second))});
    }
    EXPECT_EQ(firstWrite, 5);
    EXPECT_TRUE(readFile().contains("change 9"));
    // One call only: a waiter is told once, and the later write at 10 s does not call it again.
    EXPECT_EQ(savedAt, QList<int>{5});
    // The last change came at 12 s and nothing follows it, so this time the plain debounce writes
    // it at 13.5 s.
    scheduler.advance(1500ms);
    EXPECT_TRUE(readFile().contains("change 12"));
    EXPECT_EQ(scheduler.pendingTimers(), 0);

    // Nothing waiting: a waiter hears on the next turn; a store gone first drops it.
    bool heard = false;
    store().whenSaved(&receiver, [&] { heard = true; });
    EXPECT_TRUE(store().isSaved());
    scheduler.runPending();
    EXPECT_TRUE(heard);
    heard = false;
    store().save({textItem(QStringLiteral("unsaved"))});
    EXPECT_FALSE(store().isSaved());
    store().whenSaved(&receiver, [&] { heard = true; });
    // The receiver is still alive here, so it is the end of the store that has to drop both the
    // waiter and the pending write.
    m_store.reset();
    scheduler.advance(10s);
    EXPECT_FALSE(heard);
}

TEST_F(HistoryStoreTest, OlderSnapshotNeverReplacesNewerOrClearedFile)
{
    // A pending debounced write must not undo saveNow's newer history...
    store().save({textItem(QStringLiteral("old"))});
    store().saveNow({textItem(QStringLiteral("new"))});
    EXPECT_TRUE(readFile().contains("new"));
    // Two seconds is more than the 1.5 s debounce, so a leftover timer would have fired by now and
    // put the old snapshot back.
    scheduler.advance(2s);
    EXPECT_TRUE(readFile().contains("new"));
    EXPECT_FALSE(readFile().contains("old"));

    // ...nor bring back a cleared history.
    store().save({textItem(QStringLiteral("before clear"))});
    store().clear();
    scheduler.advance(2s);
    EXPECT_FALSE(QFile::exists(historyPath()));
}

TEST_F(HistoryStoreTest, UnwritableFolderReportsEachFailedSave)
{
    // Builds the store while the folder is still in order, so that only the saves meet the blocked
    // path.
    store();
    QDir(base()).removeRecursively();
    QFile blocker(base());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    store().saveNow({textItem(QStringLiteral("a"))});
    store().saveNow({textItem(QStringLiteral("b"))});
    // One line for each save: a repeated failure is not swallowed because the one before it was
    // already logged.
    ASSERT_EQ(logLines.size(), 2);
    EXPECT_TRUE(
        logLines.first().startsWith(QStringLiteral("[HistoryStore] Failed to save history: ")));
}

// A large history gives its newest items first and the rest later, on any thread; together they
// are exactly what one pass reads, the next save still copies every item, and a fault in the
// rest fails the load as a fault in one pass does: the file kept aside, the items before the
// fault kept.
TEST_F(HistoryStoreTest, ALargeHistoryGivesItsNewestItemsFirstThenTheRest)
{
    // In force until the end of the test. It makes 200 short items enough for a load in two parts;
    // the checks below want more than 1 and fewer than 100 items in the first.
    const test::SmallLoadSteps inSteps;
    QList<ClipboardItem> items;
    for (int i = 0; i < 200; ++i) {
        ClipboardItem item = textItem(QStringLiteral("item %1 with some words").arg(i));
        item.id = QUuid::createUuid();
        // Long texts in the newest items and in the rest, so both fill the private copy.
        if (i == 1 || i == 150)
            item.content = QString(3 * ItemText::LongUnits, QLatin1Char('a' + i % 26));
        items.append(item);
    }
    const auto ids = [](const QList<ClipboardItem> &list) {
        QList<QUuid> out;
        for (const ClipboardItem &item : list)
            out.append(item.id);
        return out;
    };

    // The first three values vary who reads the rest and when; the others vary the bytes of the
    // file. In those, the reader thread is started and finishLoad is called without waiting for
    // it, as in BothAtOnce.
    enum class Rest { OtherThread, ThisThread, BothAtOnce, Damaged, OtherShape, Spaced, Indented };
    const struct
    {
        const char *name;
        Rest rest;
    } rows[] = {
        {"rest read on another thread", Rest::OtherThread},
        {"rest read by finishLoad", Rest::ThisThread},
        {"finishLoad waits for the thread reading it", Rest::BothAtOnce},
        {"an element in the rest is damaged", Rest::Damaged},
        {"elements not started as our writer does", Rest::OtherShape},
        {"spelled as Python's json.dumps does", Rest::Spaced},
        {"spelled with indented lines", Rest::Indented},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(base()).removeRecursively();
        m_store.reset();
        // Writes the file with one store and drops it, so the load below starts from the disk and
        // not from anything this store remembers.
        store().saveNow(items);
        m_store.reset();
        QByteArray bytes = readFile();
        // Damages the type of the last element only, with a word of the same length. The first
        // part still loads well, and the fault shows up only in the rest, leaving 199 of the 200
        // items.
        if (row.rest == Rest::Damaged)
            bytes.replace(bytes.lastIndexOf("\"type\":\"text\""), 13, "\"type\":\"txet\"");
        if (row.rest == Rest::OtherShape)
            bytes.replace("{\"id\":", "{ \"id\":");
        if (row.rest == Rest::Spaced)
            bytes = test::respelled(bytes, test::Spelling::Spaced);
        if (row.rest == Rest::Indented)
            bytes = test::respelled(bytes, test::Spelling::Indented);
        writeFile(bytes);

        QList<ClipboardItem> loaded = store().loadNewest();
        ASSERT_TRUE(store().isLoading()) << "the newest first, in any spelling";
        ASSERT_GT(loaded.size(), 1);
        ASSERT_LT(loaded.size(), 100);
        EXPECT_EQ(ids(loaded), ids(items.first(loaded.size())));
        EXPECT_FALSE(loaded.at(1).content.isHeld()) << "a long text of the newest left memory";

        std::thread reader;
        // The function is fetched on this thread and only run on the other, so the store itself is
        // not called from two threads.
        if (row.rest != Rest::ThisThread)
            reader = std::thread(store().restReader());
        if (row.rest == Rest::OtherThread)
            reader.join();
        // Adds the rest to the list it is given. If no reader has run, it does the reading itself;
        // if one is at work, it must wait for it, since the list has to be complete on return.
        const bool changed = store().finishLoad(loaded);
        if (reader.joinable())
            reader.join();
        EXPECT_TRUE(changed);
        EXPECT_FALSE(store().isLoading());
        if (row.rest == Rest::Damaged) {
            EXPECT_EQ(ids(loaded), ids(items.first(items.size() - 1)))
                << "the items before the damaged one";
            EXPECT_TRUE(store().lastLoadFailed());
            EXPECT_FALSE(QFile::exists(historyPath()));
            EXPECT_EQ(QDir(base()).entryList({QStringLiteral("history.json.corrupt-*")}).size(), 1);
            continue;
        }
        EXPECT_FALSE(store().lastLoadFailed());
        ASSERT_EQ(ids(loaded), ids(items));
        for (qsizetype i = 0; i < items.size(); ++i)
            ASSERT_EQ(loaded.at(i).content.whole().text(), items.at(i).content.whole().text()) << i;
        store().saveNow(loaded);
        EXPECT_EQ(store().lastReusedCount(), items.size()) << "every element kept as it was";
        // The equality also covers the spaced and indented rows: elements that did not change keep
        // the spelling they had, and are not turned into the writer's own.
        EXPECT_EQ(readFile(), bytes) << "an unchanged history is not written again";
    }
}

// Another program writing its own version into history.json (`cat new > history.json`, same
// file) while a large history loads: the items are all of one version, never the newest of the
// old and the rest of the new, and the next save copies nothing from bytes it did not read.
TEST_F(HistoryStoreTest, AHistoryRewrittenInPlaceDuringTheLoadIsNeverMixed)
{
    const test::SmallLoadSteps inSteps;
    // Elements of one size, so that the old split falls on an element of the new file too.
    QList<ClipboardItem> items;
    // Numbers are padded to three digits, as in "item 007", and ids have a fixed length, so every
    // element takes the same number of bytes.
    for (int i = 0; i < 300; ++i) {
        ClipboardItem item =
            textItem(QStringLiteral("item %1 with some words").arg(i, 3, 10, QLatin1Char('0')));
        item.id = QUuid::createUuid();
        items.append(item);
    }
    const auto encode = [](const QList<ClipboardItem> &list) {
        QList<CodableClipboardItem> codable;
        for (const ClipboardItem &item : list)
            codable.append(CodableClipboardItem::fromItem(item));
        return HistoryWriter::encode(codable);
    };
    const auto ids = [](const QList<ClipboardItem> &list) {
        QList<QUuid> out;
        for (const ClipboardItem &item : list)
            out.append(item.id);
        return out;
    };
    // Puts every old item one place further down. If the first part held 10 items and reading went
    // on at the same offset, it would meet old item 9 again: valid JSON, but with one item twice
    // and the new one missing.
    QList<ClipboardItem> onTop = items;
    ClipboardItem extra = textItem(QStringLiteral("item 999 with some words"));
    extra.id = QUuid::createUuid();
    onTop.prepend(extra);
    // Keeps the size of the file exactly, so only its times can show that it was rewritten.
    QList<ClipboardItem> reversed = items;
    std::reverse(reversed.begin(), reversed.end());

    enum class When { BeforeTheRest, AfterTheRest };
    const struct
    {
        const char *name;
        QList<ClipboardItem> other; // the other program's version
        When when;
        bool sameSize;
    } rows[] = {
        {"one more item on top, between the steps", onTop, When::BeforeTheRest, false},
        {"the same size in another order, between the steps", reversed, When::BeforeTheRest, true},
        {"rewritten after the rest was read", reversed, When::AfterTheRest, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(base()).removeRecursively();
        m_store.reset();
        writeFile(encode(items));
        const QByteArray other = encode(row.other);
        // Checks the row's own claim, as the same-size rows prove nothing if the sizes differ.
        // Those rows then wait for a new clock tick, without which the rewrite could carry the
        // same times as the first version.
        ASSERT_EQ(other.size() == readFile().size(), row.sameSize);
        if (row.sameSize)
            waitForTheFileClock();

        QList<ClipboardItem> loaded = store().loadNewest();
        ASSERT_TRUE(store().isLoading());
        ASSERT_LT(loaded.size(), 100);
        if (row.when == When::BeforeTheRest)
            writeFile(other); // in place: the file we hold open changes
        store().restReader()();
        if (row.when == When::AfterTheRest)
            writeFile(other);
        // May also replace the items already in the list: after a rewrite between the steps, the
        // newest ones loaded earlier belong to the old version and cannot stay.
        store().finishLoad(loaded);
        EXPECT_FALSE(store().lastLoadFailed());

        // A rewrite before the rest is read gives the other program's version as a whole. One that
        // comes after leaves the items as they were read, although the file now holds something
        // else.
        const QList<ClipboardItem> &expected = row.when == When::BeforeTheRest ? row.other : items;
        EXPECT_EQ(ids(loaded), ids(expected));
        for (qsizetype i = 0; i < std::min(loaded.size(), expected.size()); ++i)
            EXPECT_EQ(loaded.at(i).content.whole().text(), expected.at(i).content.whole().text())
                << i;
        // In the last row the file holds the reversed list while the items are in the first order.
        // Copying elements from their old places would write the wrong ones, so the result is
        // compared with a fresh encoding.
        store().saveNow(loaded);
        EXPECT_EQ(readFile(), encode(expected)) << "the next save holds what was loaded";
    }
}

} // namespace
} // namespace sw
