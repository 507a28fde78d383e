/*
 * Checks that history, pinboards, snippets, images and rich text can be written to one JSON file
 * and merged back, adding only what is new. Tests fill the stores that targets() bundles, export,
 * clear or alter them, import, and compare with what was noted before. Small archives pass through
 * exportData and importData in memory; large ones use files, with decodeFile, restoreImages and
 * merge called in turn under an ImportBudget. Imports and file exports answer with a variant that
 * holds either the success value or an error, whose wording is checked too. The summary sentence
 * and the export's file name are tested at the end.
 */
#include "transfer/StashwellArchive.h"
#include "core/CodableClipboardItem.h"
#include "core/PinboardManager.h"
#include "core/Uuid.h"
#include "platform/IdKey.h"
#include "support/CoreFixture.h"
#include "support/UnreadableText.h"
#include "transfer/ArchiveReader.h"
#include "transfer/FakeSnippetSource.h"
#include "transfer/ImportBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

namespace sw::test {
namespace {

using namespace Qt::StringLiterals;

using Counts = StashwellArchive::ImportCounts;

// Ten o'clock UTC on one fixed day plus the given seconds. The argument must stay within 0 to 59,
// because QTime is invalid beyond that.
QDateTime at(int second)
{
    return QDateTime(QDate(2025, 3, 7), QTime(10, 0, second), Qt::UTC);
}

ClipboardItem textItem(const QString &text, int second)
{
    ClipboardItem item;
    item.content = text;
    item.timestamp = at(second);
    return item;
}

class ArchiveTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        startManager();
        pinboards = std::make_unique<PinboardManager>(*defaults);
    }
    // The pinboard manager was built on *defaults, so it goes before the base class takes its own
    // objects down.
    void TearDown() override
    {
        pinboards.reset();
        CoreFixture::TearDown();
    }

    // Bundles the fixture's five stores. An import writes into the same objects that the test
    // inspects afterwards.
    TransferTargets targets() { return {*manager, *pinboards, &snippets, *images, *rtf}; }

    // A history with one item of each kind, an image, rich text, a pinboard and a snippet.
    void fillEverything()
    {
        ClipboardItem text = textItem(QStringLiteral("hello #ff0000"), 1);
        text.hasRTF = true;
        text.timestamp = text.timestamp.addMSecs(250); // fractions do not survive
        text.sourceApp = SourceApp{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text")};
        rtf->save("{\\rtf1 hello}", text.id);
        ClipboardItem link = textItem(QStringLiteral("https://example.com/a"), 2);
        link.type = ClipboardItem::ClipboardType::Url;
        link.linkMetadata = std::make_shared<const LinkMetadata>(
            QStringLiteral("Example"), QUrl(QStringLiteral("https://example.com/a")), false, false);
        ClipboardItem image = textItem(QStringLiteral("2×2"), 3);
        image.type = ClipboardItem::ClipboardType::Image;
        image.hasImage = true;
        image.imageHash = QStringLiteral("abc");
        ASSERT_TRUE(images->write(image.id, pngBytes));
        ClipboardItem file = textItem(QStringLiteral("a.txt"), 4);
        file.type = ClipboardItem::ClipboardType::File;
        file.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
        // Listed newest first, from second 4 down to second 1. Later tests rely on the places this
        // gives: 0 is the file, 1 the image, 2 the link, and the last is the text.
        manager->importItems({file, image, link, text});
        pinboards->appendPinboard(Pinboard{QUuid::createUuid(),
                                           QStringLiteral("Work"),
                                           PinboardColor::Green,
                                           {text.id, image.id}});
        snippets.list.append(ArchiveSnippet{QUuid::createUuid(), QStringLiteral("Sig"),
                                            QStringLiteral(";sig"), QStringLiteral("Regards"),
                                            false});
    }

    QList<CodableClipboardItem> stored() const
    {
        QList<CodableClipboardItem> out;
        for (const ClipboardItem &item : manager->history())
            out.append(CodableClipboardItem::fromItem(item));
        return out;
    }

    QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'x');
    FakeSnippetSource snippets;
    std::unique_ptr<PinboardManager> pinboards;
};

TEST_F(ArchiveTest, RoundTripIntoAnEmptyStoreGivesEqualData)
{
    fillEverything();
    const QByteArray archive = StashwellArchive::exportData(targets(), at(30));
    QList<CodableClipboardItem> before = stored();
    // The archive holds whole seconds, so the expected times are cut the same way: the text's
    // 10:00:01.250 becomes 10:00:01. Without this the comparison with stored() would fail.
    for (CodableClipboardItem &item : before)
        item.timestamp = QDateTime::fromSecsSinceEpoch(item.timestamp.toSecsSinceEpoch(), Qt::UTC);
    const QList<Pinboard> pinboardsBefore = pinboards->pinboards();
    const QList<ArchiveSnippet> snippetsBefore = snippets.list;
    const QByteArray rtfBefore = *rtf->read(manager->history().last().id);

    // A second, empty installation.
    manager->clearHistoryNow(true);
    // An import skips a pinboard or snippet that is already there, so these have to go too for the
    // counts to reach 4, 1, 1. Emptying the image and rich text stores proves that the bytes read
    // back below came from the archive.
    pinboards->removePinboard(pinboardsBefore.first().id);
    snippets.list.clear();
    images->removeAll();
    rtf->removeAll();

    const auto result = StashwellArchive::importData(archive, targets());
    ASSERT_TRUE(std::holds_alternative<Counts>(result));
    EXPECT_EQ(std::get<Counts>(result), (Counts{4, 1, 1}));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(pinboards->pinboards(), pinboardsBefore);
    EXPECT_EQ(snippets.list, snippetsBefore);
    const ClipboardItem &image = manager->history()[1];
    EXPECT_EQ(images->read(image.id), pngBytes);
    EXPECT_EQ(rtf->read(manager->history().last().id), rtfBefore);
    ASSERT_TRUE(manager->history()[2].linkMetadata);
    EXPECT_EQ(manager->history()[2].linkMetadata->title(), QStringLiteral("Example"));
}

// The comparison is on raw bytes, because both JSON libraries used here sort an object's keys when
// they parse it and would hide the order. An empty export still writes its seven keys, with empty
// values.
TEST_F(ArchiveTest, ExportHoldsTheSevenKeysInOrder)
{
    const QByteArray archive = StashwellArchive::exportData(targets(), at(5));
    EXPECT_EQ(archive, QByteArray("{\"version\":1,\"exportedAt\":\"2025-03-07T10:00:05Z\","
                                  "\"items\":[],\"images\":{},\"richText\":{},\"pinboards\":[],"
                                  "\"snippets\":[]}"));
    const auto result = StashwellArchive::importData(archive, targets());
    EXPECT_EQ(std::get<Counts>(result), (Counts{0, 0, 0}));
    EXPECT_EQ(StashwellArchive::summarizeImport({0, 0, 0}),
              QStringLiteral("Everything in this file was already in Stashwell."));
}

TEST_F(ArchiveTest, ImportIntoAStoreThatHasSomeOfItAddsOnlyWhatIsNew)
{
    fillEverything();
    const QByteArray archive = StashwellArchive::exportData(targets(), at(30));
    const QUuid imageId = manager->history()[1].id;
    const QDateTime imageTime = QFileInfo(images->filePath(imageId)).lastModified();

    // Same file again: nothing added, no blob rewritten.
    auto again = StashwellArchive::importData(archive, targets());
    EXPECT_EQ(std::get<Counts>(again), (Counts{0, 0, 0}));
    EXPECT_EQ(QFileInfo(images->filePath(imageId)).lastModified(), imageTime);
    EXPECT_EQ(manager->history().size(), 4);

    // What stays, what comes back, what is added:
    // - a missing image file of an item already there is written back;
    // - a user's own newer text stays first;
    // - an existing pinboard keeps its name and colour and gains nothing new.
    QFile::remove(images->filePath(imageId));
    // Second 50 is later than the archive's newest clip at second 4, so this text has to stay
    // first after the merge.
    manager->importItems({textItem(QStringLiteral("mine"), 50)});
    Pinboard renamed = pinboards->pinboards().first();
    renamed.name = QStringLiteral("Renamed");
    pinboards->update(renamed);
    auto merged = StashwellArchive::importData(archive, targets());
    // Putting the missing image file back does not count as an addition, since its clip was there
    // already.
    EXPECT_EQ(std::get<Counts>(merged), (Counts{0, 0, 0}));
    EXPECT_EQ(images->read(imageId), pngBytes);
    EXPECT_EQ(manager->history().first().content, QStringLiteral("mine"));
    EXPECT_EQ(pinboards->pinboards().first().name, QStringLiteral("Renamed"));
}

// The incoming clip has the text of an existing one but another id. It must not become a second
// clip, so the reference to its id in the pinboard has to be replaced by mine.id. That gives 0
// clips but 1 pinboard, which points at the clip already there.
TEST_F(ArchiveTest, AnItemWithNewIdAndKnownTextPinsTheExistingItem)
{
    const ClipboardItem mine = textItem(QStringLiteral("same text"), 1);
    manager->importItems({mine});
    const QUuid incoming = QUuid::createUuid();
    const QUuid board = QUuid::createUuid();
    // Written by hand so that the clip's id differs from the one in the history. Its id, %1,
    // appears in the items, the rich text and the pinboard; %2 is the pinboard's own.
    const QByteArray archive =
        QStringLiteral("{\"version\":1,\"exportedAt\":\"2025-03-07T10:00:00Z\",\"items\":[{\"id\":"
                       "\"%1\",\"content\":\"same text\",\"timestamp\":\"2025-03-07T09:00:00Z\","
                       "\"type\":\"text\",\"hasImage\":false,\"hasRTF\":true}],\"images\":{},"
                       "\"richText\":{\"%1\":\"e1xydGYxfQ==\"},\"pinboards\":[{\"id\":\"%2\","
                       "\"name\":\"P\",\"color\":\"cyan\",\"itemIds\":[\"%1\"]}],\"snippets\":[]}")
            .arg(uuidString(incoming), uuidString(board))
            .toUtf8();
    const auto result = StashwellArchive::importData(archive, targets());
    EXPECT_EQ(std::get<Counts>(result), (Counts{0, 1, 0}));
    EXPECT_EQ(manager->history().size(), 1);
    EXPECT_FALSE(rtf->exists(incoming)); // its rich text went again
    ASSERT_EQ(pinboards->pinboards().size(), 1);
    EXPECT_EQ(pinboards->pinboards().first().itemIds, QList<QUuid>{mine.id});
}

// A refused import must leave the history and the pinboards as they were. That also lets the cases
// share one filled store, since no case can spoil the next.
TEST_F(ArchiveTest, BadFilesChangeNothing)
{
    fillEverything();
    const QByteArray good = StashwellArchive::exportData(targets(), at(30));
    // Changes one thing in a good export and writes it out again. The nlohmann object sorts its
    // keys, which puts version last, so the version 2 case also shows that a newer format is named
    // when its key comes after the others.
    const auto with = [&good](const std::function<void(nlohmann::json &)> &edit) {
        nlohmann::json doc = nlohmann::json::parse(good.toStdString());
        edit(doc);
        return QByteArray::fromStdString(doc.dump());
    };
    const QString unreadable =
        QStringLiteral("This file isn’t a Stashwell export, or it is damaged.");
    const QString id = uuidString(manager->history().first().id);
    const QString imageId = uuidString(manager->history()[1].id);
    struct Case
    {
        const char *name;
        QByteArray data;
        QString message;
    };
    // Files that are cut short, repeat a key or go on after the end are made from the bytes of the
    // export, because a parsed object cannot express them. Chopping one byte removes the closing
    // brace, so that a second version key can follow. In the ../ case the value is valid base64
    // and the rest of the key is the image clip's real id, so the prefix alone is wrong. The
    // 100,000 nested brackets must end in an error, not in an exhausted stack.
    const QList<Case> cases{
        {"plain text", "just some words", unreadable},
        {"version 2", with([](auto &d) { d["version"] = 2; }),
         QStringLiteral("This export was made by a newer version of Stashwell (format 2). "
                        "Update Stashwell to import it.")},
        {"missing snippets", with([](auto &d) { d.erase("snippets"); }), unreadable},
        {"wrong type", with([](auto &d) { d["images"] = nlohmann::json::array(); }), unreadable},
        {"fractional date", with([](auto &d) { d["exportedAt"] = "2025-03-07T10:00:00.5Z"; }),
         unreadable},
        {"item id not a UUID", with([](auto &d) { d["items"][0]["id"] = "../../x"; }), unreadable},
        {"blob key with ../", with([](auto &d) {
             d["images"]["../" + d["items"][1]["id"].template get<std::string>()] = "AAAA";
         }),
         unreadable},
        {"bad base64", with([&](auto &d) { d["images"][imageId.toStdString()] = "@@@"; }),
         unreadable},
        {"version as text", with([](auto &d) { d["version"] = "1"; }), unreadable},
        {"too deep", QByteArray(100000, '[') + QByteArray(100000, ']'), unreadable},
        {"items of arrays", with([](auto &d) { d["items"] = nlohmann::json::parse("[[],[]]"); }),
         unreadable},
        {"something after the object", good + "{}", unreadable},
        {"cut short", good.chopped(2), unreadable},
        {"key repeated", good.chopped(1) + R"(,"version":1})", unreadable},
        {"fractional version", with([](auto &d) { d["version"] = 1.0; }), unreadable},
    };
    Q_UNUSED(id);
    const auto historyBefore = stored();
    const auto pinboardsBefore = pinboards->pinboards();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = StashwellArchive::importData(c.data, targets());
        ASSERT_TRUE(std::holds_alternative<DataArchiveError>(result));
        EXPECT_EQ(std::get<DataArchiveError>(result).localizedDescription(), c.message);
        EXPECT_EQ(stored(), historyBefore);
        EXPECT_EQ(pinboards->pinboards(), pinboardsBefore);
    }
}

TEST_F(ArchiveTest, AnArchiveFarLargerThanImportMemoryImportsAgain)
{
    // Sixteen 1 MiB images make a 22 MiB file; the import may hold 2 MiB for one image and
    // 3 MiB in all, so only a streaming read brings it back (the full-size limits scale alike).
    QList<ClipboardItem> items;
    IdHash<QByteArray> pictures;
    for (int i = 0; i < 16; ++i) {
        ClipboardItem image = textItem(QStringLiteral("image %1").arg(i), i);
        image.type = ClipboardItem::ClipboardType::Image;
        image.hasImage = true;
        // The filler letter differs from image to image, so a picture restored under the wrong id
        // is noticed.
        pictures.insert(image.id, pngBytes + QByteArray(1 << 20, char('a' + i)));
        ASSERT_TRUE(images->write(image.id, pictures[image.id]));
        items.append(image);
    }
    manager->importItems(items);
    const QString path = dir.filePath(QStringLiteral("large.json"));
    {
        // The inner block closes the file, so its bytes are on disk before the size is checked and
        // decodeFile opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(StashwellArchive::exportData(targets(), at(30)));
    }
    // Base64 writes 4 characters for 3 bytes, so 16 MiB of pictures take a little over 21 MiB.
    EXPECT_GT(QFileInfo(path).size(), 20 << 20);
    const auto before = stored();
    manager->clearHistoryNow(true);
    images->removeAll();

    // The first limit is for a single clip or image, the second for the total. One picture has
    // 1,048,624 bytes and fits both, but three of them already pass 3 MiB, which is 3,145,728.
    ImportBudget budget({qint64(2) << 20, qint64(3) << 20});
    auto decoded = StashwellArchive::decodeFile(path, budget);
    ASSERT_TRUE(std::holds_alternative<StashwellArchive::Decoded>(decoded));
    const auto &archive = std::get<StashwellArchive::Decoded>(decoded);
    EXPECT_TRUE(archive.images.isEmpty()) << "images stay in the file until they are written";
    // The images come from a second pass over the same file, so it has to stay in place until
    // then. They are written before merge adds the clips they belong to.
    ASSERT_TRUE(StashwellArchive::restoreImages(path, archive, *images, budget));
    EXPECT_EQ(StashwellArchive::merge(archive, targets()).clips, 16);
    EXPECT_EQ(stored(), before);
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        EXPECT_EQ(images->read(it.key()), it.value());
}

TEST_F(ArchiveTest, AnExportOfLongTextsImportsIntoAFreshHomeAndTooLargeOnesAreNamed)
{
    // Twenty texts of 100,000 characters (a scaled 3,000 of 100 KB): counted whole as UTF-16
    // they are over the import's total of 3 MiB, but the import holds only their heads, as the
    // history does, and the export counts them the same way.
    const ImportBudget::Limits limits{qint64(1) << 20, qint64(3) << 20};
    QList<ClipboardItem> items;
    IdHash<QString> texts;
    for (int i = 0; i < 20; ++i) {
        // Text 0 has 100,003 characters: one digit, the filler and two more. In UTF-16 that is
        // 200,006 bytes, about 4 MB for the twenty against a total of 3,145,728. The é takes two
        // bytes in UTF-8 and the backslash needs an escape in JSON, so a text that loses its end
        // or is wrongly unescaped will differ.
        const QString text = QString::number(i) + QString(100000, QChar(u'a' + i)) + u"é\\"_s;
        items.append(textItem(text, i));
        texts.insert(items.last().id, text);
    }
    manager->importItems(items);
    const QString path = dir.filePath(QStringLiteral("texts.json"));
    const auto exported = StashwellArchive::exportFile(path, StashwellArchive::snapshot(targets()),
                                                       *images, *rtf, at(30), limits);
    ASSERT_TRUE(std::holds_alternative<std::monostate>(exported));
    EXPECT_GT(QFileInfo(path).size(), 2000000);

    manager->clearHistoryNow(true);
    ImportBudget budget(limits);
    auto decoded = StashwellArchive::decodeFile(path, budget, base());
    ASSERT_TRUE(std::holds_alternative<StashwellArchive::Decoded>(decoded))
        << std::get<DataArchiveError>(decoded).localizedDescription().toStdString();
    auto &archive = std::get<StashwellArchive::Decoded>(decoded);
    EXPECT_EQ(StashwellArchive::merge(archive, targets()).clips, 20);
    ASSERT_EQ(manager->history().size(), 20);
    for (const ClipboardItem &item : manager->history()) {
        EXPECT_FALSE(item.content.isHeld()) << "waits on disk until the history takes it";
        EXPECT_EQ(item.content.whole().text(), texts.value(item.id));
    }

    // Past the limits, the export writes nothing and the import names what is too large.
    struct Case
    {
        ImportBudget::Limits limits;
        QString exportText;
        QString importText;
    };
    // One limit is low and the other stays at 64 MiB, so it is clear which of them refuses. 512 <<
    // 10 bytes is 0.5 MiB in total, which the twenty clips pass together; 64 << 10 bytes is 0.0625
    // MiB for one clip, which a single text of 100,000 characters passes.
    const Case cases[] = {
        {{qint64(64) << 20, qint64(512) << 10},
         u"Its clips would take over 0.5 MiB of memory to import again, more than one import may "
         u"take, so no file was written."_s,
         u"This file holds more than Stashwell can import at once: its clips would take over "
         u"0.5 MiB of memory."_s},
        {{qint64(64) << 10, qint64(64) << 20},
         u"It would hold a clip or image over 0.0625 MiB, which no import could take back, so "
         u"no file was written."_s,
         u"This file holds a clip or image over 0.0625 MiB, more than Stashwell can import."_s},
    };
    const QString refused = dir.filePath(QStringLiteral("refused.json"));
    for (const Case &c : cases) {
        const auto result = StashwellArchive::exportFile(
            refused, StashwellArchive::snapshot(targets()), *images, *rtf, at(30), c.limits);
        ASSERT_TRUE(std::holds_alternative<DataArchiveError>(result));
        EXPECT_EQ(std::get<DataArchiveError>(result).exportDescription(), c.exportText);
        EXPECT_FALSE(QFileInfo::exists(refused));

        // The file read here was written under the wider limits, so the import meets contents that
        // an export under the case's own limits refuses to write.
        ImportBudget small(c.limits);
        const auto read = StashwellArchive::decodeFile(path, small, base());
        ASSERT_TRUE(std::holds_alternative<DataArchiveError>(read));
        EXPECT_EQ(std::get<DataArchiveError>(read).localizedDescription(), c.importText);
    }
    // The false selects the message about the total. A limit this large is worded in GiB, where
    // the small ones above are in MiB.
    EXPECT_EQ(
        DataArchiveError::tooLarge(false, ArchiveReader::Limits.totalBytes).localizedDescription(),
        u"This file holds more than Stashwell can import at once: its clips would take "
        u"over 1.25 GiB of memory."_s);
}

// An archive never holds a text shorter than it is: a history with a text that cannot be read
// whole exports nothing, and the answer says why.
TEST_F(ArchiveTest, AHistoryWithATextThatCannotBeReadWholeExportsNothing)
{
    ClipboardItem broken = textItem(QString(), 1);
    broken.content = test::unreadableText(dir.filePath(QStringLiteral("elsewhere")));
    manager->importItems({textItem(QStringLiteral("whole"), 0), broken});
    // The unreadable clip has to be in the history as well, so that the refusal below comes from
    // the export and not from a clip lost earlier.
    ASSERT_EQ(manager->history().size(), 2);
    const QString path = dir.filePath(QStringLiteral("export.json"));
    const auto exported = StashwellArchive::exportFile(path, StashwellArchive::snapshot(targets()),
                                                       *images, *rtf, at(30));
    ASSERT_TRUE(std::holds_alternative<QString>(exported));
    EXPECT_EQ(std::get<QString>(exported),
              u"A text in the history could not be read whole from the disk, so nothing was "
              u"exported."_s);
    EXPECT_FALSE(QFileInfo::exists(path));
    // exportData returns bare bytes and cannot give a reason, so an empty array is its sign of
    // failure. An empty history is different: it still gives the seven keys.
    EXPECT_TRUE(StashwellArchive::exportData(targets(), at(30)).isEmpty());
}

// Version numbers below 1 are read like 1, while 2 is refused in BadFilesChangeNothing. The sample
// also has a time with an offset instead of Z and an unknown key, and neither may lead to a
// refusal.
TEST_F(ArchiveTest, OlderVersionsReadAsTheFirst)
{
    for (int version : {1, 0, -3}) {
        const QByteArray archive =
            QStringLiteral("{\"version\":%1,\"exportedAt\":\"2025-03-07T10:00:00+01:00\","
                           "\"items\":[],\"images\":{},\"richText\":{},\"pinboards\":[],"
                           "\"snippets\":[],\"extra\":[1,2]}")
                .arg(version)
                .toUtf8();
        EXPECT_TRUE(
            std::holds_alternative<Counts>(StashwellArchive::importData(archive, targets())))
            << version;
    }
}

// The clip claims an image, but none was written to the image store. The export must still go
// through, with hasImage left true and no entry under images.
TEST_F(ArchiveTest, AnImageWhoseFileWentIsExportedWithoutBytes)
{
    ClipboardItem image = textItem(QStringLiteral("Image"), 1);
    image.type = ClipboardItem::ClipboardType::Image;
    image.hasImage = true;
    manager->importItems({image});
    const QByteArray archive = StashwellArchive::exportData(targets(), at(3));
    const QJsonObject doc = QJsonDocument::fromJson(archive).object();
    EXPECT_TRUE(doc.value(QStringLiteral("images")).toObject().isEmpty());
    EXPECT_TRUE(doc.value(QStringLiteral("items"))
                    .toArray()
                    .first()
                    .toObject()
                    .value(QStringLiteral("hasImage"))
                    .toBool());
}

// The singular belongs to 1 alone, so 0 takes the plural, as in 0 pinboards. Three zeros get a
// sentence of their own.
TEST(ArchiveSummary, WordsTheCounts)
{
    const struct
    {
        Counts counts;
        const char *text;
    } rows[] = {
        {{0, 0, 0}, "Everything in this file was already in Stashwell."},
        {{1, 1, 1},
         "Added 1 clip, 1 pinboard and 1 snippet. Anything you already had was left as "
         "it was."},
        {{2, 0, 1},
         "Added 2 clips, 0 pinboards and 1 snippet. Anything you already had was left "
         "as it was."},
        {{0, 3, 0},
         "Added 0 clips, 3 pinboards and 0 snippets. Anything you already had was left "
         "as it was."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(StashwellArchive::summarizeImport(row.counts), QString::fromUtf8(row.text));
}

// Five past midnight UTC on 8 March is 19:05 on 7 March at five hours behind. The name has to say
// the 8th, so the time must be converted to UTC before its date is taken.
TEST(ArchiveSummary, ExportNameIsDatedInUtc)
{
    const QDateTime justAfterMidnight(QDate(2025, 3, 8), QTime(0, 5), Qt::UTC);
    EXPECT_EQ(StashwellArchive::exportFileName(justAfterMidnight.toOffsetFromUtc(-3600 * 5)),
              QStringLiteral("Stashwell Export 2025-03-08.json"));
}

} // namespace
} // namespace sw::test
