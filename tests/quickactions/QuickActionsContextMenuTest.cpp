/*
 * Checks the context menu form of the quick actions, which turns the actions of one item into rows
 * with a title, a symbol and a function to call. The menu is given its item when it is built, so
 * choosing a row needs no argument. The effects show up in the fixture's clipboard and feedback.
 */
#include "QuickActionsFixture.h"

#include "quickactions/QuickActionsContextMenu.h"

namespace sw {
namespace {

using test::textItem;

class QuickActionsContextMenuTest : public test::QuickActionsFixture
{
};

TEST_F(QuickActionsContextMenuTest, RowsRunTheActionsWithTheMenusItem)
{
    const QuickActionsContextMenu menu(quickActions, textItem(QStringLiteral("#3366CC")));
    const QList<QuickActionsContextMenu::Row> rows = menu.rows();
    // Stops the test on a wrong count, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("Copy as RGB"));
    EXPECT_EQ(rows[0].symbol, QStringLiteral("paintpalette"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Copy as HSL"));
    rows[1].choose();
    // The copy message is shown on the next turn, so it isn't there right after choose().
    scheduler.runPending();
    EXPECT_EQ(clipboardText(), QStringLiteral("hsl(220, 60%, 50%)"));
    EXPECT_EQ(feedback.message(), QStringLiteral("Copied!"));
    EXPECT_EQ(QuickActionsContextMenu::title(), QStringLiteral("Quick Actions"));
    EXPECT_EQ(QuickActionsContextMenu::symbol(), QStringLiteral("bolt.fill"));
}

TEST_F(QuickActionsContextMenuTest, NoRowsForOtherItemsOrNothingDetected)
{
    // As a text item this content gives two rows, so the type alone empties the menu.
    for (auto type : {ClipboardItem::ClipboardType::Image, ClipboardItem::ClipboardType::File,
                      ClipboardItem::ClipboardType::Url})
        EXPECT_TRUE(QuickActionsContextMenu(quickActions, textItem(QStringLiteral("#3366CC"), type))
                        .rows()
                        .isEmpty());
    EXPECT_TRUE(QuickActionsContextMenu(quickActions, textItem(QStringLiteral("just words")))
                    .rows()
                    .isEmpty());
}

} // namespace
} // namespace sw
