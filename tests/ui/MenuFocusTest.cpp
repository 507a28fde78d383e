#include "ui/MenuFocus.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace sw {
namespace {

// A menu opens on its first enabled entry (a screen reader hears it at once), also on its second
// showing; and an entry that opens a submenu says so.
TEST(MenuFocusTest, OpensOnTheFirstEnabledEntryAndTellsSubmenus)
{
    QMenu menu;
    menu.addSection(QStringLiteral("Clip"));
    QAction *disabled = menu.addAction(QStringLiteral("No mail program"));
    disabled->setEnabled(false);
    QAction *paste = menu.addAction(QStringLiteral("Paste"));
    QMenu *pin = menu.addMenu(QStringLiteral("Pin"));
    pin->addAction(QStringLiteral("Work"));
    activateFirstEntryWhenShown(&menu);
    EXPECT_EQ(firstMenuEntry(menu), paste);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        menu.popup(QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.activeAction() == paste; }));
        menu.hide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }));
    }

    QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(pin->menuAction());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->role(), QAccessible::MenuItem);
    EXPECT_EQ(entry->text(QAccessible::Name), QStringLiteral("Pin"));
    EXPECT_TRUE(entry->state().hasPopup);
    EXPECT_TRUE(entry->state().expandable);
    EXPECT_TRUE(entry->state().collapsed);

    // Only disabled entries: the first of them, so that something is heard.
    QMenu none;
    QAction *only = none.addAction(QStringLiteral("No mail program"));
    only->setEnabled(false);
    EXPECT_EQ(firstMenuEntry(none), only);
}

} // namespace
} // namespace sw
