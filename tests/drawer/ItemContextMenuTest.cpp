/*
 * Checks the context menu of a clipboard item by filling real QMenu objects and looking at the
 * actions that result. Each test sets the fields of an ItemContextMenu first and calls fill() on
 * an empty menu after that, because the entries are built from those fields. The helpers then turn
 * the menu into lines of text or find an action by the start of its text, and the tests trigger
 * actions or send keys to the open menu. Callbacks record into local variables captured by
 * reference, so what ran can be compared with what was expected.
 */
#include "drawer/cards/ItemContextMenu.h"

#include "drawer/cards/CardTexts.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace sw {
namespace {

using Type = ClipboardItem::ClipboardType;

// Fields other than the type and content keep their defaults. The quick actions test compares
// against this literal content, so the two must change together.
ClipboardItem itemOf(Type type)
{
    ClipboardItem item;
    item.type = type;
    item.content = QStringLiteral("content");
    return item;
}

// One line per entry: "-" for a separator, "Title >" for a submenu, else the text (with the key
// after a tab) and the symbol in brackets.
QStringList describe(const QMenu &menu)
{
    QStringList lines;
    for (QAction *action : menu.actions()) {
        // An entry without a symbolName property yields empty brackets, so a forgotten symbol
        // shows up as a differing line.
        if (action->isSeparator())
            lines.append(QStringLiteral("-"));
        else if (action->menu())
            lines.append(action->text() + QStringLiteral(" > [") +
                         action->property("symbolName").toString() + QLatin1Char(']'));
        else
            lines.append(action->text() + QStringLiteral(" [") +
                         action->property("symbolName").toString() + QLatin1Char(']'));
    }
    return lines;
}

// Draws the icon at 16 by 16 and looks for one pixel that is not fully transparent. A null icon
// gives an image of height 0, so the loops never run and the answer is false.
bool paintsSomething(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// Returns the first match in menu order, or null. The comparison is by prefix on the full text,
// including the tab and key, so "Paste" also fits "Paste as Plain Text" and finds the right entry
// only because that one comes later.
QAction *entry(const QMenu &menu, const QString &textStart)
{
    for (QAction *action : menu.actions())
        if (!action->isSeparator() && action->text().startsWith(textStart))
            return action;
    return nullptr;
}

// Null both when no entry starts with the title and when the entry found has no submenu, so a test
// can use it to show that a submenu is absent.
QMenu *submenu(const QMenu &menu, const QString &title)
{
    QAction *action = entry(menu, title);
    return action ? action->menu() : nullptr;
}

TEST(ItemContextMenuTest, EntriesFollowTheItemType)
{
    const QStringList textEntries{
        QStringLiteral("Paste to Notes\tReturn [arrow.down.doc]"),
        QStringLiteral("Paste as Plain Text\tShift+Return [doc.plaintext]"),
        QStringLiteral("Copy\tCtrl+C [doc.on.doc]"),
        QStringLiteral("-"),
        QStringLiteral("Preview\tSpace [eye]"),
        QStringLiteral("Edit (hold Space) [pencil]"),
        QStringLiteral("-"),
        QStringLiteral("Pin > [pin]"),
        QStringLiteral("-"),
        QStringLiteral("Delete\tDelete [trash]"),
    };
    QStringList otherEntries = textEntries;
    // The higher index goes first: 5 is Edit and 1 is Paste as Plain Text. The other way round,
    // the list would have shifted by one and removeAt(5) would take the separator after Edit
    // instead.
    otherEntries.removeAt(5);
    otherEntries.removeAt(1);

    struct Row
    {
        Type type;
        QStringList expected;
    };
    for (const Row &row : {Row{Type::Text, textEntries}, Row{Type::Url, textEntries},
                           Row{Type::Image, otherEntries}, Row{Type::File, otherEntries}}) {
        SCOPED_TRACE(int(row.type));
        ItemContextMenu content;
        content.item = itemOf(row.type);
        content.currentAppName = QStringLiteral("Notes");
        QMenu menu;
        content.fill(menu);
        EXPECT_EQ(describe(menu), row.expected);
        for (QAction *action : menu.actions())
            EXPECT_TRUE(action->isSeparator() || paintsSomething(action->icon()))
                << "no drawing for " << action->property("symbolName").toString().toStdString();
        EXPECT_TRUE(entry(menu, QStringLiteral("Delete"))->property("destructive").toBool());
    }
}

TEST(ItemContextMenuTest, PasteNamesTheTargetApplicationWhenThereIsOne)
{
    // An empty name leaves out the "to ..." part. Reading the first action also fixes Paste as the
    // top entry.
    for (const auto &[name, expected] :
         {std::pair{QString(), QStringLiteral("Paste\tReturn")},
          std::pair{QStringLiteral("Text Editor"),
                    QStringLiteral("Paste to Text Editor\tReturn")}}) {
        ItemContextMenu content;
        content.currentAppName = name;
        QMenu menu;
        content.fill(menu);
        EXPECT_EQ(menu.actions().first()->text(), expected);
    }
}

TEST(ItemContextMenuTest, EntriesCallTheirCallbacksAndCarryTheirKeys)
{
    QStringList calls;
    ItemContextMenu content;
    content.item = itemOf(Type::Text);
    // The returned closure keeps only the pointer to the name, which stays valid because string
    // literals live for the whole program.
    auto record = [&calls](const char *name) {
        return [&calls, name] { calls.append(QString::fromLatin1(name)); };
    };
    content.onSelect = record("select");
    content.onPasteAsPlainText = record("plain");
    content.onCopy = record("copy");
    content.onPreview = record("preview");
    content.onEdit = record("edit");
    content.onDelete = record("delete");
    QMenu menu;
    content.fill(menu);

    struct Row
    {
        QString text;
        QString call;
        QList<QKeySequence> keys;
    };
    const QList<Row> rows{
        {QStringLiteral("Paste"), QStringLiteral("select"), {QKeySequence(Qt::Key_Return)}},
        {QStringLiteral("Paste as Plain Text"),
         QStringLiteral("plain"),
         {QKeySequence(Qt::SHIFT | Qt::Key_Return)}},
        {QStringLiteral("Copy"), QStringLiteral("copy"), {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {QStringLiteral("Preview"), QStringLiteral("preview"), {QKeySequence(Qt::Key_Space)}},
        {QStringLiteral("Edit"), QStringLiteral("edit"), {}},
        {QStringLiteral("Delete"),
         QStringLiteral("delete"),
         {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // The tab makes this an exact title match, so "Paste" cannot fit "Paste as Plain Text".
        // "Edit (hold Space)" has no tab, so that row falls back to the plain prefix.
        QAction *action = entry(menu, row.text + QLatin1Char('\t'));
        if (!action)
            action = entry(menu, row.text);
        ASSERT_TRUE(action);
        // Cleared for each row, so the comparison below fails on a second call or a wrong one as
        // well as on a missing one.
        calls.clear();
        action->trigger();
        EXPECT_EQ(calls, QStringList{row.call});
        // The order of the keys counts: Delete comes before Backspace. Edit must have no shortcut
        // although its text mentions Space, which belongs to Preview.
        EXPECT_EQ(action->shortcuts(), row.keys);
    }
}

// The keys shown beside the entries act while the menu is open, as typed into its window (so
// through the shortcut map), and close it first.
TEST(ItemContextMenuTest, KeysActInsideTheOpenMenu)
{
    QStringList calls;
    ItemContextMenu content;
    content.item = itemOf(Type::Text);
    // One default pinboard gives the Pin submenu, opened at the end of the test, a toggle in place
    // of the hint.
    content.pinboards = {Pinboard{}};
    auto record = [&calls](const char *name) {
        return [&calls, name] { calls.append(QString::fromLatin1(name)); };
    };
    content.onSelect = record("select");
    content.onPasteAsPlainText = record("plain");
    content.onCopy = record("copy");
    content.onPreview = record("preview");
    content.onDelete = record("delete");
    // Keypad Enter is not among the shortcuts the test above expects on Paste, yet it must choose
    // that entry too.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *call;
    } rows[] = {
        {Qt::Key_Return, {}, "select"},
        {Qt::Key_Enter, Qt::KeypadModifier, "select"},
        {Qt::Key_Return, Qt::ShiftModifier, "plain"},
        {Qt::Key_C, Qt::ControlModifier, "copy"},
        {Qt::Key_Space, {}, "preview"},
        {Qt::Key_Delete, {}, "delete"},
        {Qt::Key_Backspace, {}, "delete"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.call);
        // A fresh menu for each row, since the key closes it. The same content fills them all, so
        // fill() must be repeatable.
        QMenu menu;
        content.fill(menu);
        // popup() returns at once, where exec() would block here until the menu closed. The wait
        // below matters because windowHandle() is null until the native window exists.
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        calls.clear();
        QTest::keyClick(menu.windowHandle(), row.key, row.modifiers);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(row.call)});
        EXPECT_FALSE(menu.isVisible());
    }

    // A highlighted entry is what Return chooses.
    {
        QMenu menu;
        content.fill(menu);
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        // Return is also the shortcut of Paste, so the list must hold "copy" alone: the
        // highlighted entry wins and Paste must not run as well.
        menu.setActiveAction(entry(menu, QStringLiteral("Copy")));
        calls.clear();
        QTest::keyClick(menu.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(calls, QStringList{QStringLiteral("copy")});
    }

    // Also with the Pin submenu open.
    QMenu menu;
    content.fill(menu);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QMenu *pin = submenu(menu, QStringLiteral("Pin"));
    ASSERT_TRUE(pin);
    pin->popup(QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pin));
    calls.clear();
    // The key goes to the submenu's window, but Copy belongs to the parent menu. It must still
    // run, and the parent must close.
    QTest::keyClick(pin->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{QStringLiteral("copy")});
    EXPECT_FALSE(menu.isVisible());
}

TEST(ItemContextMenuTest, AbsentCallbacksKeepTheirEntriesAndDoNothing)
{
    ItemContextMenu content;
    content.item = itemOf(Type::Text);
    // A real pinboard gives the submenu a toggle to trigger, so the pin callbacks are covered
    // while unset too.
    content.pinboards = {
        Pinboard{QUuid::createUuid(), QStringLiteral("Work"), PinboardColor::Blue, {}}};
    QMenu menu;
    content.fill(menu);
    QAction *remove = entry(menu, QStringLiteral("Delete"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isEnabled());
    // Nothing is compared here: the check is that triggering entries with no callback set gets
    // through without a crash or an exception.
    for (QAction *action : menu.actions())
        action->trigger();
    for (QAction *action : submenu(menu, QStringLiteral("Pin"))->actions())
        action->trigger();
}

TEST(ItemContextMenuTest, PinTogglesFollowMembershipAndCallWithTheirPinboard)
{
    ItemContextMenu content;
    content.item = itemOf(Type::Image);
    const Pinboard first{QUuid::createUuid(), QStringLiteral("Ideas"), PinboardColor::Green, {}};
    // The item's id stands second in the list, so membership has to be searched for and not read
    // from the first id.
    const Pinboard second{QUuid::createUuid(),
                          QStringLiteral("Work"),
                          PinboardColor::Purple,
                          {QUuid::createUuid(), content.item.id}};
    content.pinboards = {first, second};
    QList<Pinboard> pinned;
    QList<Pinboard> unpinned;
    content.onPinTo = [&](const Pinboard &pinboard) { pinned.append(pinboard); };
    content.onUnpinFrom = [&](const Pinboard &pinboard) { unpinned.append(pinboard); };
    QMenu menu;
    content.fill(menu);

    QMenu *pin = submenu(menu, QStringLiteral("Pin"));
    ASSERT_TRUE(pin);
    // The toggles must follow the order of the pinboards: index 0 is Ideas, without the item, and
    // index 1 is Work, which holds it.
    const QList<QAction *> toggles = pin->actions();
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(toggles[0]->text(), QStringLiteral("Ideas"));
    EXPECT_EQ(toggles[1]->text(), QStringLiteral("Work"));
    EXPECT_TRUE(toggles[0]->isCheckable());
    EXPECT_FALSE(toggles[0]->isChecked());
    EXPECT_TRUE(toggles[1]->isChecked());

    // trigger() flips a checkable action before it emits triggered(), so a handler already sees
    // the new state. Work was checked and must be unpinned; Ideas, unchecked, must be pinned.
    toggles[1]->trigger();
    EXPECT_EQ(unpinned, QList<Pinboard>{second});
    EXPECT_TRUE(pinned.isEmpty());
    toggles[0]->trigger();
    EXPECT_EQ(pinned, QList<Pinboard>{first});
    EXPECT_EQ(unpinned.size(), 1);
}

TEST(ItemContextMenuTest, PinDotsAreTheirPinboardColourUntinted)
{
    ItemContextMenu content;
    content.pinboards = {
        Pinboard{QUuid::createUuid(), QStringLiteral("Red"), PinboardColor::Red, {}},
        Pinboard{QUuid::createUuid(), QStringLiteral("Cyan"), PinboardColor::Cyan, {}}};
    QMenu menu;
    content.fill(menu);
    const QList<QAction *> toggles = submenu(menu, QStringLiteral("Pin"))->actions();
    for (int i = 0; i < 2; ++i) {
        const QColor expected = CardTexts::pinboardColor(content.pinboards[i].color);
        // By default Qt derives the Selected look of an icon by tinting its normal picture, which
        // would change the colour that tells pinboards apart.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Active}) {
            const QImage image = toggles[i]->icon().pixmap(QSize(12, 12), 1.0, mode).toImage();
            // Stops the test if the icon gives a smaller picture, since the pixels read below
            // would then lie outside it.
            ASSERT_EQ(image.size(), QSize(12, 12));
            // The centre carries the plain colour, and rgb() leaves transparency out of the
            // comparison. The corner must be fully transparent, as a square swatch would fill it.
            EXPECT_EQ(image.pixelColor(6, 6).rgb(), expected.rgb()) << "mode " << mode;
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "not a round dot";
        }
    }
}

// A checked pinboard shows a check mark on its dot (the menu draws the icon's "on" picture for
// checked entries); an unchecked one shows the plain dot.
TEST(ItemContextMenuTest, CheckedPinboardShowsACheckMark)
{
    ItemContextMenu content;
    content.item = itemOf(Type::Text);
    content.pinboards = {
        Pinboard{QUuid::createUuid(), QStringLiteral("Work"), PinboardColor::Blue, {}},
        Pinboard{
            QUuid::createUuid(), QStringLiteral("Home"), PinboardColor::Yellow, {content.item.id}}};
    QMenu menu;
    content.fill(menu);
    const QList<QAction *> toggles = submenu(menu, QStringLiteral("Pin"))->actions();
    ASSERT_EQ(toggles.size(), 2);
    // Both toggles need both pictures, whatever their present state, because a toggle can change
    // state when triggered.
    for (QAction *toggle : toggles) {
        SCOPED_TRACE(toggle->text().toStdString());
        const QIcon icon = toggle->icon();
        const QImage off = icon.pixmap(QSize(12, 12), 1.0, QIcon::Normal, QIcon::Off).toImage();
        const QImage on = icon.pixmap(QSize(12, 12), 1.0, QIcon::Normal, QIcon::On).toImage();
        // Counts the pixels whose brightness differs by more than 60 of 255 between the two
        // pictures: 200 against 100 counts, 200 against 150 does not, so faint differences at
        // edges are left out. At least 6 of the 144 pixels must differ clearly, on the blue dot
        // and on the yellow one.
        int marked = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (std::abs(qGray(on.pixel(x, y)) - qGray(off.pixel(x, y))) > 60)
                    ++marked;
        EXPECT_GE(marked, 6);
    }
    EXPECT_FALSE(toggles[0]->isChecked());
    EXPECT_TRUE(toggles[1]->isChecked());
}

TEST(ItemContextMenuTest, WithoutPinboardsThePinMenuHoldsOnlyTheHint)
{
    ItemContextMenu content;
    QMenu menu;
    content.fill(menu);
    const QList<QAction *> actions = submenu(menu, QStringLiteral("Pin"))->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("No pinboards yet. Use + in the drawer header."));
    // Disabled, so the hint can be read but not chosen.
    EXPECT_FALSE(actions[0]->isEnabled());
}

TEST(ItemContextMenuTest, QuickActionsSubmenuAppearsOnlyWithActions)
{
    ItemContextMenu content;
    content.item = itemOf(Type::Text);
    // A provider that returns an empty list must leave no submenu behind, not an empty one.
    content.quickActions = [](const ClipboardItem &) { return QList<QuickActionEntry>(); };
    QMenu none;
    content.fill(none);
    EXPECT_FALSE(submenu(none, QStringLiteral("Quick Actions")));

    int performed = 0;
    // The expectation inside the provider checks that fill() passes on the menu's own item.
    content.quickActions = [&performed](const ClipboardItem &item) {
        EXPECT_EQ(item.content, QStringLiteral("content"));
        return QList<QuickActionEntry>{
            {QStringLiteral("Call"), QStringLiteral("phone"), [&performed] { ++performed; }}};
    };
    QMenu some;
    content.fill(some);
    const QStringList lines = describe(some);
    // Edit stands at index 5 for a text item, so Quick Actions must be at 6. If it were missing,
    // indexOf() would give -1 and the comparison would fail.
    EXPECT_EQ(lines.indexOf(QStringLiteral("Quick Actions > [bolt.fill]")),
              lines.indexOf(QStringLiteral("Edit (hold Space) [pencil]")) + 1);
    QMenu *quick = submenu(some, QStringLiteral("Quick Actions"));
    ASSERT_TRUE(quick);
    ASSERT_EQ(quick->actions().size(), 1);
    EXPECT_EQ(quick->actions()[0]->text(), QStringLiteral("Call"));
    EXPECT_TRUE(paintsSomething(quick->menuAction()->icon()));
    quick->actions()[0]->trigger();
    // Exactly 1 also shows that filling the menu did not perform the action by itself.
    EXPECT_EQ(performed, 1);
}

} // namespace
} // namespace sw
