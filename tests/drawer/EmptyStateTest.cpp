/*
 * Checks which message an empty drawer gives for a query, a filter, a pinboard and the monitoring
 * flag. Several reasons can hold together, and the order is query, filter, pinboard, then paused
 * monitoring. The second test passes the chosen state on to the view and reads back the text it
 * holds.
 */
#include "drawer/panel/EmptyState.h"
#include "drawer/panel/EmptyStateView.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(EmptyStateTest, FirstMatchingReasonDecides)
{
    struct Row
    {
        const char *name;
        QString query;
        FilterTag filter;
        bool pinboard;
        bool monitoring;
        EmptyState expected;
    };
    const QString paused =
        u"Clipboard monitoring is paused. Turn it back on from the system tray or Settings."_qs;
    // Rows overlap on purpose. The first has a query, a filter, a pinboard and paused monitoring
    // all at once, and the query wins. The Json row is also on a pinboard, and the filter wins.
    // The empty pinboard row has monitoring off, yet shows the pinboard message rather than the
    // paused one.
    const Row table[] = {
        {"search on a pinboard",
         u"abc"_qs,
         FilterTag::Json,
         true,
         false,
         {u"magnifyingglass"_qs, u"No results for “abc”"_qs, u"Press Esc to clear the search"_qs}},
        {"json filter",
         {},
         FilterTag::Json,
         true,
         true,
         {u"curlybraces"_qs, u"No json here"_qs, u"Choose All to see everything"_qs}},
        {"links filter",
         {},
         FilterTag::Links,
         false,
         true,
         {u"link"_qs, u"No links here"_qs, u"Choose All to see everything"_qs}},
        {"code filter",
         {},
         FilterTag::Code,
         false,
         true,
         {u"chevron.left.forwardslash.chevron.right"_qs, u"No code here"_qs,
          u"Choose All to see everything"_qs}},
        {"empty pinboard",
         {},
         FilterTag::All,
         true,
         false,
         {u"pin"_qs, u"This pinboard is empty"_qs,
          u"Drag a card onto this tab, or right-click a card and choose Pin"_qs}},
        {"empty history",
         {},
         FilterTag::All,
         false,
         true,
         {u"doc.on.clipboard"_qs, u"No clipboard history yet"_qs,
          u"Copy something to get started"_qs}},
        {"capture paused",
         {},
         FilterTag::All,
         false,
         false,
         {u"pause.circle"_qs, u"No clipboard history yet"_qs, paused}},
    };
    for (const Row &row : table) {
        const EmptyState state =
            EmptyState::forDrawer(row.query, row.filter, row.pinboard, row.monitoring);
        // The row's name is printed on failure, since the loop alone would not tell which case
        // broke.
        EXPECT_EQ(state.symbol, row.expected.symbol) << row.name;
        EXPECT_EQ(state.title, row.expected.title) << row.name;
        EXPECT_EQ(state.hint, row.expected.hint) << row.name;
    }
}

TEST(EmptyStateTest, QueryIsShownAsTypedAndPlain)
{
    // The outer spaces would be lost if the query were trimmed, and the tags would go missing if
    // they were stripped as markup.
    const QString query = u"  <b>Ab</b> "_qs;
    EmptyStateView view;
    view.setState(EmptyState::forDrawer(query, FilterTag::All, false, true));
    EXPECT_EQ(view.titleText(), u"No results for “"_qs + query + u"”"_qs);
    EXPECT_EQ(view.hintText(), u"Press Esc to clear the search"_qs);
}

} // namespace
} // namespace sw
