/*
 * Checks how the clipboard history becomes the list on screen: the view mode picks the whole
 * history or a pinboard's items, a search ranks them, a filter narrows them, and a cache keeps the
 * last result under a key made from the inputs. The fixture supplies ten items with ids 1 to 10,
 * and results are compared by those small numbers. Tests alter the fixture's history or pinboards
 * first and then call inputs(), which copies their current state. The last tests cover the paste
 * target's name, view mode equality, filter texts and the shared drag state.
 */
#include "drawer/search/VisibleItems.h"
#include "drawer/drag/DragState.h"
#include "platform/memory/MemoryWorkspace.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;

// Pads n to eight decimal digits for the first group of the UUID, so uid(42) is
// 00000042-0000-4000-8000-000000000000. More than eight digits would not parse.
QUuid uid(int n)
{
    return QUuid::fromString(
        QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')));
}

ClipboardItem item(int id, const QString &content, Type type = Type::Text, ContentTags tags = {})
{
    ClipboardItem i;
    i.id = uid(id);
    i.content = content;
    i.type = type;
    i.detectedTags = tags;
    // A higher id is one second older per step, so ascending ids are the newest-first order of the
    // stored history.
    i.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 - id, Qt::UTC);
    return i;
}

// Undoes uid(): the first eight characters, read as a decimal number, give back 42 from 00000042.
// It works only for ids made by uid().
QList<int> ids(const QList<ClipboardItem> &items)
{
    QList<int> out;
    for (const ClipboardItem &i : items)
        out << i.id.toString(QUuid::WithoutBraces).left(8).toInt();
    return out;
}

Pinboard board(int id, QList<int> items, const QString &name = u"Work"_s)
{
    Pinboard p;
    // The offset keeps pinboard ids clear of item ids: board(1) gets uid(901).
    p.id = uid(900 + id);
    p.name = name;
    for (int i : items)
        p.itemIds << uid(i);
    return p;
}

class VisibleItemsTest : public ::testing::Test
{
protected:
    // Newest first, as the history is stored.
    QList<ClipboardItem> history = {
        item(1, u"plain words"_s),
        item(2, u"https://example.org/report"_s, Type::Url),
        item(3, u"1920×1080"_s, Type::Image),
        item(4, u"report.pdf"_s, Type::File),
        item(5, u"color: #ff0000;"_s, Type::Text, {ContentTag::Color, ContentTag::Code}),
        item(6, u"anna@example.org"_s, Type::Text, {ContentTag::Email}),
        item(7, u"{\"report\": 1}"_s, Type::Text, {ContentTag::Json}),
        item(8, u"+44 20 7946 0958"_s, Type::Text, {ContentTag::Phone}),
        item(9, u"1 Main Street, Springfield"_s, Type::Text, {ContentTag::Address}),
        item(10, u"www.example.com"_s, Type::Text), // looks like a link, but is text
    };

    VisibleItems::Inputs inputs(ViewMode mode = ViewMode::clipboard(), const QString &search = {},
                                FilterTag filter = FilterTag::All) const
    {
        // The version is fixed at 1, so a test that changes the history but keeps its cache must
        // raise historyVersion itself to have the change seen.
        return {history, 1, pinboards, std::move(mode), search, filter};
    }

    // The first pinboard is deliberately out of history order and names 42, which no history item
    // has; the second is empty.
    QList<Pinboard> pinboards = {board(1, {8, 2, 42, 5}), board(2, {})};
};

TEST_F(VisibleItemsTest, EachFilterKeepsItsTypeOrTag)
{
    // Item 5 carries two tags and so appears under both Code and Colors. Item 10 is missing from
    // Links because that filter goes by the stored type, not by what the text looks like.
    const struct
    {
        FilterTag filter;
        QList<int> shown;
    } rows[] = {
        {FilterTag::All, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {FilterTag::Links, {2}},
        {FilterTag::Images, {3}},
        {FilterTag::Files, {4}},
        {FilterTag::Code, {5}},
        {FilterTag::Colors, {5}},
        {FilterTag::Emails, {6}},
        {FilterTag::Json, {7}},
        {FilterTag::Phones, {8}},
    };
    for (const auto &row : rows) {
        VisibleItemsCache cache;
        EXPECT_EQ(
            ids(VisibleItems::visibleItems(cache, inputs(ViewMode::clipboard(), {}, row.filter))),
            row.shown)
            << filterTagString(row.filter).toStdString();
    }
}

TEST_F(VisibleItemsTest, EmptyHistoryIsEmptyUnderEveryFilterAndSearch)
{
    // The first pinboard still lists its ids after this. They resolve to nothing, because a
    // pinboard holds only ids and the items come from the history.
    history.clear();
    for (FilterTag filter : allFilterTags) {
        for (const QString &search : {u""_s, u"report"_s, u"   "_s}) {
            for (const ViewMode &mode :
                 {ViewMode::clipboard(), ViewMode::forPinboard(pinboards[0])}) {
                VisibleItemsCache cache;
                EXPECT_TRUE(
                    VisibleItems::visibleItems(cache, inputs(mode, search, filter)).isEmpty());
            }
        }
    }
}

TEST_F(VisibleItemsTest, PinboardTabShowsItsItemsInHistoryOrder)
{
    VisibleItemsCache cache;
    // Pinned 8, 2, 42 (gone from the history), 5: shown in history order, 42 skipped.
    EXPECT_EQ(ids(VisibleItems::visibleItems(cache, inputs(ViewMode::forPinboard(pinboards[0])))),
              (QList<int>{2, 5, 8}));
    VisibleItemsCache other;
    EXPECT_TRUE(
        VisibleItems::visibleItems(other, inputs(ViewMode::forPinboard(pinboards[1]))).isEmpty());
}

TEST_F(VisibleItemsTest, PinboardTabFollowsTheCurrentPinboardOrTheCapturedCopy)
{
    const ViewMode captured = ViewMode::forPinboard(pinboards[0]);
    // Renamed and re-filled since the tab was chosen: the current members show.
    pinboards[0].name = u"Renamed"_s;
    // Only the name and the members change. The id stays, so the mode captured earlier can still
    // be matched to the current pinboard.
    pinboards[0].itemIds = {uid(1), uid(9)};
    EXPECT_EQ(ids(VisibleItems::baseItems(inputs(captured))), (QList<int>{1, 9}));
    // Deleted while shown: what the captured copy held and the history still has.
    pinboards.removeFirst();
    // With no current pinboard left to match, the captured ids 8, 2, 42 and 5 are used, again in
    // history order and without 42.
    EXPECT_EQ(ids(VisibleItems::baseItems(inputs(captured))), (QList<int>{2, 5, 8}));
}

TEST_F(VisibleItemsTest, SearchRanksThenFilterKeepsTheRanking)
{
    // "report": the link's address has it after a slash (700), the file name begins with it
    // (800), the JSON text has it inside (600).
    EXPECT_EQ(ids(VisibleItems::historyItems(history, u"report"_s)), (QList<int>{4, 2, 7}));
    VisibleItemsCache cache;
    EXPECT_EQ(ids(VisibleItems::visibleItems(
                  cache, inputs(ViewMode::clipboard(), u"report"_s, FilterTag::Links))),
              (QList<int>{2}));
    // Item 4 joins the pinboard last, yet ranks first for the search. Item 7 also contains the
    // word but is not pinned, so it stays out; the upper-case query shows that case is ignored.
    pinboards[0].itemIds << uid(4);
    VisibleItemsCache pinned;
    EXPECT_EQ(ids(VisibleItems::visibleItems(
                  pinned, inputs(ViewMode::forPinboard(pinboards[0]), u"REPORT"_s))),
              (QList<int>{4, 2}));
}

TEST_F(VisibleItemsTest, BlankSearchKeepsStoredOrder)
{
    VisibleItemsCache cache;
    EXPECT_EQ(ids(VisibleItems::visibleItems(cache, inputs(ViewMode::clipboard(), u"   "_s))),
              ids(history));
    EXPECT_EQ(cache.key->query, u"   "_s); // the key keeps the text as typed
}

TEST_F(VisibleItemsTest, MemoIsReusedUntilAKeyFieldChanges)
{
    VisibleItemsCache cache;
    const VisibleItems::Inputs base = inputs(ViewMode::forPinboard(pinboards[0]));
    ASSERT_EQ(ids(VisibleItems::visibleItems(cache, base)), (QList<int>{2, 5, 8}));

    // The history changes without a version bump: the memo answers, stale by design.
    VisibleItems::Inputs unbumped = base;
    // Item 1 is dropped and item 2 gets a new text, but every key field is as before, so the old
    // text of item 2 is expected back.
    unbumped.history.removeFirst();
    unbumped.history[0] = item(2, u"changed"_s, Type::Url);
    EXPECT_EQ(VisibleItems::visibleItems(cache, unbumped).first().content,
              u"https://example.org/report"_s);

    // Each row changes one input of the base, whose list is 2, 5, 8. Removing history index 1
    // takes out item 2 and leaves 5 and 8. Renaming the other pinboard leaves the list alone but
    // still has to change the key.
    const struct
    {
        const char *change;
        std::function<void(VisibleItems::Inputs &)> apply;
        QList<int> shown;
    } rows[] = {
        {"history version",
         [](auto &in) {
             in.history.remove(1);
             ++in.historyVersion;
         },
         {5, 8}},
        {"search text", [](auto &in) { in.searchText = u"+44"_s; }, {8}},
        {"filter", [](auto &in) { in.filter = FilterTag::Colors; }, {5}},
        {"shown pinboard",
         [](auto &in) { in.viewMode = ViewMode::clipboard(); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a pinboard's members", [](auto &in) { in.pinboards[0].itemIds = {uid(3)}; }, {3}},
        {"another pinboard's name", [](auto &in) { in.pinboards[1].name = u"x"_s; }, {2, 5, 8}},
    };
    for (const auto &row : rows) {
        // The memo takes the new key only when it computes the list anew.
        VisibleItemsCache memo;
        // Fills the memo with the base result first; with an empty memo the next call would
        // compute anyway and prove nothing about the key.
        VisibleItems::visibleItems(memo, base);
        VisibleItems::Inputs changed = base;
        row.apply(changed);
        const QList<ClipboardItem> shown = VisibleItems::visibleItems(memo, changed);
        EXPECT_EQ(ids(shown), row.shown) << row.change;
        // An equal list alone would not show a recomputation, as in the row that renames the other
        // pinboard; the stored key does.
        EXPECT_EQ(memo.key, VisibleItems::keyFor(changed)) << row.change;
        EXPECT_EQ(ids(memo.items), row.shown) << row.change;
    }
}

// Each key narrows the next search to the items the last one could find in; another history
// (a new version, even of the same size) is searched whole.
TEST_F(VisibleItemsTest, ASearchNarrowsOnlyTheListItSearched)
{
    VisibleItemsCache cache;
    EXPECT_EQ(ids(VisibleItems::visibleItems(cache, inputs({}, u"anna"_s))), QList<int>{6});
    EXPECT_EQ(ids(VisibleItems::visibleItems(cache, inputs({}, u"anna@"_s))), QList<int>{6});
    VisibleItems::Inputs replaced = inputs({}, u"anna@e"_s);
    // Item 1 now matches too, while the history still has ten items. Narrowing from the last
    // result, which held only item 6, would miss it, so the new version must force a full search.
    // Item 6 comes first although it is older, because its text begins with the query.
    replaced.history[0] = item(1, u"mail anna@example.com"_s);
    replaced.historyVersion = 2;
    EXPECT_EQ(ids(VisibleItems::visibleItems(cache, replaced)), (QList<int>{6, 1}));
}

TEST_F(VisibleItemsTest, SelectedItemOnlyInsideTheList)
{
    const QList<ClipboardItem> list = history.mid(0, 3);
    // The list has three items, so 0 and 2 are its ends, and -1 and 3 are the first indexes
    // outside it. Index 2 gives item 3.
    const struct
    {
        int index;
        std::optional<int> id;
    } rows[] = {{-1, {}}, {0, 1}, {2, 3}, {3, {}}, {100, {}}};
    for (const auto &row : rows) {
        const std::optional<ClipboardItem> selected = VisibleItems::selectedItem(list, row.index);
        ASSERT_EQ(selected.has_value(), row.id.has_value()) << row.index;
        if (selected) {
            EXPECT_EQ(selected->id, uid(*row.id));
        }
    }
    EXPECT_FALSE(VisibleItems::selectedItem({}, 0));
}

TEST(VisibleItems, PasteTargetIsTheFrontmostOtherApplication)
{
    const auto app = [](std::optional<QString> id, const QString &name) {
        RunningApplication a;
        a.bundleIdentifier = std::move(id);
        a.localizedName = name;
        return std::optional<RunningApplication>(a);
    };
    // Our own application gives an empty name although it has one. An application without an
    // identifier cannot be told to be ours, so it counts as another and its name is used.
    const struct
    {
        const char *what;
        std::optional<RunningApplication> front;
        QString name;
    } rows[] = {
        {"none", std::nullopt, u""_s},
        {"ourselves", app(Workspace::OwnBundleIdentifier, u"Stashwell"_s), u""_s},
        {"no name", app(u"org.gnome.gedit"_s, u""_s), u""_s},
        {"other", app(u"org.gnome.gedit"_s, u"Text Editor"_s), u"Text Editor"_s},
        {"no identifier", app(std::nullopt, u"xterm"_s), u"xterm"_s},
    };
    for (const auto &row : rows) {
        MemoryWorkspace workspace;
        workspace.setFrontmost(row.front);
        EXPECT_EQ(VisibleItems::currentPasteTargetName(workspace), row.name) << row.what;
    }
}

TEST(VisibleItems, ViewModesCompareByPinboardValue)
{
    Pinboard p = board(1, {1, 2});
    EXPECT_EQ(ViewMode::clipboard(), ViewMode::clipboard());
    EXPECT_EQ(ViewMode::forPinboard(p), ViewMode::forPinboard(p));
    EXPECT_NE(ViewMode::forPinboard(p), ViewMode::clipboard());
    Pinboard recoloured = p;
    recoloured.color = PinboardColor::Cyan;
    // The two pinboards share an id, so comparing ids alone would call the modes equal. Colour and
    // the order of the members count as well.
    EXPECT_NE(ViewMode::forPinboard(p), ViewMode::forPinboard(recoloured));
    Pinboard reordered = p;
    reordered.itemIds = {uid(2), uid(1)};
    EXPECT_NE(ViewMode::forPinboard(p), ViewMode::forPinboard(reordered));
}

TEST(VisibleItems, FilterTagsAreMadeFromTheirExactText)
{
    for (FilterTag tag : allFilterTags)
        EXPECT_EQ(filterTagFromString(filterTagString(tag)), tag);
    EXPECT_EQ(filterTagString(FilterTag::Json), u"JSON"_s);
    // Matching is exact: wrong case, a leading space and the empty text are refused. "Address" is
    // refused too, since that content tag has no filter.
    for (const QString &text : {u"all"_s, u"Json"_s, u" Links"_s, u""_s, u"Address"_s})
        EXPECT_FALSE(filterTagFromString(text)) << text.toStdString();
}

TEST(VisibleItems, DragStateIsSharedAndSignalsChanges)
{
    DragState &state = DragState::shared();
    EXPECT_EQ(&state, &DragState::shared());
    QSignalSpy changed(&state, &DragState::draggedItemIdChanged);
    state.setDraggedItemId(uid(1));
    state.setDraggedItemId(uid(1));
    state.setDraggedItemId(std::nullopt);
    // Three calls give two signals, because setting the same id again is no change. The last call
    // also leaves the shared object empty for whatever test runs next.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(state.draggedItemId());
}

} // namespace
} // namespace sw
