/*
 * Exercises a single pinboard tab and its colour picker without the drawer around them. Each
 * callback that the tests follow appends a word to one list, so a comparison of that list checks
 * which actions ran, how often and in what order. Clicks depend on a manual scheduler, which lets
 * the double-click wait pass without real time. Menus are built and their actions triggered
 * directly, never opened on screen.
 */
#include "drawer/tabs/PinboardTabButton.h"

#include "drawer/drag/DragState.h"
#include "drawer/tabs/PinboardColorPicker.h"
#include "platform/memory/ManualScheduler.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

class PinboardTabButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callbacks are positional: select, edit, delete, colour, drop. Swapping two of the
        // same signature would compile and silently mix up the recorded words.
        tab.setCallbacks({[this] { events.append(QStringLiteral("select")); },
                          [this] { events.append(QStringLiteral("edit")); },
                          [this] { events.append(QStringLiteral("delete")); },
                          [this](PinboardColor color) {
                              events.append(QStringLiteral("colour ") + pinboardColorName(color));
                          },
                          {}});
        tab.setPinboard(work);
        // The tab is never shown or laid out, so it gets its size by hand; simulated clicks aim at
        // the middle of that area.
        tab.resize(tab.sizeHint());
    }

    // The menu's entries: text, or "[picker]" for the colour row, "-" for separators.
    static QStringList entries(const QMenu &menu)
    {
        QStringList out;
        for (QAction *action : menu.actions()) {
            // Separators and the picker are told apart before the text is used, since neither is
            // described by it. A trailing " >" marks an entry that opens a submenu.
            if (action->isSeparator())
                out.append(QStringLiteral("-"));
            else if (qobject_cast<QWidgetAction *>(action))
                out.append(QStringLiteral("[picker]"));
            else
                out.append(action->text() + (action->menu() ? QStringLiteral(" >") : QString()));
        }
        return out;
    }

    ManualScheduler scheduler;
    DragState dragState;
    PinboardTabButton tab{scheduler, dragState};
    Pinboard work{QUuid::createUuid(), QStringLiteral("Work"), PinboardColor::Blue, {}};
    QStringList events;
};

TEST_F(PinboardTabButtonTest, SingleClickSelectsAfterTheDoubleClickTimeDoubleClickOnlyEdits)
{
    QTest::mouseClick(&tab, Qt::LeftButton);
    EXPECT_TRUE(events.isEmpty());
    // A single click is held back until it can no longer become a double click. Advancing by
    // exactly that interval must be enough to release it.
    scheduler.advance(std::chrono::milliseconds(QApplication::doubleClickInterval()));
    EXPECT_EQ(events, QStringList{QStringLiteral("select")});

    events.clear();
    QTest::mouseDClick(&tab, Qt::LeftButton);
    // Leaves ample time for a delayed select to turn up; the list must still hold the edit alone.
    scheduler.advance(2s);
    EXPECT_EQ(events, QStringList{QStringLiteral("edit")});
}

// An empty pinboard is deleted by the menu entry itself. With items in it, the entry opens a
// submenu whose one action names the pinboard and the number of clips, with "clip" for 1 and
// "clips" for 3.
TEST_F(PinboardTabButtonTest, MenuDeletesDirectlyWhenEmptyAndThroughASubmenuOtherwise)
{
    const struct
    {
        int items;
        QString entry;
    } rows[] = {
        {0, QString()},
        {1, QStringLiteral("Delete \u201cWork\u201d and unpin 1 clip")},
        {3, QStringLiteral("Delete \u201cWork\u201d and unpin 3 clips")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.items);
        Pinboard board = work;
        for (int i = 0; i < row.items; ++i)
            board.itemIds.append(QUuid::createUuid());
        tab.setPinboard(board);
        events.clear();
        // The caller owns the returned menu, so it is freed at the end of each round.
        std::unique_ptr<QMenu> menu(tab.makeContextMenu());
        QAction *remove = menu->actions().last();
        if (row.items == 0) {
            EXPECT_EQ(entries(*menu),
                      (QStringList{"Rename", "-", "[picker]", "-", "Delete Pinboard"}));
        } else {
            EXPECT_EQ(entries(*menu),
                      (QStringList{"Rename", "-", "[picker]", "-", "Delete Pinboard >"}));
            ASSERT_EQ(remove->menu()->actions().size(), 1);
            // From here on `remove` is the action that really deletes, so both shapes of the menu
            // share the trigger below.
            remove = remove->menu()->actions().first();
            EXPECT_EQ(remove->text(), row.entry);
        }
        remove->trigger();
        // Rename reports through the same edit callback as a double click.
        menu->actions().first()->trigger();
        EXPECT_EQ(events, (QStringList{"delete", "edit"}));
    }
}

TEST_F(PinboardTabButtonTest, MenuPickerOffersEightColoursInTwoRowsAndReportsAnyChoice)
{
    std::unique_ptr<QMenu> menu(tab.makeContextMenu());
    // Position 2 follows from the order Rename, separator, picker.
    auto *action = qobject_cast<QWidgetAction *>(menu->actions().at(2));
    ASSERT_TRUE(action);
    auto *picker = qobject_cast<PinboardColorPicker *>(action->defaultWidget());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentColor(), PinboardColor::Blue);
    QList<std::optional<PinboardColor>> all;
    for (PinboardColor color : allPinboardColors)
        all.append(color);
    EXPECT_EQ(picker->cells(), all);
    // Cell numbers follow the order of `allPinboardColors`, where 7 is cyan and 3 is blue.
    picker->chooseCell(7);
    picker->chooseCell(3); // the current colour is reported too
    EXPECT_EQ(events, (QStringList{"colour cyan", "colour blue"}));
}

// The number of cells is twice the row width: 3 gives 6 and drops two colours, 5 gives 10 and pads
// with two empty cells, 0 gives none.
TEST(PinboardColorPickerTest, AlwaysTwoRowsOfTheGivenWidth)
{
    const QList<PinboardColor> colors(allPinboardColors.begin(), allPinboardColors.end());
    const auto picker = [&](int perRow) {
        return PinboardColorPicker(PinboardColor::Red, {}, colors, perRow).cells();
    };
    // Three a row: six offered. Five a row: all eight and two empty cells.
    EXPECT_EQ(picker(3), (QList<std::optional<PinboardColor>>(colors.begin(), colors.begin() + 6)));
    QList<std::optional<PinboardColor>> five(colors.begin(), colors.end());
    five << std::nullopt << std::nullopt;
    EXPECT_EQ(picker(5), five);
    EXPECT_TRUE(picker(0).isEmpty());

    QList<PinboardColor> chosen;
    PinboardColorPicker row(
        PinboardColor::Red, [&](PinboardColor c) { chosen.append(c); }, colors, 5);
    row.resize(row.sizeHint());
    row.chooseCell(9); // empty
    // Cell 6 holds pink. A real click checks that the drawn position and the cell number agree,
    // and the single entry below shows that the empty cell 9 reported nothing.
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.cellRect(6).center());
    EXPECT_EQ(chosen, QList<PinboardColor>{PinboardColor::Pink});
}

TEST_F(PinboardTabButtonTest, FormsShowNameAndCountOnlyWhenGiven)
{
    Pinboard board = work;
    board.itemIds = {QUuid::createUuid(), QUuid::createUuid()};
    tab.setPinboard(board);
    // Two ids in the pinboard do not make the count appear; it has to be set separately.
    EXPECT_EQ(tab.shownTexts(), QStringList{"Work"});
    tab.setItemCount(2);
    EXPECT_EQ(tab.shownTexts(), (QStringList{"Work", "2"}));
    const int full = tab.sizeHint().width();
    // The compact form drops the name and keeps the count, so without a count nothing is left to
    // show.
    tab.setCompact(true);
    EXPECT_EQ(tab.shownTexts(), QStringList{"2"});
    EXPECT_LT(tab.sizeHint().width(), full);
    tab.setItemCount(std::nullopt);
    EXPECT_TRUE(tab.shownTexts().isEmpty());
    // The label counts the identifiers whatever the tab shows, and says "items" for one too.
    EXPECT_EQ(tab.accessibleName(), QStringLiteral("Work pinboard, 2 items"));
    EXPECT_EQ(tab.toolTip(), QStringLiteral("Work"));

    // A long name is cut at 160 points; the tab does not grow past it.
    tab.setCompact(false);
    board.name = QString(300, u'W');
    tab.setPinboard(board);
    EXPECT_TRUE(tab.shownTexts().first().endsWith(QChar(0x2026)));
    // The 60 points on top of the name limit leave room for what surrounds the name, while 300
    // uncut letters would go far beyond it.
    EXPECT_LT(tab.sizeHint().width(), PinboardTabButton::maximumNameWidth + 60);
}

} // namespace
} // namespace sw
