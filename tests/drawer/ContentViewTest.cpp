/*
 * Runs the drawer's whole content view against a real history, pinboards and settings, with the
 * clipboard and the clock under the test's control. A test seeds the history, makes the view, then
 * raises commands on the shared navigation state or calls the view directly. It reads the outcome
 * from the clipboard, the toast, the visible list and the recorded hook calls. Effects that the
 * view puts off happen only when the scheduler is run, so checks before and after runPending()
 * tell immediate effects from deferred ones. Searches of large histories can also be held on their
 * worker, which lets a test change things while one is under way.
 */
#include "support/CoreFixture.h"
#include "support/SmallLoadSteps.h"

#include "core/PinboardManager.h"
#include "drawer/cards/CardStrip.h"
#include "drawer/header/DrawerHeader.h"
#include "drawer/panel/ContentView.h"
#include "drawer/panel/EmptyStateView.h"
#include "drawer/panel/Toast.h"
#include "drawer/search/FuzzySearch.h"
#include "drawer/tabs/ClipboardTabButton.h"
#include "support/UnreadableText.h"
#include "ui/Announcer.h"
#include "ui/NavigationState.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;
using Command = NavigationState::Command;
using Type = ClipboardItem::ClipboardType;

class ContentViewTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it creates the settings and defaults used below.
        // The manager is started last, once settings and pinboards are in place.
        CoreFixture::SetUp();
        settings->setPlaySoundEffects(true);
        settings->setPasteAfterSelecting(true);
        pinboards = std::make_unique<PinboardManager>(*defaults);
        startManager();
    }

    void TearDown() override
    {
        // The view holds references to the manager and settings that the base fixture owns, so it
        // has to go before they do.
        view.reset();
        CoreFixture::TearDown();
    }

    // Puts items in the history, newest (index 0) first.
    void seed(const QStringList &texts, Type type = Type::Text)
    {
        QList<ClipboardItem> items;
        for (int i = 0; i < texts.size(); ++i) {
            ClipboardItem item;
            item.type = type;
            item.content = texts.at(i);
            // Times one second apart give a definite order: item 0 is dated now, item 1 a second
            // earlier, and so on.
            item.timestamp = scheduler.now().addSecs(-i);
            items.append(item);
        }
        manager->importItems(items);
        scheduler.runPending();
        // The whole history must equal the given texts, so seed() needs an empty history. Tests
        // that seed in a loop clear it at the end of each round. A failure here leaves only this
        // helper, not the calling test.
        ASSERT_EQ(contents(), texts);
    }

    ContentView &makeView()
    {
        ContentView::Hooks hooks;
        // The hooks only record, so a test can check how often each was called and with what, and
        // nothing really closes or plays.
        hooks.dismiss = [this](bool paste) { dismissals.append(paste); };
        hooks.playSound = [this](const QString &name) { sounds.append(name); };
        // An earlier view is destroyed only after the new one has been built, as the assignment
        // comes last. Tests that need it gone sooner reset it themselves.
        view = std::make_unique<ContentView>(ContentView::Services{*manager,
                                                                   pinboards.get(),
                                                                   *settings,
                                                                   navigation,
                                                                   scheduler,
                                                                   &pasteboard,
                                                                   {},
                                                                   QString()},
                                             hooks);
        view->resize(1000, 308);
        view->show();
        return *view;
    }

    std::optional<QString> clipboardText() const
    {
        return pasteboard.content().stringForType(PasteboardType::String);
    }

    // A history long enough to be searched off the main thread: "item 0" (newest) to
    // "item N-1", one pinboard holding "item 12", and the view open on it with the search
    // held on its worker until the test runs it.
    void openOnLargeHistory()
    {
        QStringList texts;
        // Exactly the number of items from which searches leave the main thread; one fewer would
        // be searched at once and leave nothing to hold.
        for (qsizetype i = 0; i < ContentView::searchOnNextTurnFrom; ++i)
            texts.append(QStringLiteral("item %1").arg(i));
        seed(texts);
        Pinboard board;
        board.name = QStringLiteral("Work");
        pinboards->appendPinboard(board);
        // Place 12 is "item 12" because seed() keeps the given order, newest first.
        pinboards->addItem(manager->historySoFar().at(12).id, board.id);
        makeView();
        // Held only once the view is made, so that the hold is meant for the searches the test
        // starts afterwards.
        scheduler.holdBackground(true);
    }

    // The visible list once the searches under way have handed back their results.
    QStringList shownOnceSearched()
    {
        scheduler.runPending();
        // Handing back a result can start another search, for instance when the inputs changed
        // meanwhile. So workers and main thread take turns until a round finds no background work
        // left.
        while (scheduler.runBackground() > 0)
            scheduler.runPending();
        QStringList out;
        for (const ClipboardItem &item : view->visibleItems())
            out.append(item.content.head());
        return out;
    }

    NavigationState navigation;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<ContentView> view;
    QList<bool> dismissals;
    QStringList sounds;
};

TEST_F(ContentViewTest, ChooseWritesBackMovesToTopAndDismissesWithThePasteSetting)
{
    for (const bool pasteAfter : {true, false}) {
        SCOPED_TRACE(pasteAfter);
        dismissals.clear();
        sounds.clear();
        seed({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        // Set after the seeding and before the choice, so the value passed to the dismiss hook
        // must be that of this round.
        settings->setPasteAfterSelecting(pasteAfter);
        makeView();
        navigation.setSelectedIndex(2);
        navigation.raise(Command::SelectAndDismiss);

        // The view lowers the command as it handles it, so that the same command can be raised
        // again.
        EXPECT_FALSE(navigation.shouldSelectAndDismiss());
        EXPECT_EQ(clipboardText(), QStringLiteral("three"));
        EXPECT_TRUE(pasteboard.holdsOwnWrite());
        EXPECT_EQ(sounds, QStringList{ContentView::chooseSoundName()});
        // The drawer closes on the next turn, reading the setting then.
        EXPECT_TRUE(dismissals.isEmpty());
        scheduler.runPending();
        EXPECT_EQ(dismissals, QList<bool>{pasteAfter});
        EXPECT_EQ(contents().first(), QStringLiteral("three"));
        // The view goes before the history is cleared, and the cleared history lets the next
        // round's seed() pass its exact comparison.
        view.reset();
        manager->clearHistoryNow(true);
    }
}

TEST_F(ContentViewTest, ChooseWithoutAnItemAtTheSelectionDoesNothing)
{
    // An empty list, and a selection past the end (a Ctrl+digit beyond the count).
    for (const int items : {0, 3}) {
        SCOPED_TRACE(items);
        QStringList texts;
        for (int i = 0; i < items; ++i)
            texts.append(QStringLiteral("t%1").arg(i));
        if (items)
            seed(texts);
        makeView();
        // Place 7 is past the end for both counts, 0 and 3, so none of the commands has an item to
        // act on.
        navigation.setSelectedIndex(7);
        // The change count also shows a write that would leave the same text behind, which
        // comparing the text would miss.
        const qint64 before = pasteboard.changeCount();
        for (const Command command : {Command::SelectAndDismiss, Command::PastePlainAndDismiss,
                                      Command::CopyCurrent, Command::DeleteCurrent}) {
            navigation.raise(command);
            // A command without an item must still be lowered; otherwise it would stay raised.
            EXPECT_FALSE(navigation.isRaised(command));
        }
        // Gives a deferred closing the time to happen, so that the empty lists below mean it was
        // never asked for.
        scheduler.advance(1s);
        EXPECT_EQ(pasteboard.changeCount(), before);
        EXPECT_TRUE(dismissals.isEmpty());
        EXPECT_TRUE(sounds.isEmpty());
        EXPECT_FALSE(view->toast()->text());
        EXPECT_EQ(contents(), texts);
    }
}

TEST_F(ContentViewTest, PlainTextChooseWritesOnlyAStringAndLeavesTheItemInPlace)
{
    seed({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // Kept to show that the item is neither moved nor given a new time, unlike an ordinary choice.
    const QDateTime stamp = manager->history().at(1).timestamp;
    makeView();
    navigation.setSelectedIndex(1);
    navigation.raise(Command::PastePlainAndDismiss);

    // The list of types must hold the plain string and nothing else, so that no formatted form
    // goes along with it.
    EXPECT_EQ(pasteboard.content().types, QStringList{PasteboardType::String});
    EXPECT_EQ(clipboardText(), QStringLiteral("two"));
    EXPECT_TRUE(pasteboard.holdsOwnWrite());
    scheduler.advance(1s);
    EXPECT_EQ(dismissals, QList<bool>{true});
    EXPECT_EQ(contents(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(manager->history().at(1).timestamp, stamp);
}

TEST_F(ContentViewTest, CopyShowsTheToastAndKeepsTheDrawerOpen)
{
    seed({QStringLiteral("one"), QStringLiteral("two")});
    makeView();
    navigation.setSelectedIndex(1);
    navigation.raise(Command::CopyCurrent);
    EXPECT_EQ(view->toast()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(clipboardText(), QStringLiteral("two"));
    EXPECT_EQ(sounds.size(), 1);
    scheduler.runPending();
    // The copied item moves to the top only on the next turn. From here on the history is "two",
    // "one", which makes place 1 below the text "one".
    EXPECT_EQ(contents().first(), QStringLiteral("two"));
    EXPECT_TRUE(dismissals.isEmpty());

    // The card's own copy plays no sound.
    view->copyItem(manager->history().at(1));
    EXPECT_EQ(sounds.size(), 1);
    EXPECT_EQ(clipboardText(), QStringLiteral("one"));
}

// A text that cannot be read whole is never handed on shorter: every way of pasting or copying
// it leaves the clipboard as it was, keeps the drawer open and says why.
TEST_F(ContentViewTest, ATextThatCannotBeReadWholeIsNeitherPastedNorCopied)
{
    ClipboardItem broken;
    broken.content = test::unreadableText(dir.filePath(QStringLiteral("elsewhere")));
    broken.timestamp = scheduler.now();
    ClipboardItem older;
    older.content = QStringLiteral("older");
    older.timestamp = scheduler.now().addSecs(-1);
    // The unreadable item is the newest of the two at this point; copying a text next puts that
    // one in front and moves it to place 1, where every way below looks for it.
    manager->importItems({broken, older});
    scheduler.runPending();
    ASSERT_FALSE(manager->history().first().content.isHeld());
    copyText(QStringLiteral("on the clipboard"));
    makeView();

    const struct
    {
        // Each way looks its item up when it runs, not when the table is built, so it acts on the
        // history as it is in that round.
        const char *what;
        std::function<void()> act;
    } ways[] = {
        {"paste", [&] { navigation.raise(Command::SelectAndDismiss); }},
        {"paste as plain text", [&] { navigation.raise(Command::PastePlainAndDismiss); }},
        {"copy", [&] { navigation.raise(Command::CopyCurrent); }},
        {"a click on the card", [&] { view->chooseCard(1); }},
        {"the card's copy", [&] { view->copyItem(manager->history().at(1)); }},
        {"the card's plain paste", [&] { view->pasteItemAsPlainText(manager->history().at(1)); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        // Repeated at the start of every round: an earlier way that had moved, shortened or
        // removed the item would make the following ones test something else.
        ASSERT_EQ(manager->history().at(1).content.size(), ItemText::LongUnits * 2);
        navigation.setSelectedIndex(1);
        const qint64 before = pasteboard.changeCount();
        way.act();
        scheduler.advance(1s);
        // Text and change count are both checked, since clearing the clipboard or writing the same
        // text again would also be a change.
        EXPECT_EQ(pasteboard.changeCount(), before);
        EXPECT_EQ(clipboardText(), QStringLiteral("on the clipboard"));
        EXPECT_EQ(view->toast()->text(), WholeText::unreadableWhy());
        EXPECT_TRUE(dismissals.isEmpty());
        EXPECT_TRUE(sounds.isEmpty());
        EXPECT_EQ(manager->history().at(1).content.size(), ItemText::LongUnits * 2)
            << "left where it was";
    }
}

TEST_F(ContentViewTest, DeleteMovesTheSelectionAndUndoRestoresTheItem)
{
    const struct
    {
        int count;
        int selected;
        // Places after the deletion. With 5 items and the last one (4) selected, four are left and
        // the selection falls back to 3. From 2 it stays at 2, which is now the next item.
        // Deleting the only item leaves 0.
        int expected;
    } cases[] = {{5, 4, 3}, {5, 2, 2}, {5, 0, 0}, {1, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, selected " << c.selected);
        QStringList texts;
        for (int i = 0; i < c.count; ++i)
            texts.append(QStringLiteral("item %1").arg(i));
        seed(texts);
        makeView();
        navigation.setSelectedIndex(c.selected);
        navigation.raise(Command::DeleteCurrent);
        EXPECT_EQ(view->toast()->text(), QStringLiteral("Deleted · Ctrl+Z to undo"));
        // The selection moves at once, before the scheduler runs. It is checked again after the
        // list has caught up, so that the refresh does not shift it a second time.
        EXPECT_EQ(navigation.selectedIndex(), c.expected);
        scheduler.runPending();
        QStringList left = texts;
        left.removeAt(c.selected);
        EXPECT_EQ(contents(), left);
        EXPECT_EQ(view->visibleItems().size(), c.count - 1);
        EXPECT_EQ(navigation.itemCount(), c.count - 1);
        EXPECT_EQ(navigation.selectedIndex(), c.expected);

        manager->undoDelete();
        scheduler.runPending();
        // The comparison is of the whole order, so the item must return to its old place and not
        // to the front.
        EXPECT_EQ(contents(), texts);
        EXPECT_EQ(navigation.itemCount(), c.count);
        view.reset();
        manager->clearHistoryNow(true);
    }
}

TEST_F(ContentViewTest, SearchAndFilterNarrowTheVisibleList)
{
    seed({QStringLiteral("apple pie"), QStringLiteral("banana"), QStringLiteral("cherry")});
    ClipboardItem link;
    link.type = Type::Url;
    link.content = QStringLiteral("https://example.com/apple");
    manager->importItems({link});
    scheduler.runPending();
    makeView();
    ASSERT_EQ(view->visibleItems().size(), 4);
    EXPECT_EQ(navigation.itemCount(), 4);
    // A selection away from the start, so that the return to 0 after the search can be seen.
    navigation.setSelectedIndex(3);

    view->setSearchText(QStringLiteral("apple"));
    // "apple pie" and the link both contain the word. A history this small is searched inside the
    // call, so no scheduler run is needed before the check.
    EXPECT_EQ(view->visibleItems().size(), 2);
    EXPECT_EQ(navigation.selectedIndex(), 0);
    EXPECT_EQ(navigation.itemCount(), 2);
    EXPECT_EQ(view->cardStrip()->items(), view->visibleItems());

    // The filter works together with the search text: of the two matches only the link is left.
    view->setSelectedFilter(FilterTag::Links);
    ASSERT_EQ(view->visibleItems().size(), 1);
    EXPECT_EQ(view->visibleItems().first().content, link.content);
    // The selected id follows the list even when the index does not change: place 0 was selected
    // before the filter too.
    EXPECT_EQ(navigation.selectedItemId(), link.id);
    EXPECT_TRUE(view->isFilterRowShown());

    view->setSearchText(QStringLiteral("zzz"));
    EXPECT_TRUE(view->visibleItems().isEmpty());
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_EQ(view->emptyStateView()->state().title,
              QStringLiteral("No results for \u201czzz\u201d"));
    // With an empty list there is no item to name, so the id is empty although an index is still
    // kept.
    EXPECT_FALSE(navigation.selectedItemId());

    view->setSearchText(QString());
    view->setSelectedFilter(FilterTag::All);
    EXPECT_EQ(view->visibleItems().size(), 4);
    EXPECT_FALSE(view->isShowingEmptyState());
    // The row needs a search text or a filter to stay; with both back at their defaults it goes
    // again.
    EXPECT_FALSE(view->isFilterRowShown());
}

TEST_F(ContentViewTest, PinboardTabsStepAndWrapAndDeleteUnpins)
{
    seed({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    makeView();
    // No pinboards: the steps change nothing.
    navigation.raise(Command::MovePinboardLeft);
    navigation.raise(Command::MovePinboardRight);
    EXPECT_TRUE(view->viewMode().isClipboard());

    Pinboard a{QUuid::createUuid(), QStringLiteral("A"), PinboardColor::Red, {}};
    Pinboard b{QUuid::createUuid(), QStringLiteral("B"), PinboardColor::Blue, {}};
    Pinboard c{QUuid::createUuid(), QStringLiteral("C"), PinboardColor::Green, {}};
    for (const Pinboard &board : {a, b, c})
        pinboards->appendPinboard(board);
    // All three items go on A, so that it has a last card whose removal can move the selection.
    for (const ClipboardItem &item : manager->history())
        pinboards->addItem(item.id, a.id);

    // Gives the name of the shown pinboard, or "-" for the clipboard.
    const auto shown = [&] {
        return view->viewMode().pinboard ? view->viewMode().pinboard->name : QStringLiteral("-");
    };
    // The tabs form a ring of clipboard, A, B, C. A step left from the clipboard wraps to C, a
    // step right from C comes back to it, and the next step right reaches A.
    navigation.raise(Command::MovePinboardLeft);
    EXPECT_EQ(shown(), "C");
    navigation.raise(Command::MovePinboardRight);
    EXPECT_EQ(shown(), "-");
    navigation.raise(Command::MovePinboardRight);
    EXPECT_EQ(shown(), "A");
    EXPECT_EQ(view->visibleItems().size(), 3);

    // The Delete key unpins on a pinboard tab; the last card's removal selects the new last.
    navigation.setSelectedIndex(2);
    navigation.raise(Command::DeleteCurrent);
    EXPECT_EQ(view->toast()->text(), QStringLiteral("Removed from A"));
    EXPECT_EQ(view->visibleItems().size(), 2);
    EXPECT_EQ(navigation.selectedIndex(), 1);
    // Only the pin is gone; the history still holds all three items.
    EXPECT_EQ(manager->history().size(), 3);

    // A tab move while the shown pinboard was deleted elsewhere lands on the clipboard.
    navigation.setSelectedIndex(1);
    // Deleted through the manager and not through the view, while its tab is the one shown. The
    // next step left then has no place to start from, and must not lead to C.
    pinboards->deletePinboard(a.id);
    navigation.raise(Command::MovePinboardLeft);
    EXPECT_EQ(shown(), "-");
    EXPECT_EQ(navigation.selectedIndex(), 0);
    EXPECT_EQ(navigation.itemCount(), 3);
}

TEST_F(ContentViewTest, CardMenuActsOnItsCardAndPinsToThePinboardsOfThatMoment)
{
    seed({QStringLiteral("one"), QStringLiteral("two")});
    Pinboard work{QUuid::createUuid(), QStringLiteral("Work"), PinboardColor::Blue, {}};
    pinboards->appendPinboard(work);
    makeView();
    // Finds the first entry whose text starts with the prefix, looking through the menu and one
    // level of submenus. It returns null when there is none, so callers check before they trigger.
    const auto entry = [](QMenu *menu, const QString &prefix) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text().startsWith(prefix))
                return action;
            if (action->menu()) {
                for (QAction *inner : action->menu()->actions()) {
                    if (inner->text().startsWith(prefix))
                        return inner;
                }
            }
        }
        return nullptr;
    };

    view->openCardMenu(1, QPoint(20, 20));
    ASSERT_NE(view->cardMenu(), nullptr);
    QAction *pin = entry(view->cardMenu(), QStringLiteral("Work"));
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->isChecked());
    pin->trigger();
    EXPECT_EQ(view->toast()->text(), QStringLiteral("Pinned to Work"));
    // The menu was opened on place 1, so the pinned id must be that of "two" and not of the first
    // card.
    EXPECT_EQ(pinboards->pinboards().first().itemIds, QList<QUuid>{manager->history().at(1).id});
    view->cardMenu()->close();

    // The list changes under an open menu: its entries still act on their own card.
    view->openCardMenu(1, QPoint(20, 20));
    // Fetched before the list changes. The newer item then pushes "two" from place 1 to place 2,
    // so an entry that remembered its place would delete "one". What is left, "zero" and "one",
    // shows that it kept its item.
    QAction *remove = entry(view->cardMenu(), QStringLiteral("Delete"));
    ASSERT_NE(remove, nullptr);
    ClipboardItem newer;
    newer.content = QStringLiteral("zero");
    newer.timestamp = scheduler.now().addSecs(10);
    manager->importItems({newer});
    // The list must really have moved before the entry is triggered, or the test would pass for an
    // entry bound to a place.
    scheduler.runPending();
    remove->trigger();
    scheduler.runPending();
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("zero"), QStringLiteral("one")}));
    EXPECT_EQ(view->toast()->text(), QStringLiteral("Deleted · Ctrl+Z to undo"));
}

// A drawer opened while a large history still loads shows its newest items at once, counts
// nothing until the count is the whole, and a search looks through the whole history at once.
TEST_F(ContentViewTest, ADrawerOpenedDuringALargeLoadShowsTheNewestThenSearchesTheWhole)
{
    // Lives until the end of the test, so it covers both the start of the load and its finish.
    const test::SmallLoadSteps inSteps;
    constexpr int Count = 200;
    test::writeNumberedHistory(historyPath(), *rtf, scheduler, Count);
    // The manager from SetUp() started before this history was written, so a new one is needed to
    // load it.
    manager.reset();
    startManager();
    ASSERT_TRUE(manager->isLoading());
    // With counts switched on, a missing number below can only come from the unfinished load.
    settings->setShowItemCount(true);
    makeView();
    scheduler.runPending();
    const qsizetype newest = view->visibleItems().size();
    // Some items but not all: none would mean that the drawer waited for the load, and all 200
    // would leave nothing for the search to bring in.
    EXPECT_GT(newest, 0);
    EXPECT_LT(newest, Count);
    EXPECT_EQ(view->header()->clipboardTab()->itemCount(), std::nullopt);

    // With 200 items, numbered below 200, this text matches exactly one of them.
    view->setSearchText(QStringLiteral("item 190"));
    scheduler.advance(1ms); // well before the rest would be read unasked
    EXPECT_FALSE(manager->isLoading());
    ASSERT_EQ(view->visibleItems().size(), 1);
    EXPECT_EQ(view->visibleItems().first().content, QStringLiteral("item 190"));
    view->setSearchText(QString());
    // Clearing the text shows the whole history, as the search made the manager finish its load.
    // Only now may the tab show a count.
    EXPECT_EQ(view->visibleItems().size(), Count);
    EXPECT_EQ(view->header()->clipboardTab()->itemCount(), Count);
}

// A search of a large history runs on a worker: the strip keeps the last list meanwhile, with
// nothing said of a result not in yet, and keys typed meanwhile are taken. The newest text's
// result is the one shown and told.
TEST_F(ContentViewTest, ALargeHistoryKeepsItsListUntilTheNewestSearchIsIn)
{
    openOnLargeHistory();
    view->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->windowHandle(); }));
    // Kept as the list that must stay on screen, unchanged, until a result is handed back.
    const QList<ClipboardItem> all = view->visibleItems();
    ASSERT_EQ(all.size(), ContentView::searchOnNextTurnFrom);

    // The third text matches nothing. An empty state shown while its search is still held would
    // speak of a result that is not in.
    for (const QString &typed : {QStringLiteral("item 1"), QStringLiteral("item 19"),
                                 QStringLiteral("item 1999x"), QStringLiteral("item 1999")}) {
        view->setSearchText(typed);
        scheduler.runPending();
        EXPECT_EQ(view->searchText(), typed);
        EXPECT_EQ(view->visibleItems(), all) << typed.toStdString();
        EXPECT_EQ(view->cardStrip()->items(), all);
        EXPECT_FALSE(view->isShowingEmptyState());
    }
    // Twice the delay, so that an announcement timed from typing instead of from the result would
    // have come by now.
    scheduler.advance(ContentView::resultsAnnouncementDelay * 2);
    EXPECT_EQ(view->announcer()->message(), QString());

    // Four texts were typed but only the last may decide the list. A late result for "item 1"
    // would bring in far more than one item.
    EXPECT_EQ(shownOnceSearched(), QStringList{QStringLiteral("item 1999")});
    EXPECT_EQ(navigation.itemCount(), 1);
    EXPECT_EQ(navigation.selectedItemId(), view->visibleItems().first().id);
    scheduler.advance(ContentView::resultsAnnouncementDelay);
    EXPECT_EQ(view->announcer()->message(), QStringLiteral("1 result"));
}

// Whatever changes the drawer's inputs during a search of a large history abandons it: the
// list shown is that of the inputs as they are now, never the abandoned search's ("item 12"
// matches 111 items).
TEST_F(ContentViewTest, ALargeHistorySearchSupersededMidwayShowsTheCurrentInputs)
{
    // The texts of the first count items, in the order openOnLargeHistory() puts them in the
    // history.
    const auto first = [](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out.append(QStringLiteral("item %1").arg(i));
        return out;
    };
    const struct
    {
        const char *name;
        std::function<void()> change;
        // Called only after the change has been made, so an expectation may read the history as it
        // then is.
        std::function<QStringList()> expected;
    } rows[] = {
        {"a key", [this] { view->setSearchText(QStringLiteral("item 1999")); },
         [] { return QStringList{QStringLiteral("item 1999")}; }},
        {"Escape clearing the field", [this] { navigation.raise(Command::ClearAndCloseSearch); },
         [&] { return first(int(ContentView::searchOnNextTurnFrom)); }},
        {"a history change",
         [this] {
             // The new item matches the search as well, so a list worked out from the old history
             // would lack it. The expected list comes from a direct search of the history with the
             // item in it.
             ClipboardItem added;
             added.content = QStringLiteral("item 12 again");
             added.timestamp = scheduler.now().addSecs(10);
             manager->importItems({added});
         },
         [this] {
             QStringList out;
             for (const ClipboardItem &item :
                  FuzzySearch::search(QStringLiteral("item 12"), manager->historySoFar()))
                 out.append(item.content.head());
             return out;
         }},
        {"a filter", [this] { view->setSelectedFilter(FilterTag::Links); },
         [] { return QStringList(); }},
        {"a pinboard's tab", [this] { view->selectPinboard(pinboards->pinboards().first()); },
         [] { return QStringList{QStringLiteral("item 12")}; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        openOnLargeHistory();
        view->setSearchText(QStringLiteral("item 12"));
        // Lets the search start before the change, so that the change meets one already under way
        // and not one still waiting to begin.
        scheduler.runPending();
        row.change();
        EXPECT_EQ(shownOnceSearched(), row.expected());
        // The list, the cards and the count must agree; a result that reached only one of them
        // would show here.
        EXPECT_EQ(view->cardStrip()->items(), view->visibleItems());
        EXPECT_EQ(navigation.itemCount(), view->visibleItems().size());
        // Undoes what openOnLargeHistory() set up. The hold is lifted and the history emptied for
        // the next seed(), and the pinboards are removed so that the first one is always that of
        // the current round.
        scheduler.holdBackground(false);
        view.reset();
        manager->clearHistoryNow(true);
        for (const Pinboard &board : pinboards->pinboards())
            pinboards->deletePinboard(board.id);
        scheduler.runPending();
    }
}

// A drawer closed during a search of a large history leaves the worker nothing of its own to
// touch: the search stops, and its result goes nowhere.
TEST_F(ContentViewTest, ADrawerClosedDuringALargeSearchDropsIt)
{
    openOnLargeHistory();
    view->setSearchText(QStringLiteral("item 12"));
    scheduler.runPending();
    // The search is still held at this point, so its worker runs only after the view has been
    // destroyed.
    view.reset();
    // Finishes the abandoned search, then gives its result the chance to be delivered. Both have
    // to pass without touching the destroyed view.
    scheduler.runBackground();
    scheduler.runPending();
    // A new drawer searches afresh.
    scheduler.holdBackground(false);
    makeView();
    view->setSearchText(QStringLiteral("item 1999"));
    scheduler.runPending();
    // One match shows that the earlier search left nothing behind that would block or replace the
    // new one.
    ASSERT_EQ(view->visibleItems().size(), 1);
}

} // namespace
} // namespace sw
