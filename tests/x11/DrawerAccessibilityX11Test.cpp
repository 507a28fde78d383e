// The drawer as a screen-reader user meets it: the real program in this process, keys typed on
// the X server, and an AT-SPI client reading the tree and hearing the events as Orca does.
#include "core/ClipboardManager.h"
#include "core/ContentDetector.h"
#include "core/PinboardManager.h"
#include "drawer/filters/FilterPillRow.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "shell/DrawerController.h"
#include "support/XvfbSession.h"
#include "x11/AtSpiInProcessTest.h"
#include "x11/WaitTimes.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace sw::test {
namespace {

const QString ListItemRole = QStringLiteral("list item");
const QString NotificationRole = QStringLiteral("notification");

bool isShownNotification(const AtSpiEvent &event, const QString &name)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1 &&
           event.source.role == NotificationRole && event.source.name == name;
}

bool isFocus(const AtSpiEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1;
}

class DrawerAccessibilityX11Test : public AtSpiInProcessTest
{
protected:
    // Waits until the last focus told since the last clear is the card whose name starts with
    // `card`: the card a screen reader is on, whatever came before. With `afterList`, only once
    // the list itself was told focused too (Qt tells it as the strip takes the keyboard), so
    // that a card told before the list does not count.
    bool waitForFocusedCard(const QString &card, bool afterList = false)
    {
        QList<AtSpiEvent> events;
        const bool told = QTest::qWaitFor(
            [&] {
                events = client.events();
                const AtSpiEvent *last = nullptr;
                bool list = false;
                for (const AtSpiEvent &e : std::as_const(events)) {
                    if (!isFocus(e))
                        continue;
                    last = &e;
                    list = list || e.source.role == QStringLiteral("list");
                }
                return last && (list || !afterList) && last->source.role == ListItemRole &&
                       last->source.name.startsWith(card);
            },
            WaitMs);
        if (!told) {
            QString log;
            for (const AtSpiEvent &e : std::as_const(events))
                log += e.toString() + u'\n';
            ADD_FAILURE() << "the focus did not end on the card \"" << card.toStdString()
                          << "\"; the events were:\n"
                          << log.toStdString();
        }
        return told;
    }

    void addText(const QString &text)
    {
        ClipboardItem item;
        item.content = text;
        item.type = ClipboardItem::ClipboardType::Text;
        item.timestamp = QDateTime::currentDateTimeUtc();
        item.detectedTags = ContentDetector::detect(text);
        app->clipboardManager().addToHistory(item);
    }

    void addLink(const QString &url)
    {
        ClipboardItem item;
        item.content = url;
        item.type = ClipboardItem::ClipboardType::Url;
        item.timestamp = QDateTime::currentDateTimeUtc();
        app->clipboardManager().addToHistory(item);
    }

    // Opens the drawer and waits until it has the keyboard and shows its cards.
    void openDrawer(int cards)
    {
        app->showDrawer();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ContentPanel *panel = app->drawer()->contentWindow();
                view = panel ? panel->findChild<ContentView *>() : nullptr;
                return view && view->isVisible() && view->window()->isActiveWindow() &&
                       view->visibleItems().size() == cards;
            },
            WaitMs))
            << "the drawer did not open with " << cards << " cards";
        // What the screen reader reads is the test's to check; here only that it reads it.
        ASSERT_TRUE(client.tree(pid(), 2)) << client.error().toStdString();
    }

    static bool key(const QString &keys)
    {
        int rc = -1;
        XvfbSession::run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, 5000, {}, &rc);
        return rc == 0;
    }

    std::optional<AtSpiNode> cardList()
    {
        return waitForNode([](const AtSpiNode &n) { return n.role == QStringLiteral("list"); },
                           QStringLiteral("card list"));
    }

    ContentView *view = nullptr;
};

// The cards are a named list of items; the selected one is selected, and a move of the selection
// with Right is heard as the new item with what the card shows.
TEST_F(DrawerAccessibilityX11Test, RightTellsTheNewlySelectedCardWithKindTimeAndCount)
{
    addText(QStringLiteral("{\"a\": 1}"));
    addText(QStringLiteral("hello world"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(2));

    const auto list = cardList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->name, QStringLiteral("Clipboard")) << list->toString().toStdString();
    ASSERT_EQ(list->children.size(), 2) << list->toString().toStdString();
    for (const AtSpiNode &card : list->children) {
        EXPECT_EQ(card.role, ListItemRole) << card.toString().toStdString();
        EXPECT_TRUE(card.has(QStringLiteral("selectable")) && card.has(QStringLiteral("focusable")))
            << card.toString().toStdString();
    }
    EXPECT_TRUE(list->children.at(0).has(QStringLiteral("selected")));
    EXPECT_FALSE(list->children.at(1).has(QStringLiteral("selected")));
    EXPECT_TRUE(list->children.at(0).name.startsWith(QStringLiteral("Text, hello world")))
        << list->children.at(0).toString().toStdString();

    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Right")));
    // Heard: the focus moving to the item, or (with the keyboard in the search field) the item
    // announced. Either way its kind, its age and its count.
    const auto told = waitForEvent(
        [](const AtSpiEvent &e) {
            const bool focus = e.type == QStringLiteral("object:state-changed:focused") &&
                               e.detail1 == 1 && e.source.role == ListItemRole;
            const bool announced = e.type == QStringLiteral("object:state-changed:showing") &&
                                   e.detail1 == 1 && e.source.role == NotificationRole;
            return (focus || announced) && e.source.name.contains(QStringLiteral("{\"a\": 1}"));
        },
        QStringLiteral("the second card"));
    ASSERT_TRUE(told);
    for (const QString &part : {QStringLiteral("JSON"), QStringLiteral("8 characters")})
        EXPECT_TRUE(told->source.name.contains(part)) << told->toString().toStdString();
    // The age is the wall clock's: a slow build reaches the drawer seconds after the copy.
    static const QRegularExpression age(QStringLiteral(", (Just now|\\d+ sec\\. ago),"));
    EXPECT_TRUE(told->source.name.contains(age)) << told->toString().toStdString();
    EXPECT_TRUE(waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:selected") && e.detail1 == 1 &&
                   e.source.role == ListItemRole &&
                   e.source.name.contains(QStringLiteral("{\"a\": 1}"));
        },
        QStringLiteral("the second card selected")));

    const auto after = cardList();
    ASSERT_TRUE(after && after->children.size() == 2);
    EXPECT_FALSE(after->children.at(0).has(QStringLiteral("selected")));
    EXPECT_TRUE(after->children.at(1).has(QStringLiteral("selected")));
}

// The selected card is where a screen reader is whenever the drawer opens: told focused after
// the list itself, not before it (the last focus told is what is read).
TEST_F(DrawerAccessibilityX11Test, OpeningTellsTheSelectedCardAfterTheList)
{
    addText(QStringLiteral("older"));
    addText(QStringLiteral("newer"));
    client.clearEvents();
    ASSERT_NO_FATAL_FAILURE(openDrawer(2));
    EXPECT_TRUE(waitForFocusedCard(QStringLiteral("Text, newer"), true));
}

// A deletion and its undo put another item under the selection without moving its index: the
// card now selected is told each time, and so is the card a tab switch selects, also after an
// empty pinboard.
TEST_F(DrawerAccessibilityX11Test, DeleteUndoAndTabSwitchesTellTheCardNowSelected)
{
    for (const char *name : {"Work", "Empty"}) {
        Pinboard board;
        board.name = QString::fromLatin1(name);
        app->pinboardManager().appendPinboard(board);
    }
    addText(QStringLiteral("first"));
    addText(QStringLiteral("second"));
    addText(QStringLiteral("third"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(3));
    app->pinboardManager().addItem(view->visibleItems().value(2).id,
                                   app->pinboardManager().pinboards().value(0).id);
    ASSERT_TRUE(waitForFocusedCard(QStringLiteral("Text, third")));

    const struct
    {
        QString keys;
        QString card;
    } steps[] = {
        {QStringLiteral("Delete"), QStringLiteral("Text, second")},
        {QStringLiteral("ctrl+z"), QStringLiteral("Text, third")},
        {QStringLiteral("ctrl+Right"), QStringLiteral("Text, first")},
        // An empty pinboard, then the cards again: they take the keyboard back.
        {QStringLiteral("ctrl+Right"), QString()},
        {QStringLiteral("ctrl+Right"), QStringLiteral("Text, third")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys.toStdString());
        client.clearEvents();
        ASSERT_TRUE(key(step.keys));
        if (step.card.isEmpty())
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->isShowingEmptyState(); }, WaitMs));
        else
            EXPECT_TRUE(waitForFocusedCard(step.card));
    }
    EXPECT_EQ(QApplication::focusWidget(), view->cardStrip());
}

// Escape that clears a search gives the keyboard back to the cards, not to the header's next
// control, and the selected card is told.
TEST_F(DrawerAccessibilityX11Test, EscapeClearingASearchGivesTheKeyboardBackToTheCards)
{
    addText(QStringLiteral("apple"));
    addText(QStringLiteral("banana"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(2));
    ASSERT_TRUE(key(QStringLiteral("a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->searchText() == u"a"_qs; }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QApplication::focusWidget() && QApplication::focusWidget() != view->cardStrip();
        },
        WaitMs));
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->searchText().isEmpty(); }, WaitMs));
    EXPECT_TRUE(waitForFocusedCard(QStringLiteral("Text, banana")));
    EXPECT_EQ(QApplication::focusWidget(), view->cardStrip());
}

// The header's tabs are one tab list: Clipboard and the pinboards are page tabs, the one shown
// selected, each with a press action; and no "layered pane" is on the way to the cards.
TEST_F(DrawerAccessibilityX11Test, TheTabsAreATabListWithOneSelectedTab)
{
    Pinboard work;
    work.name = QStringLiteral("Work");
    app->pinboardManager().appendPinboard(work);
    addText(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(1));

    const auto tabList = [&] {
        return waitForNode(
            [](const AtSpiNode &n) { return n.role == QStringLiteral("page tab list"); },
            QStringLiteral("the tab list"));
    };
    auto list = tabList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->children.size(), 2) << list->toString().toStdString();
    const AtSpiNode &clipboard = list->children.at(0);
    const AtSpiNode &board = list->children.at(1);
    EXPECT_EQ(clipboard.role, QStringLiteral("page tab")) << clipboard.toString().toStdString();
    EXPECT_EQ(clipboard.name, QStringLiteral("Clipboard"));
    EXPECT_TRUE(clipboard.has(QStringLiteral("selected")));
    EXPECT_EQ(board.role, QStringLiteral("page tab")) << board.toString().toStdString();
    EXPECT_EQ(board.name, QStringLiteral("Work pinboard, 0 items"));
    EXPECT_FALSE(board.has(QStringLiteral("selected")));
    EXPECT_FALSE(board.description.contains(QStringLiteral("selected")))
        << "selected is a state, not a description";
    for (const AtSpiNode *tab : {&clipboard, &board})
        EXPECT_TRUE(tab->actions.contains(QStringLiteral("Press")))
            << tab->toString().toStdString();

    const auto tree = client.tree(pid());
    ASSERT_TRUE(tree);
    EXPECT_EQ(
        tree->find([](const AtSpiNode &n) { return n.role == QStringLiteral("layered pane"); }),
        nullptr);

    // Pressed, the pinboard's tab is shown and told selected.
    client.clearEvents();
    ASSERT_TRUE(client.doAction(pid(), board.path, QStringLiteral("Press")))
        << client.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->viewMode().isClipboard(); }, WaitMs));
    EXPECT_TRUE(waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:selected") && e.detail1 == 1 &&
                   e.source.role == QStringLiteral("page tab") &&
                   e.source.name == QStringLiteral("Work pinboard, 0 items");
        },
        QStringLiteral("the pinboard's tab selected")));
    list = tabList();
    ASSERT_TRUE(list && list->children.size() == 2);
    EXPECT_FALSE(list->children.at(0).has(QStringLiteral("selected")));
    EXPECT_TRUE(list->children.at(1).has(QStringLiteral("selected")));
}

// Ctrl+C shows "Copied" as a notification each time, the same text again too.
TEST_F(DrawerAccessibilityX11Test, EveryCopiedToastIsHeard)
{
    addText(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        client.clearEvents();
        ASSERT_TRUE(key(QStringLiteral("ctrl+c")));
        EXPECT_TRUE(waitForEvent(
            [](const AtSpiEvent &e) { return isShownNotification(e, QStringLiteral("Copied")); },
            QStringLiteral("\"Copied\"")));
    }
}

// Switching tabs with Ctrl+Left and Ctrl+Right and the number of search results are announced.
TEST_F(DrawerAccessibilityX11Test, PinboardSwitchesAndResultCountsAreAnnounced)
{
    Pinboard work;
    work.name = QStringLiteral("Work");
    app->pinboardManager().appendPinboard(work);
    addText(QStringLiteral("apple pie"));
    addText(QStringLiteral("banana bread"));
    addText(QStringLiteral("apple tart"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(3));

    const struct
    {
        QString keys;
        QString heard;
    } steps[] = {
        {QStringLiteral("ctrl+Right"), QStringLiteral("Work pinboard, 0 items")},
        {QStringLiteral("ctrl+Left"), QStringLiteral("Clipboard")},
        {QStringLiteral("a"), QStringLiteral("3 results")},
        {QStringLiteral("p"), QStringLiteral("2 results")},
        {QStringLiteral("z"), QStringLiteral("No results for \u201capz\u201d")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys.toStdString());
        client.clearEvents();
        ASSERT_TRUE(key(step.keys));
        EXPECT_TRUE(waitForEvent(
            [&](const AtSpiEvent &e) { return isShownNotification(e, step.heard); }, step.heard));
    }
}

// The Menu key and Shift+F10 open the selected card's menu, as a secondary click does.
TEST_F(DrawerAccessibilityX11Test, MenuKeyAndShiftF10OpenTheSelectedCardsMenu)
{
    addText(QStringLiteral("older"));
    addText(QStringLiteral("newer"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(2));
    ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->selectedItem()->content == u"older"_qs; }, WaitMs));

    for (const QString &keys : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        SCOPED_TRACE(keys.toStdString());
        ASSERT_TRUE(key(keys));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->cardMenu() && view->cardMenu()->isVisible(); }, WaitMs))
            << "no card menu";
        // A real menu that opens on its first entry, heard at once; the next entries as the
        // arrows reach them (Qt keeps popups out of the tree: a screen reader follows them by
        // their focus).
        const auto entry = waitForEvent(
            [](const AtSpiEvent &e) {
                return isFocus(e) && e.source.role == QStringLiteral("menu item");
            },
            QStringLiteral("the menu's first entry"));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->source.name, view->cardMenu()->actions().value(0)->text());
        client.clearEvents();
        ASSERT_TRUE(key(QStringLiteral("Down")));
        EXPECT_TRUE(waitForEvent(
            [&](const AtSpiEvent &e) {
                return isFocus(e) && e.source.role == QStringLiteral("menu item") &&
                       !e.source.name.isEmpty() && e.source.name != entry->source.name;
            },
            QStringLiteral("the next menu entry")));
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->cardMenu(); }, WaitMs));
        EXPECT_TRUE(view->isVisible()) << "Escape closed the drawer with the menu";
        // Back on the cards: the selected card is told again.
        EXPECT_TRUE(waitForFocusedCard(QStringLiteral("Text, older")));
        client.clearEvents();
    }
}

// An entry that opens a submenu says so ("Pin"): it is expandable, collapsed until open (Qt's
// bridge does not pass on its having a popup).
TEST_F(DrawerAccessibilityX11Test, ASubmenuEntryTellsThatItOpensOne)
{
    Pinboard work;
    work.name = QStringLiteral("Work");
    app->pinboardManager().appendPinboard(work);
    addText(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(1));
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("shift+F10")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->cardMenu() && view->cardMenu()->isVisible(); }, WaitMs));
    std::optional<AtSpiEvent> pin;
    for (int i = 0; i < 12 && !pin; ++i) {
        pin = client.waitForEvent(
            [](const AtSpiEvent &e) {
                return isFocus(e) && e.source.role == QStringLiteral("menu item") &&
                       e.source.name == QStringLiteral("Pin");
            },
            1000);
        if (!pin) {
            ASSERT_TRUE(key(QStringLiteral("Down")));
        }
    }
    ASSERT_TRUE(pin) << client.eventLog().toStdString();
    for (const QString &state : {QStringLiteral("expandable"), QStringLiteral("collapsed")})
        EXPECT_TRUE(pin->source.has(state)) << pin->toString().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
}

// The filter pills are a group of radio buttons: named, reached by Tab, chosen by Space or by
// their action, and the one checked is the filter the drawer shows.
TEST_F(DrawerAccessibilityX11Test, FilterPillsAreRadioButtonsThatTellTheTruth)
{
    addLink(QStringLiteral("https://example.com/"));
    addText(QStringLiteral("plain text"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(2));
    // Searching shows the pills.
    ASSERT_TRUE(key(QStringLiteral("e")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isFilterRowShown(); }, WaitMs));

    const auto pill = [&](const QString &name) {
        return waitForNode(nodeWith(QStringLiteral("radio button"), name), name);
    };
    const auto links = pill(QStringLiteral("Show Links"));
    ASSERT_TRUE(links);
    EXPECT_FALSE(links->has(QStringLiteral("checked")));
    EXPECT_TRUE(links->has(QStringLiteral("focusable")));
    EXPECT_TRUE(pill(QStringLiteral("Show All"))->has(QStringLiteral("checked")));

    // The action does what a click does.
    ASSERT_TRUE(client.doAction(pid(), links->path, links->actions.value(0)))
        << client.error().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->selectedFilter() == FilterTag::Links; }, WaitMs));
    EXPECT_EQ(view->visibleItems().size(), 1);
    EXPECT_TRUE(pill(QStringLiteral("Show Links"))->has(QStringLiteral("checked")));
    EXPECT_FALSE(pill(QStringLiteral("Show All"))->has(QStringLiteral("checked")));

    // By the keyboard alone: Tab to "Show All", Space.
    client.clearEvents();
    bool reached = false;
    for (int i = 0; i < 20 && !reached; ++i) {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        const auto focused = client.waitForEvent(
            [](const AtSpiEvent &e) {
                return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1;
            },
            WaitMs);
        ASSERT_TRUE(focused) << client.eventLog().toStdString();
        reached = focused->source.role == QStringLiteral("radio button") &&
                  focused->source.name == QStringLiteral("Show All");
        client.clearEvents();
    }
    ASSERT_TRUE(reached) << "Tab never reached \"Show All\"";
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedFilter() == FilterTag::All; }, WaitMs));
    EXPECT_TRUE(pill(QStringLiteral("Show All"))->has(QStringLiteral("checked")));
    EXPECT_FALSE(pill(QStringLiteral("Show Links"))->has(QStringLiteral("checked")));
}

// The drawer is a frame with a name, the new pinboard's name field and its colour row are named.
TEST_F(DrawerAccessibilityX11Test, TheDrawerAndItsPinboardEditorAreNamed)
{
    addText(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(1));
    EXPECT_TRUE(waitForNode(nodeWith(QStringLiteral("frame"), QStringLiteral("Stashwell")),
                            QStringLiteral("the drawer's frame")));

    view->createNewPinboard();
    const auto field = waitForNode(
        [](const AtSpiNode &n) {
            return n.role == QStringLiteral("text") && n.name == QStringLiteral("Pinboard name");
        },
        QStringLiteral("the new pinboard's name field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->has(QStringLiteral("focused"))) << field->toString().toStdString();
}

// The first-run guide's window is a named dialog (whose step a screen reader reads).
TEST_F(DrawerAccessibilityX11Test, TheGuideWindowIsANamedDialog)
{
    app->showWelcome();
    EXPECT_TRUE(waitForNode(nodeWith(QStringLiteral("dialog"), QStringLiteral("Stashwell Setup")),
                            QStringLiteral("the guide's dialog")));
}

// The colour row of a pinboard tab's menu is named, reached with the arrows, and its colours are
// named radio buttons, the pinboard's own checked.
TEST_F(DrawerAccessibilityX11Test, ThePinboardColourRowIsNamedColourByColour)
{
    Pinboard work;
    work.name = QStringLiteral("Work");
    work.color = PinboardColor::Blue;
    app->pinboardManager().appendPinboard(work);
    addText(QStringLiteral("first"));
    ASSERT_NO_FATAL_FAILURE(openDrawer(1));

    // Tab to the pinboard's tab; its menu from the keyboard.
    client.clearEvents();
    bool reached = false;
    for (int i = 0; i < 20 && !reached; ++i) {
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        const auto focused = client.waitForEvent(
            [](const AtSpiEvent &e) {
                return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1;
            },
            WaitMs);
        ASSERT_TRUE(focused) << client.eventLog().toStdString();
        reached = focused->source.name == QStringLiteral("Work pinboard, 0 items");
        client.clearEvents();
    }
    ASSERT_TRUE(reached) << "Tab never reached the pinboard's tab";
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Menu")));
    // Downs sent before the menu is up would go to the tab row.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        },
        WaitMs))
        << "no pinboard menu";

    // Down to the row: its colours are heard as they are reached.
    std::optional<AtSpiEvent> colour;
    for (int i = 0; i < 6 && !colour; ++i) {
        ASSERT_TRUE(key(QStringLiteral("Down")));
        colour = client.waitForEvent(
            [](const AtSpiEvent &e) {
                return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1 &&
                       e.source.role == QStringLiteral("radio button");
            },
            5000);
    }
    ASSERT_TRUE(colour) << client.eventLog().toStdString();
    EXPECT_EQ(colour->source.name, QStringLiteral("Blue")) << colour->toString().toStdString();
    EXPECT_TRUE(colour->source.has(QStringLiteral("checked")));
    client.clearEvents();
    ASSERT_TRUE(key(QStringLiteral("Right")));
    const auto next = waitForEvent(
        [](const AtSpiEvent &e) {
            return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1 &&
                   e.source.role == QStringLiteral("radio button");
        },
        QStringLiteral("the next colour"));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->source.has(QStringLiteral("checked")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->pinboardManager().pinboards().value(0).color != PinboardColor::Blue; },
        WaitMs));
}

} // namespace
} // namespace sw::test
