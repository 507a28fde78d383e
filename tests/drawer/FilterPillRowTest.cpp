/*
 * Checks the row of filter pills: their order and names, how a click or choose() changes the
 * chosen filter, and how a single pill paints its background. Choosing a filter also puts the
 * shared selection back on the first card. Choosing the current filter again returns to All, so
 * one pill is chosen after every click tried here.
 */
#include "drawer/filters/FilterPillRow.h"
#include "drawer/filters/FilterPillButton.h"
#include "ui/NavigationState.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace sw {
namespace {

// Sends the events straight to the widget, so the result does not depend on where the real pointer
// is. sendEvent() returns after delivery, which lets the events live on the stack.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

TEST(FilterPillRowTest, PillsShowTheFiltersInOrder)
{
    NavigationState navigation;
    FilterPillRow row(&navigation);
    QStringList labels;
    // Starts at -1 so that a first pill at x 0 passes the strict comparison; after that each pill
    // must begin beyond the last pixel of the one before.
    int previousRight = -1;
    row.resize(1200, 40);
    row.show();
    for (FilterTag tag : allFilterTags) {
        FilterPillButton *pill = row.pill(tag);
        labels.append(pill->text());
        EXPECT_EQ(pill->accessibleName(), u"Show "_qs + pill->text());
        EXPECT_GT(pill->x(), previousRight);
        previousRight = pill->geometry().right();
    }
    EXPECT_EQ(labels.join(u' '), u"All Links Images Files Code Colors Emails JSON Phones"_qs);
    EXPECT_TRUE(row.pill(FilterTag::All)->isSelected());
}

TEST(FilterPillRowTest, ClickingTheChosenPillReturnsToAll)
{
    NavigationState navigation;
    FilterPillRow row(&navigation);
    QSignalSpy changed(&row, &FilterPillRow::selectedFilterChanged);

    // Set away from 0 so that the reset to the first card can be seen.
    navigation.setSelectedIndex(4);
    QTest::mouseClick(row.pill(FilterTag::Links), Qt::LeftButton);
    EXPECT_EQ(row.selectedFilter(), FilterTag::Links);
    EXPECT_EQ(navigation.selectedIndex(), 0);

    navigation.setSelectedIndex(2);
    row.choose(FilterTag::Json);
    EXPECT_EQ(row.selectedFilter(), FilterTag::Json);
    EXPECT_EQ(navigation.selectedIndex(), 0);
    EXPECT_TRUE(row.pill(FilterTag::Json)->isSelected());
    EXPECT_FALSE(row.pill(FilterTag::Links)->isSelected());

    row.choose(FilterTag::Json);
    EXPECT_EQ(row.selectedFilter(), FilterTag::All);
    EXPECT_TRUE(row.pill(FilterTag::All)->isSelected());
    // One signal for each change: All to Links, Links to Json, Json to All.
    EXPECT_EQ(changed.count(), 3);
}

// Assistive technology reads the chosen pill as the checked one; a click must not flip that
// state behind the row's back.
TEST(FilterPillRowTest, OnlyTheChosenPillIsChecked)
{
    NavigationState navigation;
    FilterPillRow row(&navigation);
    const auto checked = [&row] {
        QList<FilterTag> tags;
        for (FilterTag tag : allFilterTags) {
            if (row.pill(tag)->isChecked())
                tags.append(tag);
        }
        return tags;
    };
    // The chosen filter runs All, Colors, Phones, All, All, Links. Clicking All while it is chosen
    // matters most: a checkable button left to itself would uncheck on that click, leaving no pill
    // checked.
    const FilterTag clicks[] = {FilterTag::All,    FilterTag::Colors, FilterTag::Phones,
                                FilterTag::Phones, FilterTag::All,    FilterTag::Links};
    for (FilterTag tag : clicks) {
        QTest::mouseClick(row.pill(tag), Qt::LeftButton);
        EXPECT_EQ(checked(), QList<FilterTag>{row.selectedFilter()}) << int(tag);
    }
    EXPECT_EQ(row.selectedFilter(), FilterTag::Links);
    QAccessibleInterface *links = QAccessible::queryAccessibleInterface(row.pill(FilterTag::Links));
    QAccessibleInterface *all = QAccessible::queryAccessibleInterface(row.pill(FilterTag::All));
    ASSERT_TRUE(links && all);
    EXPECT_TRUE(links->state().checked);
    EXPECT_FALSE(all->state().checked);
}

TEST(FilterPillButtonTest, BackgroundFollowsSelectionAndPointer)
{
    FilterPillButton pill(FilterTag::Code);
    EXPECT_DOUBLE_EQ(pill.backgroundOpacity(), 0.05);
    hover(&pill, true);
    EXPECT_DOUBLE_EQ(pill.backgroundOpacity(), 0.1);
    hover(&pill, false);
    EXPECT_DOUBLE_EQ(pill.backgroundOpacity(), 0.05);

    pill.setSelected(true);
    // Selection outranks the pointer: a selected pill under the pointer has 0.18, not the hover
    // value 0.1.
    hover(&pill, true);
    EXPECT_DOUBLE_EQ(pill.backgroundOpacity(), 0.18);
}

} // namespace
} // namespace sw
