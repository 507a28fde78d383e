/*
 * Runs the tab row inside a complete content view, with a real pinboard manager, history and
 * settings behind it. User actions go in through the widgets, and the results are checked in three
 * places: the defaults file, the view's current mode and the row itself. The view mode carries its
 * own copy of the shown pinboard, so many tests check that this copy follows a change. Pinboard
 * changes show at once, while clicks, drops and setting changes need the manual scheduler to be
 * run or advanced. A view must be made before the row helpers are used.
 */
#include "support/CoreFixture.h"

#include "core/PinboardManager.h"
#include "drawer/cards/CardStrip.h"
#include "drawer/drag/DragState.h"
#include "drawer/header/DrawerHeader.h"
#include "drawer/header/HeaderIconButton.h"
#include "drawer/panel/ContentView.h"
#include "drawer/panel/Toast.h"
#include "drawer/tabs/ClipboardTabButton.h"
#include "drawer/tabs/PinboardColorPicker.h"
#include "drawer/tabs/PinboardDrop.h"
#include "drawer/tabs/PinboardEditView.h"
#include "drawer/tabs/PinboardEditing.h"
#include "drawer/tabs/PinboardTabRow.h"
#include "ui/NavigationState.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

class PinboardTabsTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the pinboard manager is built on its defaults, and
        // the history manager has to be started before items can be imported.
        CoreFixture::SetUp();
        pinboards = std::make_unique<PinboardManager>(*defaults);
        startManager();
        ClipboardItem one;
        one.content = QStringLiteral("one");
        ClipboardItem two;
        two.content = QStringLiteral("two");
        manager->importItems({one, two});
        scheduler.runPending();
    }

    void TearDown() override
    {
        // The view refers to the managers, the settings and the scheduler, so it goes before the
        // base fixture takes its part down.
        view.reset();
        // This drag record is shared by the whole process; an id left in it would decide the drops
        // of the next test.
        DragState::shared().setDraggedItemId(std::nullopt);
        CoreFixture::TearDown();
    }

    // Replaces any earlier view, so the returned reference is good until the next call or the end
    // of the test. Pinboards may be added before or after it.
    ContentView &makeView(int width = 1000)
    {
        ContentView::Hooks hooks;
        hooks.onEditingPinboardChanged = [this](bool editing) { editingReports.append(editing); };
        view = std::make_unique<ContentView>(ContentView::Services{*manager,
                                                                   pinboards.get(),
                                                                   *settings,
                                                                   navigation,
                                                                   scheduler,
                                                                   &pasteboard,
                                                                   {},
                                                                   QString()},
                                             hooks);
        view->resize(width, 308);
        // `isVisible` is true only when all parents are shown as well, so the visibility checks
        // depend on this call.
        view->show();
        return *view;
    }

    // The returned value is a snapshot: later renames, recolours and pins do not reach it. It
    // mainly serves to find the pinboard again by its id.
    Pinboard add(const QString &name, PinboardColor color = PinboardColor::Blue,
                 QList<QUuid> items = {})
    {
        Pinboard board{QUuid::createUuid(), name, color, std::move(items)};
        pinboards->appendPinboard(board);
        return board;
    }

    // What the defaults file holds, read back from disk.
    QList<Pinboard> stored() const
    {
        // A new object reads the file afresh, so a change that lives in memory alone would not be
        // seen. Tests call this right after an action, which means the write has to be done by
        // then.
        UserDefaults reread(dir.filePath(QStringLiteral("config/defaults.json")));
        const auto data = reread.dataForKey(PinboardManager::storageKey());
        if (!data)
            return {};
        // Data that cannot be decoded yields one default pinboard instead of an empty list. A test
        // that expects no pinboards therefore fails on a damaged file.
        return decodePinboards(*data).value_or(QList<Pinboard>{{}});
    }

    PinboardTabRow &row() { return *view->pinboardTabRow(); }
    // Looks the tab up by id, so an outdated snapshot still finds it. The pinboard must have a tab
    // at that moment.
    PinboardTabButton &tab(const Pinboard &board) { return *row().tabButton(board.id); }
    PinboardEditView &editor() { return *row().editView(); }
    QStringList tabNames()
    {
        QStringList names;
        for (PinboardTabButton *button : row().tabButtons())
            names.append(button->pinboard().name);
        return names;
    }
    // A dash stands for the clipboard, where the mode has no pinboard.
    QString shown() const
    {
        return view->viewMode().pinboard ? view->viewMode().pinboard->name : QStringLiteral("-");
    }
    // Runs the tab menu's entry with this text (in a submenu too).
    void chooseMenuEntry(const Pinboard &board, const QString &text)
    {
        std::unique_ptr<QMenu> menu(tab(board).makeContextMenu());
        for (QAction *action : menu->actions()) {
            // An entry with a submenu is replaced by the submenu's actions and cannot be chosen
            // itself. "Delete Pinboard" therefore works for an empty pinboard only; one with items
            // needs the longer text.
            QList<QAction *> candidates{action};
            if (action->menu())
                candidates = action->menu()->actions();
            for (QAction *candidate : candidates) {
                if (candidate->text() == text) {
                    candidate->trigger();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    void chooseColor(const Pinboard &board, PinboardColor color)
    {
        std::unique_ptr<QMenu> menu(tab(board).makeContextMenu());
        auto *picker = qobject_cast<PinboardColorPicker *>(
            qobject_cast<QWidgetAction *>(menu->actions().at(2))->defaultWidget());
        // The picker's cells follow `allPinboardColors`, so the colour's position in that list is
        // also its cell number.
        picker->chooseCell(
            int(std::find(allPinboardColors.begin(), allPinboardColors.end(), color) -
                allPinboardColors.begin()));
    }
    void doubleClick(const Pinboard &board)
    {
        QTest::mouseDClick(&tab(board), Qt::LeftButton);
        scheduler.advance(1s);
    }
    void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        // A tab selects once the double-click time is over. One second covers that wait, so the
        // selection is complete when this returns.
        scheduler.advance(1s);
    }

    NavigationState navigation;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<ContentView> view;
    QList<bool> editingReports;
};

TEST_F(PinboardTabsTest, TabsFollowThePinboardsWithCountsWhenTheSettingIsOn)
{
    const QUuid gone = QUuid::createUuid();
    const Pinboard a =
        add(QStringLiteral("A"), PinboardColor::Red, {manager->history().first().id, gone});
    const Pinboard b = add(QStringLiteral("B"));
    makeView();
    EXPECT_EQ(tabNames(), (QStringList{"A", "B"}));
    // A pinboard's count is its identifiers, also those without an item.
    settings->setShowItemCount(true);
    scheduler.runPending();
    // Two ids count as 2 although just one of them belongs to an item. An empty pinboard shows 0,
    // which differs from the missing count when the setting is off.
    EXPECT_EQ(tab(a).itemCount(), 2);
    EXPECT_EQ(tab(b).itemCount(), 0);
    EXPECT_EQ(view->header()->clipboardTab()->itemCount(), 2);
    settings->setShowItemCount(false);
    scheduler.runPending();
    EXPECT_EQ(tab(a).itemCount(), std::nullopt);
    EXPECT_EQ(tab(b).itemCount(), std::nullopt);
    EXPECT_EQ(view->header()->clipboardTab()->itemCount(), std::nullopt);

    // Changes made elsewhere show at once.
    const Pinboard c = add(QStringLiteral("C"));
    // No scheduler run follows: the row must change within the call. The row disappears with its
    // last tab.
    pinboards->deletePinboard(a.id);
    EXPECT_EQ(tabNames(), (QStringList{"B", "C"}));
    EXPECT_TRUE(row().isVisible());
    pinboards->deletePinboard(b.id);
    pinboards->deletePinboard(c.id);
    EXPECT_FALSE(row().isVisible());
}

TEST_F(PinboardTabsTest, NewPinboardIsSavedShownAndEditedAndEscKeepsUntitled)
{
    const Pinboard first = add(QStringLiteral("First"));
    makeView();
    view->header()->newPinboardButton()->click();

    // The new pinboard is already on disk here, before a name is entered. Editing starts from a
    // stored pinboard and not from a draft.
    const QList<Pinboard> saved = stored();
    ASSERT_EQ(saved.size(), 2);
    const Pinboard fresh = saved.last();
    EXPECT_EQ(fresh.name, QStringLiteral("Untitled"));
    EXPECT_EQ(fresh.color, PinboardColor::Red);
    EXPECT_TRUE(fresh.itemIds.isEmpty());
    EXPECT_NE(fresh.id, first.id);
    // The comparison covers the whole pinboard, so the view has to show the stored one with the
    // same id, name and colour.
    EXPECT_EQ(view->viewMode(), ViewMode::forPinboard(fresh));
    EXPECT_EQ(view->pinboardEditing().pinboard(), fresh);
    EXPECT_EQ(view->pinboardEditing().name(), QStringLiteral("Untitled"));
    EXPECT_TRUE(view->pinboardEditing().isNameFocused());
    EXPECT_TRUE(row().isEditViewShown());
    EXPECT_EQ(editor().name(), QStringLiteral("Untitled"));
    EXPECT_EQ(editingReports, QList<bool>{true});

    // The extra letter makes the edit differ from the stored name. Escape drops the letter, but
    // the pinboard created earlier stays as "Untitled".
    QTest::keyClicks(editor().nameField(), QStringLiteral("x"));
    QTest::keyClick(editor().nameField(), Qt::Key_Escape);
    EXPECT_EQ(editingReports, (QList<bool>{true, false}));
    EXPECT_FALSE(view->pinboardEditing().pinboard());
    EXPECT_FALSE(view->pinboardEditing().isNameFocused());
    EXPECT_FALSE(row().isEditViewShown());
    EXPECT_TRUE(tab(fresh).isVisible());
    EXPECT_EQ(stored().last(), fresh);
}

// Editing a name changes nothing around the editor: the header keeps its height and its
// controls and the cards stay where they were.
TEST_F(PinboardTabsTest, EditingANameMovesNothingElse)
{
    add(QStringLiteral("Work"));
    ContentView &v = makeView();
    // Pending layout work has to finish before positions are read, otherwise the first measurement
    // could differ for reasons unrelated to editing.
    QCoreApplication::processEvents();
    const auto positions = [&v] {
        // Heights and vertical positions are compared, all in the view's own coordinates.
        // Horizontal ones are left out because the new tab takes up room in the row.
        return QList<int>{v.header()->height(), v.header()->clipboardTab()->mapTo(&v, QPoint()).y(),
                          v.header()->searchButton()->mapTo(&v, QPoint()).y(),
                          v.cardStrip()->mapTo(&v, QPoint()).y()};
    };
    const QList<int> before = positions();
    v.createNewPinboard();
    QCoreApplication::processEvents();
    // Without an open editor the comparison below would prove nothing.
    ASSERT_TRUE(v.pinboardTabRow()->editView()->isVisible());
    EXPECT_EQ(positions(), before);
}

// An empty name becomes "Untitled" on saving, while one made of blanks is kept as typed.
TEST_F(PinboardTabsTest, SaveStoresTheTypedNameAndChosenColour)
{
    const struct
    {
        QString typed;
        QString stored;
    } rows[] = {
        {QStringLiteral("Work"), QStringLiteral("Work")},
        {QString(), QStringLiteral("Untitled")},
        {QStringLiteral("   "), QStringLiteral("   ")},
    };
    makeView();
    // The loop variable hides the fixture's `row()`, hence the `this->` further down.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        const Pinboard board = add(QStringLiteral("Old"), PinboardColor::Blue);
        const Pinboard other = add(QStringLiteral("Other"));
        click(&tab(board)); // shown
        EXPECT_EQ(shown(), QStringLiteral("Old"));
        doubleClick(board);
        ASSERT_TRUE(this->row().isEditViewShown());
        EXPECT_EQ(editor().name(), QStringLiteral("Old"));

        // With the old name selected, the first key replaces it. An empty text sends no keys at
        // all, so that row needs the Backspace to delete the selection.
        editor().nameField()->selectAll();
        QTest::keyClicks(editor().nameField(), row.typed);
        if (row.typed.isEmpty())
            QTest::keyClick(editor().nameField(), Qt::Key_Backspace);
        // Clicking the dot at its drawn position must change both the editing state and the editor
        // that displays it.
        QTest::mouseClick(&editor(), Qt::LeftButton, {},
                          editor().colorDotRect(PinboardColor::Cyan).center());
        EXPECT_EQ(view->pinboardEditing().color(), PinboardColor::Cyan);
        EXPECT_EQ(editor().color(), PinboardColor::Cyan);
        // Pins made while the name is typed survive the save.
        pinboards->addItem(manager->history().first().id, board.id);
        QTest::keyClick(editor().nameField(), Qt::Key_Return);

        const Pinboard expected{
            board.id, row.stored, PinboardColor::Cyan, {manager->history().first().id}};
        // `board` was added just before `other`, so it is the last but one in the file.
        EXPECT_EQ(stored().at(stored().size() - 2), expected);
        EXPECT_EQ(view->viewMode(), ViewMode::forPinboard(expected));
        EXPECT_FALSE(this->row().isEditViewShown());
        EXPECT_EQ(editingReports.last(), false);

        // Saving another pinboard leaves the open tab alone.
        doubleClick(other);
        editor().nameField()->setText(QStringLiteral("Renamed"));
        // Saves through the editing state directly, which shows that text set on the field has
        // already arrived there.
        view->pinboardEditing().save();
        view->pinboardEditing().save(); // a second save of the same edit does nothing more
        EXPECT_EQ(stored().last().name, QStringLiteral("Renamed"));
        EXPECT_EQ(view->viewMode(), ViewMode::forPinboard(expected));
        // Both are removed so that the next row starts with no pinboards.
        pinboards->deletePinboard(board.id);
        pinboards->deletePinboard(other.id);
    }
}

TEST_F(PinboardTabsTest, RecolourAndDeleteFollowTheShownPinboardOnly)
{
    const QUuid item = manager->history().first().id;
    const Pinboard a = add(QStringLiteral("A"), PinboardColor::Red, {item});
    const Pinboard b = add(QStringLiteral("B"), PinboardColor::Green);
    makeView();
    view->selectPinboard(a);

    // B is recoloured while A is shown, so the file changes and the view mode must not.
    chooseColor(b, PinboardColor::Purple);
    EXPECT_EQ(stored().at(1).color, PinboardColor::Purple);
    EXPECT_EQ(view->viewMode(), ViewMode::forPinboard(a));
    chooseColor(a, PinboardColor::Yellow);
    EXPECT_EQ(stored().at(0).color, PinboardColor::Yellow);
    // For the shown pinboard the view's own copy has to be refreshed too, or the mode would keep
    // the old red.
    EXPECT_EQ(view->viewMode().pinboard->color, PinboardColor::Yellow);
    EXPECT_EQ(tab(a).pinboard().color, PinboardColor::Yellow);

    // B holds nothing and is deleted by the direct entry; A holds one item and needs the entry
    // from the submenu.
    chooseMenuEntry(b, QStringLiteral("Delete Pinboard"));
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(shown(), QStringLiteral("A"));
    chooseMenuEntry(a, QStringLiteral("Delete \u201cA\u201d and unpin 1 clip"));
    EXPECT_TRUE(stored().isEmpty());
    // Deleting the shown pinboard falls back to the clipboard. The history keeps both items, and
    // navigation counts those two again instead of A's single one.
    EXPECT_TRUE(view->viewMode().isClipboard());
    EXPECT_EQ(manager->history().size(), 2);
    EXPECT_EQ(navigation.itemCount(), 2);
}

TEST_F(PinboardTabsTest, DeletingTheEditedPinboardEndsTheEdit)
{
    const Pinboard a = add(QStringLiteral("A"));
    makeView();
    doubleClick(a);
    ASSERT_EQ(editingReports, QList<bool>{true});
    // The deletion bypasses the view, which must notice it and report the end of the edit exactly
    // once.
    pinboards->deletePinboard(a.id); // from sync or the settings window
    EXPECT_EQ(editingReports, (QList<bool>{true, false}));
    EXPECT_FALSE(view->pinboardEditing().pinboard());
}

TEST_F(PinboardTabsTest, DropPinsHistoryItemsWithAToastAndIgnoresOtherIds)
{
    const Pinboard work = add(QStringLiteral("Work"));
    makeView();
    const QUuid item = manager->history().at(1).id;
    // Sends an id the way another application could, as prefixed plain text without braces. The
    // tab takes every drop made here, even for an unknown id; whether something is pinned is
    // decided when the pending work runs.
    const auto dropText = [&](const QUuid &id) {
        QMimeData mime;
        mime.setText(PinboardDrop::textPrefix() + id.toString(QUuid::WithoutBraces));
        EXPECT_TRUE(tab(work).handleDrop(&mime));
        scheduler.runPending();
    };

    dropText(item);
    EXPECT_EQ(stored().first().itemIds, QList<QUuid>{item});
    EXPECT_EQ(view->toast()->text().value_or(QString()).toStdString(), "Pinned to Work");
    // Lets the toast run out, so the next check sees a new one and not the first still showing.
    scheduler.advance(3s);
    // Again: nothing changes, but the toast shows again.
    dropText(item);
    EXPECT_EQ(stored().first().itemIds, QList<QUuid>{item});
    EXPECT_EQ(view->toast()->text(), QStringLiteral("Pinned to Work"));
    scheduler.advance(3s);

    // An identifier of no item in the history pins nothing and says nothing.
    dropText(QUuid::createUuid());
    EXPECT_EQ(stored().first().itemIds, QList<QUuid>{item});
    EXPECT_FALSE(view->toast()->text());

    // A card of this drawer being dragged: its id is pinned and the record cleared.
    const QUuid card = manager->history().first().id;
    // The view's tabs use the shared drag record. The image carries no id, so the pin can come
    // from this record alone, and it is added after the existing one.
    DragState::shared().setDraggedItemId(card);
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_ARGB32));
    EXPECT_TRUE(tab(work).handleDrop(&image));
    scheduler.runPending();
    EXPECT_EQ(stored().first().itemIds, (QList<QUuid>{item, card}));
    EXPECT_FALSE(DragState::shared().draggedItemId());
}

TEST_F(PinboardTabsTest, ClipboardTabClosesTheSearchPinboardTabKeepsIt)
{
    const Pinboard a = add(QStringLiteral("A"));
    makeView();
    view->header()->openSearch();
    view->setSearchText(QStringLiteral("o"));
    // An open search turns the tabs compact and halves the spacing from 16 to 8; closing it
    // restores both.
    EXPECT_TRUE(tab(a).isCompact());
    EXPECT_EQ(row().spacing(), 8);

    // Choosing a pinboard narrows where the search looks, so the field and its text stay.
    click(&tab(a));
    EXPECT_EQ(shown(), QStringLiteral("A"));
    EXPECT_TRUE(view->showSearchField());
    EXPECT_EQ(view->searchText(), QStringLiteral("o"));

    // Unlike a pinboard tab, the clipboard tab acts at once, with no double-click wait to advance
    // past.
    view->header()->clipboardTab()->click();
    EXPECT_TRUE(view->viewMode().isClipboard());
    EXPECT_FALSE(view->showSearchField());
    EXPECT_TRUE(view->searchText().isEmpty());
    EXPECT_FALSE(tab(a).isCompact());
    EXPECT_EQ(row().spacing(), 16);
    EXPECT_EQ(view->visibleItems().size(), 2);
}

TEST_F(PinboardTabsTest, SearchShowsThePlainTabWhileANameIsEdited)
{
    const Pinboard a = add(QStringLiteral("A"));
    makeView();
    doubleClick(a);
    editor().nameField()->setText(QStringLiteral("Half"));
    view->header()->openSearch();
    EXPECT_FALSE(row().isEditViewShown());
    EXPECT_TRUE(tab(a).isVisible());
    // The half-typed name lives in the editing state and not in the editor widget, so it survives
    // while the search hides the editor.
    EXPECT_EQ(view->pinboardEditing().name(), QStringLiteral("Half"));

    view->header()->clearAndCloseSearch();
    ASSERT_TRUE(row().isEditViewShown());
    EXPECT_EQ(editor().name(), QStringLiteral("Half"));
    // The edit has to be fully usable after coming back, including the save.
    QTest::keyClick(editor().nameField(), Qt::Key_Return);
    EXPECT_EQ(stored().first().name, QStringLiteral("Half"));
}

TEST_F(PinboardTabsTest, ManyTabsScrollSidewaysWithoutScrollBars)
{
    add(QStringLiteral("Only"));
    makeView(1000);
    // Delivers layout requests that are still queued, then applies the layout, so that the widths
    // below are the final ones.
    QApplication::sendPostedEvents();
    view->header()->layout()->activate();
    EXPECT_FALSE(row().isScrollable());
    // While everything fits, the row is exactly as wide as it wants to be.
    EXPECT_EQ(row().width(), row().sizeHint().width());

    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("Pinboard %1").arg(i));
    QApplication::sendPostedEvents();
    view->header()->layout()->activate();
    EXPECT_TRUE(row().isScrollable());
    // With 31 tabs the row is given less than it asks for and scrolls, and it must not push the
    // view wider than its 1000 points.
    EXPECT_LT(row().width(), row().sizeHint().width());
    EXPECT_EQ(view->width(), 1000);
    EXPECT_EQ(row().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A pinboard chosen at the far end is scrolled into sight.
    EXPECT_EQ(row().horizontalScrollBar()->value(), 0);
    view->selectPinboard(pinboards->pinboards().last());
    // Scrolling the chosen tab into sight is part of the pending work, so the position is read
    // after this.
    scheduler.runPending();
    EXPECT_EQ(row().horizontalScrollBar()->value(), row().horizontalScrollBar()->maximum());
    // Rules out an empty success: with a maximum of 0, the comparison above would hold without any
    // scrolling.
    EXPECT_GT(row().horizontalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace sw
