/*
 * Drives a real header widget with clicks, key presses and direct calls, then checks what it
 * shows, what it signals and what it writes to the shared navigation state. Delayed work waits for
 * the test to move the manual scheduler, so a state can be read just before and just after it
 * changes. Opening the search swaps the magnifier for a field at once, focus follows later and
 * takes in pending letters, and closing depends on whether a query is left. The last test covers
 * the Clipboard tab button by itself, without the header.
 */
#include "drawer/header/DrawerHeader.h"
#include "drawer/header/HeaderIconButton.h"
#include "drawer/header/SearchField.h"
#include "drawer/tabs/ClipboardTabButton.h"
#include "platform/memory/ManualScheduler.h"
#include "ui/NavigationState.h"
#include "ui/SymbolView.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

class DrawerHeaderTest : public ::testing::Test
{
protected:
    DrawerHeaderTest()
    {
        header.resize(1000, 48);
        // The header has to be shown because isVisible() is false for any child of a hidden
        // parent, and the tests below rely on it.
        header.show();
    }

    ManualScheduler scheduler;
    NavigationState navigation;
    // Declared last because it takes the addresses of the two members above; members are destroyed
    // in reverse order, so the header goes before them.
    DrawerHeader header{&navigation, &scheduler};
};

TEST_F(DrawerHeaderTest, ButtonsCarryTheirTooltips)
{
    struct Row
    {
        HeaderIconButton *button;
        QString tooltip;
    };
    const Row table[] = {
        {header.searchButton(), u"Search (or just start typing)"_qs},
        {header.newPinboardButton(), u"New pinboard"_qs},
        {header.textSnipeButton(), u"Vizi Rudivu (Super+Shift+`)"_qs},
        {header.settingsButton(), u"Settings"_qs},
    };
    for (const Row &row : table) {
        EXPECT_EQ(row.button->toolTip(), row.tooltip);
        EXPECT_EQ(row.button->accessibleName(), row.tooltip);
    }
    // The clear button has no tooltip, yet the next test requires it to have an accessible name.
    EXPECT_TRUE(header.searchField()->clearButton()->toolTip().isEmpty());

    // Without a tooltip the accessible name falls back to the symbol's name, which is why the
    // header's own controls must be given a label.
    HeaderIconButton unnamed(u"plus"_qs, std::nullopt);
    EXPECT_TRUE(unnamed.toolTip().isEmpty());
    EXPECT_EQ(unnamed.accessibleName(), u"plus"_qs);
}

// Every control of the header, in both forms, has a name a screen-reader user understands:
// the Parts' labels, never a symbol's name.
TEST_F(DrawerHeaderTest, EveryControlHasAnUnderstandableName)
{
    // Shows the field directly instead of through openSearch(), and the query brings out the clear
    // button inside it.
    header.searchField()->setVisible(true);
    header.setSearchText(u"query"_qs);
    const struct
    {
        QWidget *widget;
        QString name;
    } named[] = {
        {header.clipboardTab(), u"Clipboard"_qs},
        {header.searchField()->lineEdit(), u"Search"_qs},
        {header.searchField()->clearButton(), u"Clear search"_qs},
    };
    for (const auto &row : named) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row.widget);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), row.name);
    }
    // The search goes through nested children too; plain containers are skipped because nobody
    // operates or reads them as controls.
    for (QWidget *widget : header.findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLineEdit *>(widget) &&
            !qobject_cast<SymbolView *>(widget))
            continue;
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << widget->metaObject()->className();
        // Symbol names with a dot are caught by the dot; the two that have none are compared
        // whole.
        EXPECT_FALSE(name.contains(u'.') || name == u"magnifyingglass"_qs || name == u"plus"_qs)
            << name.toStdString();
    }
}

TEST_F(DrawerHeaderTest, MagnifierOpensAtOnceAndFocusesLater)
{
    QSignalSpy searching(&header, &DrawerHeader::searchingChanged);
    QSignalSpy focus(&header, &DrawerHeader::searchFocusChanged);
    EXPECT_EQ(header.rowSpacing(), 16);

    QTest::mouseClick(header.searchButton(), Qt::LeftButton);

    EXPECT_TRUE(header.showSearchField());
    EXPECT_TRUE(header.searchField()->isVisible());
    EXPECT_FALSE(header.searchButton()->isVisible());
    EXPECT_FALSE(header.newPinboardButton()->isVisible());
    EXPECT_TRUE(header.clipboardTab()->isCompact());
    EXPECT_EQ(header.rowSpacing(), 8);
    EXPECT_EQ(searching.count(), 1);
    EXPECT_EQ(header.searchField()->width(), 220);

    // 99 ms and then 1 ms bracket the delay: no focus at 99, focus at 100.
    scheduler.advance(99ms);
    EXPECT_FALSE(header.isSearchFocused());
    scheduler.advance(1ms);
    EXPECT_TRUE(header.isSearchFocused());
    // An assertion rather than an expectation, since the next line would index into an empty list
    // if no signal had come.
    ASSERT_EQ(focus.count(), 1);
    EXPECT_TRUE(focus.at(0).at(0).toBool());
}

TEST_F(DrawerHeaderTest, EveryQueryChangePutsTheSelectionOnTheFirstCard)
{
    header.openSearch();
    QSignalSpy query(&header, &DrawerHeader::searchTextChanged);
    for (const QString &key : {u"a"_qs, u"b"_qs}) {
        // Moved off the first card before each key; otherwise the second key would find the index
        // already at 0 and prove nothing.
        navigation.setSelectedIndex(3);
        QTest::keyClicks(header.searchField()->lineEdit(), key);
        EXPECT_EQ(navigation.selectedIndex(), 0);
    }
    EXPECT_EQ(header.searchText(), u"ab"_qs);
    EXPECT_EQ(query.count(), 2);

    // Already on the first card: nothing is republished.
    QSignalSpy published(&navigation, &NavigationState::objectWillChange);
    header.setSearchText(u"abc"_qs);
    EXPECT_EQ(published.count(), 0);
}

TEST_F(DrawerHeaderTest, ClearButtonEmptiesTheQueryWithoutClosing)
{
    header.openSearch();
    SymbolView *clear = header.searchField()->clearButton();
    EXPECT_FALSE(clear->isVisible());
    header.setSearchText(u"abc"_qs);
    EXPECT_TRUE(clear->isVisible());

    // Clearing and closing are separate: the query and the button go, the field stays open for new
    // text.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(header.searchText().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(header.showSearchField());
}

TEST_F(DrawerHeaderTest, PendingLettersMoveIntoTheQueryOnFocus)
{
    navigation.setPendingSearchText(u"he"_qs);
    header.focusSearch();
    EXPECT_TRUE(header.showSearchField());
    // The letters stay in the navigation state until focus arrives; the query takes them over
    // then, and the pending text is emptied so that they exist in one place.
    EXPECT_TRUE(header.searchText().isEmpty());

    scheduler.runPending();
    scheduler.advance(0ms);
    EXPECT_TRUE(header.isSearchFocused());
    EXPECT_EQ(header.searchText(), u"he"_qs);
    EXPECT_TRUE(navigation.pendingSearchText().isEmpty());
}

TEST_F(DrawerHeaderTest, ClosingKeepsAQueryAndEscClearsIt)
{
    header.openSearch();
    header.setSearchText(u"x"_qs);
    // With "x" still in the query closeSearch() leaves the field open; the same call further down,
    // with an empty query, does close it.
    header.closeSearch();
    EXPECT_TRUE(header.showSearchField());

    QSignalSpy cleared(&header, &DrawerHeader::clearedAndClosed);
    // The scheduler has not moved since openSearch(), so the focus request is still waiting when
    // the search is closed.
    header.clearAndCloseSearch();
    EXPECT_TRUE(header.searchText().isEmpty());
    EXPECT_FALSE(header.showSearchField());
    EXPECT_FALSE(header.isSearchFocused());
    EXPECT_EQ(cleared.count(), 1);
    // The focus the magnifier asked for does not come back after closing.
    scheduler.advance(1s);
    EXPECT_FALSE(header.isSearchFocused());

    header.openSearch();
    header.closeSearch();
    EXPECT_FALSE(header.showSearchField());
    EXPECT_TRUE(header.searchButton()->isVisible());
    EXPECT_EQ(header.rowSpacing(), 16);
}

TEST_F(DrawerHeaderTest, SettingsStaysAtTheRightEdge)
{
    auto *tabs = new QWidget;
    auto *layout = new QHBoxLayout(tabs);
    for (int i = 0; i < 12; ++i)
        layout->addWidget(new QPushButton(u"Pinboard %1"_qs.arg(i)));
    header.setPinboardTabs(tabs);
    for (int width : {700, 1400}) {
        header.resize(width, 48);
        // Runs the layout now instead of waiting for a posted layout event, so the geometry read
        // below belongs to the new width.
        header.layout()->activate();
        // A top-level widget cannot be resized below its layout's minimum, so this fails if the
        // twelve tabs force the header wider than 700.
        EXPECT_EQ(header.width(), width);
        // QRect::right() is the last pixel inside, one less than left plus width. With a margin of
        // 8 the button therefore ends at 691 for width 700 and at 1391 for 1400.
        EXPECT_EQ(header.settingsButton()->geometry().right(), width - 8 - 1) << width;
    }
    // Tabs sit after the Clipboard tab.
    EXPECT_GT(tabs->x(), header.clipboardTab()->x());
}

TEST(ClipboardTabButtonTest, CountShowsInBothFormsOnlyWhenGiven)
{
    struct Row
    {
        bool compact;
        std::optional<int> count;
        QStringList texts;
    };
    // A count of 0 and no count are different: 0 is drawn as "0", while nullopt draws no number.
    // The compact form drops the label, so compact without a count shows no text at all.
    const Row table[] = {
        {false, 12, {u"Clipboard"_qs, u"12"_qs}},
        {false, 0, {u"Clipboard"_qs, u"0"_qs}},
        {false, std::nullopt, {u"Clipboard"_qs}},
        {true, 0, {u"0"_qs}},
        {true, std::nullopt, {}},
    };
    for (const Row &row : table) {
        ClipboardTabButton tab;
        tab.setCompact(row.compact);
        tab.setItemCount(row.count);
        EXPECT_EQ(tab.shownTexts(), row.texts);
        // Even the row without any text must keep a 28 by 28 area to click.
        EXPECT_GE(tab.sizeHint().width(), 28);
        EXPECT_GE(tab.sizeHint().height(), 28);
    }
}

} // namespace
} // namespace sw
