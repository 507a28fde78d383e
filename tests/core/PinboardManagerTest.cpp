/*
 * Checks how the pinboard manager edits its list, saves it as JSON bytes in the user defaults,
 * signals changes and loads the list again. Most tests store a known list with openWith(), which
 * builds a new manager on the same defaults file, then call one operation and compare the list in
 * memory with what is stored. Loading happens when a manager is built, so a value put under the
 * key by hand takes effect after reopen(). The same property lets markStored() leave a marker that
 * the next save overwrites. Free functions for encoding, id replacement and item lookup are tested
 * here too.
 */
#include "core/PinboardManager.h"
#include "core/ReplaceClipID.h"
#include "platform/IdKey.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sw {
namespace {

// A fixed identifier written in lower case, so stored text shows the upper-casing.
QUuid uid(int n)
{
    // The number becomes eight padded hex digits: uid(0xA) is
    // 0000000a-abcd-4ef0-8abc-0000000000ff.
    return QUuid::fromString(
        QStringLiteral("%1-abcd-4ef0-8abc-0000000000ff").arg(n, 8, 16, QLatin1Char('0')));
}

// The number goes through uid(), so boards and items draw on the same ids; the tests use 0xA and
// up for boards to keep them apart.
Pinboard board(int id, const QString &name, PinboardColor color, QList<QUuid> items)
{
    Pinboard p;
    p.id = uid(id);
    p.name = name;
    p.color = color;
    p.itemIds = std::move(items);
    return p;
}

// Lookups here go by id; the content just gives each item a distinct text.
ClipboardItem item(int id)
{
    ClipboardItem i;
    i.id = uid(id);
    i.content = QString::number(id);
    return i;
}

class PinboardManagerTest : public ::testing::Test
{
protected:
    // Every test gets its own fixture and directory, so it starts with a manager that found
    // nothing stored.
    PinboardManagerTest() { reopen(); }

    PinboardManager &reopen()
    {
        // The manager works on the defaults replaced below, so it has to go first. References to
        // the old manager or its list are invalid after this call.
        manager.reset();
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        manager = std::make_unique<PinboardManager>(*defaults);
        return *manager;
    }

    // Stores a list the way an earlier run would have and loads it.
    PinboardManager &openWith(const QList<Pinboard> &pinboards)
    {
        // This overwrites the key, so a marker has to be set after openWith(), not before.
        defaults->setValue(PinboardManager::storageKey(), encodePinboards(pinboards));
        return reopen();
    }

    // The manager never re-reads its key, so a marker left there shows whether it saved.
    void markStored()
    {
        // The marker is text while a save writes bytes, so the two cannot be confused. Reopening
        // with the marker in place would load it as unreadable data.
        defaults->setValue(PinboardManager::storageKey(), QStringLiteral("marker"));
    }
    bool savedSinceMark() const
    {
        return defaults->value(PinboardManager::storageKey()) != QVariant(QStringLiteral("marker"));
    }
    QByteArray stored() const
    {
        // The fallback differs from "[]", so a missing value is not mistaken for a saved empty
        // list.
        return defaults->dataForKey(PinboardManager::storageKey()).value_or("<none>");
    }

    // Many tests rely on this layout: item 2 is on both "Work" and "Home", items 1 and 3 are on
    // one board each, and "Empty" has none. Each call builds a new list, so it also serves as the
    // unchanged copy to compare with.
    QList<Pinboard> sample() const
    {
        return {board(0xA, QStringLiteral("Work"), PinboardColor::Red, {uid(1), uid(2)}),
                board(0xB, QStringLiteral("Home"), PinboardColor::Blue, {uid(2), uid(3)}),
                board(0xC, QStringLiteral("Empty"), PinboardColor::Green, {})};
    }

    // Members are destroyed in reverse order: the manager, then the defaults it uses, then the
    // directory with their file.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PinboardManager> manager;
};

TEST_F(PinboardManagerTest, StoresCompactJsonInKeyOrderAsBytes)
{
    openWith({});
    manager->appendPinboard(
        board(0xA, QStringLiteral("Say \"hi\" · ü"), PinboardColor::Cyan, {uid(1), uid(2)}));
    // A null string must be stored as "", since a null name is unreadable on loading.
    manager->appendPinboard(board(0xB, QString(), PinboardColor::Purple, {}));
    // The keys run id, name, color, itemIds. QJsonObject would sort them by name and put color
    // first, so the order has to come from the encoder.
    EXPECT_EQ(stored(),
              QByteArray("[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"Say "
                         "\\\"hi\\\" \xC2\xB7 \xC3\xBC\","
                         "\"color\":\"cyan\",\"itemIds\":[\"00000001-ABCD-4EF0-8ABC-0000000000FF\","
                         "\"00000002-ABCD-4EF0-8ABC-0000000000FF\"]},"
                         "{\"id\":\"0000000B-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"\",\"color\":"
                         "\"purple\",\"itemIds\":[]}]"));

    // On disk the bytes are kept as base64, like every data value of the defaults.
    QFile file(defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value(PinboardManager::storageKey())
                  .toObject()
                  .value(QStringLiteral("base64"))
                  .toString(),
              QString::fromLatin1(stored().toBase64()));

    manager->deletePinboard(uid(0xA));
    manager->deletePinboard(uid(0xB));
    // Deleting the last board stores an empty list and does not remove the key.
    EXPECT_EQ(stored(), QByteArray("[]"));
}

TEST_F(PinboardManagerTest, SavedPinboardsLoadBackAndUuidsReadInEitherCase)
{
    openWith(sample());
    EXPECT_EQ(manager->pinboards(), sample());
    EXPECT_FALSE(defaults->contains(PinboardManager::corruptKey()));

    // Lower-case ids must equal the upper-case ones that are written, and an unknown key such as
    // "extra" is ignored rather than making the data unreadable.
    const QByteArray lower =
        "[{\"id\":\"0000000a-abcd-4ef0-8abc-0000000000ff\",\"name\":\"x\",\"color\":\"pink\","
        "\"itemIds\":[\"00000001-abcd-4ef0-8abc-0000000000ff\"],\"extra\":1}]";
    defaults->setValue(PinboardManager::storageKey(), lower);
    reopen();
    EXPECT_EQ(manager->pinboards(),
              (QList<Pinboard>{board(0xA, QStringLiteral("x"), PinboardColor::Pink, {uid(1)})}));
}

TEST_F(PinboardManagerTest, ColourNamesAreTheEightLowerCaseNames)
{
    // The order matters as well: each name is compared with the colour at the same index. The size
    // check comes first so that the index stays in range.
    const QStringList names{QStringLiteral("red"),    QStringLiteral("yellow"),
                            QStringLiteral("green"),  QStringLiteral("blue"),
                            QStringLiteral("purple"), QStringLiteral("orange"),
                            QStringLiteral("pink"),   QStringLiteral("cyan")};
    ASSERT_EQ(allPinboardColors.size(), size_t(names.size()));
    for (size_t i = 0; i < allPinboardColors.size(); ++i) {
        EXPECT_EQ(pinboardColorName(allPinboardColors[i]), names[i]);
        EXPECT_EQ(pinboardColorFromName(names[i]), allPinboardColors[i]);
    }
    // Names match exactly. Case, an empty text, an unknown colour and a leading space all fail.
    for (const char *bad : {"Red", "RED", "", "grey", " red"})
        EXPECT_FALSE(pinboardColorFromName(QString::fromLatin1(bad))) << bad;
}

// Any one malformed pinboard loses the whole list, but the stored value is kept aside before the
// first write, so nothing is destroyed silently.
TEST_F(PinboardManagerTest, UnreadableDataLoadsAsNoPinboardsAndIsKeptAside)
{
    // Valid by itself, so rows that pair it with a bad entry show that one bad entry discards its
    // good neighbour.
    const QByteArray good = "{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"ok\","
                            "\"color\":\"red\",\"itemIds\":[]}";
    // Covers broken and empty JSON, an object in place of the list, colours that are unknown or in
    // the wrong case, each of the four keys missing in turn, an id in braces, a null name, a bad
    // item id and a null entry. The last row holds valid JSON but as text, and the stored type
    // counts too.
    const QList<QVariant> rows{
        QByteArray("not json"),
        QByteArray(""),
        QByteArray("{\"id\":\"x\"}"),
        QByteArray("[" + good +
                   ",{\"id\":\"0000000B-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"x\",\"color\":"
                   "\"magenta\",\"itemIds\":[]}]"),
        QByteArray("[" + good +
                   ",{\"id\":\"0000000B-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"x\",\"color\":"
                   "\"Red\",\"itemIds\":[]}]"),
        QByteArray("[{\"name\":\"x\",\"color\":\"red\",\"itemIds\":[]}]"),
        QByteArray(
            "[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"color\":\"red\",\"itemIds\":[]}]"),
        QByteArray(
            "[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"x\",\"itemIds\":[]}]"),
        QByteArray(
            "[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"x\",\"color\":\"red\"}]"),
        QByteArray("[{\"id\":\"{0000000A-ABCD-4EF0-8ABC-0000000000FF}\",\"name\":\"x\",\"color\":"
                   "\"red\",\"itemIds\":[]}]"),
        QByteArray("[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":null,\"color\":"
                   "\"red\",\"itemIds\":[]}]"),
        QByteArray("[{\"id\":\"0000000A-ABCD-4EF0-8ABC-0000000000FF\",\"name\":\"x\",\"color\":"
                   "\"red\",\"itemIds\":[\"nope\"]}]"),
        QByteArray("[" + good + ",null]"),
        QVariant(QStringLiteral("[]")), // text, not bytes
    };
    for (const QVariant &raw : rows) {
        SCOPED_TRACE(raw.typeId() == QMetaType::QByteArray ? raw.toByteArray().constData()
                                                           : "text value");
        // Clears what the previous row kept aside, so a leftover cannot satisfy the checks below.
        defaults->removeObject(PinboardManager::corruptKey());
        defaults->setValue(PinboardManager::storageKey(), raw);
        reopen();
        EXPECT_TRUE(manager->pinboards().isEmpty());
        EXPECT_FALSE(defaults->contains(PinboardManager::corruptKey()))
            << "loading alone writes nothing";

        // The first save has to copy the unreadable value before writing over it.
        manager->appendPinboard(board(0xD, QStringLiteral("new"), PinboardColor::Blue, {}));
        EXPECT_EQ(defaults->value(PinboardManager::corruptKey()), raw);
        // A second save must leave the kept value alone; copying again would replace it with the
        // list just written.
        manager->clearAllItems();
        EXPECT_EQ(defaults->value(PinboardManager::corruptKey()), raw);
        // Just the new board is stored. The readable board from the damaged list is not brought
        // back.
        EXPECT_EQ(decodePinboards(stored())->size(), 1);
    }
}

TEST_F(PinboardManagerTest, MissingDataLoadsAsNoPinboardsWithNothingKeptAside)
{
    // Nothing was ever stored here. That counts as an empty list, not as unreadable data, so the
    // save below has nothing to keep aside.
    ASSERT_TRUE(manager->pinboards().isEmpty());
    manager->clearAllItems();
    EXPECT_EQ(stored(), QByteArray("[]"));
    EXPECT_FALSE(defaults->contains(PinboardManager::corruptKey()));
}

TEST_F(PinboardManagerTest, EachOperationSavesAndAnnouncesAsDocumented)
{
    // Saving and announcing are separate columns because some calls save without changing anything
    // and then send no signal.
    struct Row
    {
        const char *name;
        std::function<void(PinboardManager &)> op;
        bool saves;
        bool announces;
    };
    const QUuid unknown = uid(0xF);
    // Same id as "Work" with another name, so update() finds the board and sees a difference.
    Pinboard renamed = sample()[0];
    renamed.name = QStringLiteral("Renamed");
    // Update unchanged, delete unknown, remove unpinned item and merge nothing save silently. No
    // row announces without saving. Note the pair for an unknown board: deletePinboard() still
    // saves, removePinboard() does nothing.
    const std::vector<Row> rows{
        {"update found", [&](auto &m) { m.update(renamed); }, true, true},
        {"update unchanged", [&](auto &m) { m.update(sample()[0]); }, true, false},
        {"update unknown", [&](auto &m) { m.update(board(0xF, {}, PinboardColor::Red, {})); },
         false, false},
        {"delete found", [&](auto &m) { m.deletePinboard(uid(0xA)); }, true, true},
        {"delete unknown", [&](auto &m) { m.deletePinboard(unknown); }, true, false},
        {"upsert", [&](auto &m) { m.upsertPinboard(board(0xF, {}, PinboardColor::Red, {}), 0); },
         true, true},
        {"remove found", [&](auto &m) { m.removePinboard(uid(0xB)); }, true, true},
        {"remove unknown", [&](auto &m) { m.removePinboard(unknown); }, false, false},
        {"replace held id", [&](auto &m) { m.replaceItemId(uid(2), uid(9)); }, true, true},
        {"replace unheld id", [&](auto &m) { m.replaceItemId(uid(8), uid(9)); }, false, false},
        {"add new item", [&](auto &m) { m.addItem(uid(9), uid(0xC)); }, true, true},
        {"add pinned item", [&](auto &m) { m.addItem(uid(1), uid(0xA)); }, false, false},
        {"add to unknown", [&](auto &m) { m.addItem(uid(9), unknown); }, false, false},
        {"remove pinned item", [&](auto &m) { m.removeItem(uid(1), uid(0xA)); }, true, true},
        {"remove unpinned item", [&](auto &m) { m.removeItem(uid(3), uid(0xA)); }, true, false},
        {"remove from unknown", [&](auto &m) { m.removeItem(uid(1), unknown); }, false, false},
        {"merge nothing", [&](auto &m) { EXPECT_EQ(m.mergeImported({}, {}), 0); }, true, false},
        {"remove ids none", [&](auto &m) { m.removeItemIds({}); }, false, false},
        {"remove ids held",
         [&](auto &m) {
             // Item 8 is on no board; one held id among those given is enough to count as a
             // change.
             m.removeItemIds({uid(8), uid(3)});
         },
         true, true},
        {"remove ids unheld", [&](auto &m) { m.removeItemIds({uid(8)}); }, false, false},
        {"prune all live",
         [&](auto &m) {
             // These are all the ids the sample holds, so nothing is pruned and nothing is
             // written.
             m.pruneItemIds({uid(1), uid(2), uid(3)});
         },
         false, false},
        {"prune some",
         [&](auto &m) {
             // Item 3 is not in the live set, so it leaves "Home".
             m.pruneItemIds({uid(1), uid(2)});
         },
         true, true},
        {"total count", [&](auto &m) { m.totalItemCount(); }, false, false},
        {"clear all", [&](auto &m) { m.clearAllItems(); }, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the full sample, so rows do not depend on each other's effects or
        // order.
        PinboardManager &m = openWith(sample());
        markStored();
        // Created after opening, because openWith() replaces the manager and a spy watches one
        // object.
        QSignalSpy changed(&m, &PinboardManager::pinboardsChanged);
        row.op(m);
        EXPECT_EQ(savedSinceMark(), row.saves);
        // One signal per call, however many boards changed: clearing empties both "Work" and
        // "Home" but is announced once.
        EXPECT_EQ(changed.count(), row.announces ? 1 : 0);
        // A save must hold the complete current list. Where nothing is saved, the list in memory
        // must equal the sample, or the two would drift apart.
        if (row.saves)
            EXPECT_EQ(decodePinboards(stored()), m.pinboards()) << "what is stored is the list";
        else
            EXPECT_TRUE(row.announces || m.pinboards() == sample());
    }
}

TEST_F(PinboardManagerTest, DeletePinboardReportsAfterSavingEvenWhenUnknown)
{
    openWith(sample());
    QList<QList<QUuid>> reports;
    // Compares the store with the list while the callback runs, so reporting before the save would
    // fail here.
    manager->onPinboardsDeleted = [&](const QList<QUuid> &ids) {
        reports.append(ids);
        EXPECT_EQ(decodePinboards(stored()), manager->pinboards()) << "saved before the report";
    };
    manager->deletePinboard(uid(0xB));
    // No such board, yet the id is still reported, in a call of its own.
    manager->deletePinboard(uid(0xF));
    manager->removePinboard(uid(0xA));
    EXPECT_EQ(reports, (QList<QList<QUuid>>{{uid(0xB)}, {uid(0xF)}}))
        << "removePinboard is not reported";
    // Both ways of removing took their board; just "Empty" is left.
    EXPECT_EQ(manager->pinboards(), QList<Pinboard>{sample()[2]});
}

TEST_F(PinboardManagerTest, UpsertClampsTheIndexAfterRemovingTheOldCopy)
{
    const Pinboard fresh = board(0xF, QStringLiteral("New"), PinboardColor::Orange, {});
    // Reads the manager at each call, so it stays usable after openWith() has replaced it.
    auto ids = [&] {
        QList<QUuid> out;
        for (const Pinboard &p : manager->pinboards())
            out.append(p.id);
        return out;
    };
    openWith(sample());
    // A negative index becomes 0, the front.
    manager->upsertPinboard(fresh, -3);
    EXPECT_EQ(ids(), (QList<QUuid>{uid(0xF), uid(0xA), uid(0xB), uid(0xC)}));

    openWith(sample());
    // An index past the end becomes 3, the length of the list, so the board is appended.
    manager->upsertPinboard(fresh, 99);
    EXPECT_EQ(ids(), (QList<QUuid>{uid(0xA), uid(0xB), uid(0xC), uid(0xF)}));

    openWith(sample());
    Pinboard moved = sample()[0];
    moved.name = QStringLiteral("Moved");
    // The index counts in the list without the old copy. Taking out A leaves B, C, where 2 is the
    // end, so the result is B, C, A.
    manager->upsertPinboard(moved, 2);
    EXPECT_EQ(ids(), (QList<QUuid>{uid(0xB), uid(0xC), uid(0xA)}));
    EXPECT_EQ(manager->pinboards()[2].name, QStringLiteral("Moved"));

    // Repeats of one id, as a direct append can leave, all go.
    openWith(sample() + QList<Pinboard>{sample()[0]});
    // A, B, C, A loses both copies of A before the insertion at 0, which gives A, B, C.
    manager->upsertPinboard(moved, 0);
    EXPECT_EQ(ids(), (QList<QUuid>{uid(0xA), uid(0xB), uid(0xC)}));
}

TEST_F(PinboardManagerTest, ReplaceClipIdReplacesThenKeepsFirstOccurrences)
{
    // o is the old id and n the new one; x and y are bystanders.
    const QUuid o = uid(1), n = uid(2), x = uid(3), y = uid(4);
    struct Row
    {
        QList<QUuid> in;
        QList<QUuid> out;
    };
    // Replacement comes first, then repeats go: {o, x, n} turns into {n, x, n} and ends as {n, x}.
    // In {n, x, o} the new id already stands first and keeps its place. Repeats go even where the
    // old id does not occur, as {x, y, x} shows.
    const std::vector<Row> rows{
        {{}, {}},
        {{x, y}, {x, y}},
        {{x, y, x}, {x, y}},
        {{o}, {n}},
        {{x, o, y}, {x, n, y}},
        {{o, x, n}, {n, x}},
        {{n, x, o}, {n, x}},
        {{o, o, x, o}, {n, x}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(replaceClipID(row.in, o, n), row.out);
    // With equal ids the replacement changes nothing, but repeats are still dropped.
    EXPECT_EQ(replaceClipID({o, x, o}, o, o), (QList<QUuid>{o, x}));
}

TEST_F(PinboardManagerTest, ReplaceItemIdLeavesPinboardsWithoutTheOldIdAlone)
{
    openWith({board(0xA, QStringLiteral("a"), PinboardColor::Red, {uid(1), uid(3), uid(2)}),
              board(0xB, QStringLiteral("b"), PinboardColor::Red, {uid(3), uid(3)})});
    // The first board goes from 1, 3, 2 to 2, 3, 2 and then to 2, 3. The second does not hold item
    // 1, so it is skipped and its repeats are not touched, although replaceClipID() itself would
    // drop them.
    manager->replaceItemId(uid(1), uid(2));
    EXPECT_EQ(manager->pinboards()[0].itemIds, (QList<QUuid>{uid(2), uid(3)}));
    EXPECT_EQ(manager->pinboards()[1].itemIds, (QList<QUuid>{uid(3), uid(3)})) << "repeats stay";
}

TEST_F(PinboardManagerTest, AddItemAppendsAtTheEnd)
{
    openWith(sample());
    // Item 7 is on no board yet; an item already on the target would be left where it is.
    manager->addItem(uid(7), uid(0xA));
    EXPECT_EQ(manager->pinboards()[0].itemIds, (QList<QUuid>{uid(1), uid(2), uid(7)}));
}

TEST_F(PinboardManagerTest, RemoveItemAndRemoveItemIdsTakeEveryRepeat)
{
    openWith({board(0xA, QStringLiteral("a"), PinboardColor::Red, {uid(1), uid(2), uid(1)}),
              board(0xB, QStringLiteral("b"), PinboardColor::Red, {uid(1), uid(3), uid(2)})});
    // Affects the named board alone; item 1 stays on the second one.
    manager->removeItem(uid(1), uid(0xA));
    EXPECT_EQ(manager->pinboards()[0].itemIds, QList<QUuid>{uid(2)});
    EXPECT_EQ(manager->pinboards()[1].itemIds, (QList<QUuid>{uid(1), uid(3), uid(2)}));
    // Works across all boards: the first loses its last item but remains as an empty board, the
    // second goes from 1, 3, 2 to 3.
    manager->removeItemIds({uid(2), uid(1)});
    EXPECT_TRUE(manager->pinboards()[0].itemIds.isEmpty());
    EXPECT_EQ(manager->pinboards()[1].itemIds, QList<QUuid>{uid(3)});
}

TEST_F(PinboardManagerTest, MergeImportedTranslatesAppendsAndFillsExistingPinboards)
{
    openWith(sample());
    // Maps ids in the imported data to local ones. Ids without an entry, here 7, 8 and 9, are used
    // as they are.
    const IdHash<QUuid> map{{uid(0x11), uid(1)}, {uid(0x15), uid(5)}, {uid(0x16), uid(6)}};
    // The two boards with id 0xE show that a board added by the merge counts as existing for the
    // entries after it.
    const QList<Pinboard> imported{
        // Same id as "Work": name and colour stay, only missing ids are added.
        board(0xA, QStringLiteral("Archived"), PinboardColor::Pink, {uid(0x15), uid(0x11), uid(7)}),
        board(0xE, QStringLiteral("New"), PinboardColor::Yellow, {uid(0x16), uid(0x16), uid(8)}),
        board(0xE, QStringLiteral("Again"), PinboardColor::Cyan, {uid(8), uid(9), uid(9)}),
    };
    markStored();
    QSignalSpy changed(manager.get(), &PinboardManager::pinboardsChanged);
    // Counts the boards that were added: 0xA existed before, and the second 0xE went into the
    // first.
    EXPECT_EQ(manager->mergeImported(imported, map), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(savedSinceMark());

    const QList<Pinboard> &p = manager->pinboards();
    ASSERT_EQ(p.size(), 4);
    // The imported items 0x15, 0x11, 7 translate to 5, 1, 7. Item 1 is already there, so 5 and 7
    // are added at the end in that order.
    EXPECT_EQ(p[0], board(0xA, QStringLiteral("Work"), PinboardColor::Red,
                          {uid(1), uid(2), uid(5), uid(7)}));
    // A board that the import does not mention stays as it was.
    EXPECT_EQ(p[1], sample()[1]);
    // Appended whole (repeats kept), then the second copy adds only what it lacked.
    EXPECT_EQ(p[3], board(0xE, QStringLiteral("New"), PinboardColor::Yellow,
                          {uid(6), uid(6), uid(8), uid(9)}));
    EXPECT_EQ(decodePinboards(stored()), p);
}

TEST_F(PinboardManagerTest, ItemsInPinboardFollowHistoryOrderOncePerItem)
{
    const QList<ClipboardItem> history{item(5), item(4), item(3), item(2), item(1)};
    // Item 9 is missing from the history, and item 1 is listed twice.
    const Pinboard p = board(0xA, QStringLiteral("a"), PinboardColor::Red,
                             {uid(1), uid(9), uid(3), uid(1), uid(4)});
    QList<QUuid> ids;
    for (const ClipboardItem &i : itemsInPinboard(p, history))
        ids.append(i.id);
    // The history sets the order, not the board: 4, 3, 1. The repeat gives one result and the
    // unknown id gives none.
    EXPECT_EQ(ids, (QList<QUuid>{uid(4), uid(3), uid(1)}));
    EXPECT_TRUE(itemsInPinboard(p, {}).isEmpty());
}

TEST_F(PinboardManagerTest, CountsAndProtectionSeeEveryPinboard)
{
    openWith({board(0xA, QStringLiteral("a"), PinboardColor::Red, {uid(1), uid(2), uid(2)}),
              board(0xB, QStringLiteral("b"), PinboardColor::Red, {uid(2)}),
              board(0xC, QStringLiteral("c"), PinboardColor::Red, {uid(3)})});
    // Counts entries, not distinct items: 3 + 1 + 1 = 5, although item 2 makes up three of them.
    EXPECT_EQ(manager->totalItemCount(), 5);
    EXPECT_TRUE(manager->containsItem(uid(3)));
    EXPECT_TRUE(manager->containsItem(uid(2)));
    EXPECT_FALSE(manager->containsItem(uid(4)));
    // Takes item 3 off the one board that holds it, after which it no longer counts as contained.
    manager->removeItem(uid(3), uid(0xC));
    EXPECT_FALSE(manager->containsItem(uid(3)));
}

TEST_F(PinboardManagerTest, ClearAllItemsKeepsPinboardsAndSavesThemEmpty)
{
    openWith(sample());
    manager->clearAllItems();
    EXPECT_EQ(manager->totalItemCount(), 0);
    // Loads from the stored data, so the checks below cover what was saved and not just the list
    // in memory.
    reopen();
    // Stops the test on a wrong size, since the loop indexes three boards.
    ASSERT_EQ(manager->pinboards().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(manager->pinboards()[i].name, sample()[i].name);
        EXPECT_EQ(manager->pinboards()[i].color, sample()[i].color);
        EXPECT_TRUE(manager->pinboards()[i].itemIds.isEmpty());
    }
}

TEST_F(PinboardManagerTest, PruneKeepsLiveIdsInOrderAndAnEmptySetEmptiesAll)
{
    openWith(sample());
    // The order of the given ids has no effect. Item 2 is not live and leaves both boards: 1, 2
    // becomes 1 and 2, 3 becomes 3.
    manager->pruneItemIds({uid(3), uid(1)});
    EXPECT_EQ(manager->pinboards()[0].itemIds, QList<QUuid>{uid(1)});
    EXPECT_EQ(manager->pinboards()[1].itemIds, QList<QUuid>{uid(3)});
    // An empty set means that no item is live, so every entry goes. This is the reverse of
    // removeItemIds(), where an empty set changes nothing.
    manager->pruneItemIds({});
    EXPECT_EQ(manager->totalItemCount(), 0);
    // Pruning takes entries and leaves the emptied boards in the list.
    EXPECT_EQ(manager->pinboards().size(), 3);
}

} // namespace
} // namespace sw
