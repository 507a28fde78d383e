// The card menu of the real drawer, wired by the real shell, on the real X clipboard: a colour
// item's "Copy as Hex" lands on the clipboard and, through the monitor, in the history.
#include "WaitTimes.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "shell/DrawerController.h"
#include "support/XvfbSession.h"
#include "x11/InProcessAppX11Test.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::WaitMs;

// Matches only the text before the first tab, because a menu entry may carry its shortcut after
// one: "Copy\tCtrl+C" is found as "Copy". Returns nullptr when nothing matches, so callers check
// before using it.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    return nullptr;
}

class QuickActionsMenuX11Test : public test::InProcessAppX11Test
{
protected:
    void TearDown() override
    {
        // The app goes down first, while the program that supplied the first clip may still be
        // alive. That program is stopped only if it still runs, since xclip exits by itself once
        // another client takes the clipboard.
        InProcessAppX11Test::TearDown();
        if (owner.state() != QProcess::NotRunning) {
            owner.kill();
            owner.waitForFinished(5000);
        }
    }

    QString newestClip() const
    {
        // The newest item is at the front. An empty history gives an empty string, so this can be
        // polled before the first copy has arrived.
        const QList<ClipboardItem> &history = app->clipboardManager().history();
        return history.isEmpty() ? QString() : history.first().content.whole().text();
    }

    static QString clipboardText()
    {
        // Asks the X clipboard itself, not the app's history, so the two can be checked
        // separately.
        return QString::fromUtf8(readClipboard(QStringLiteral("UTF8_STRING"), WaitMs));
    }

    static bool key(const QString &name)
    {
        // Starts at a failing value, so a run that never reports an exit code doesn't count as a
        // key sent.
        int rc = -1;
        test::XvfbSession::run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}, 5000, {},
                               &rc);
        return rc == 0;
    }

    QProcess owner;
};

TEST_F(QuickActionsMenuX11Test, CopyAsHexFromTheCardMenuBecomesANewClip)
{
    // Another program copies a colour.
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-quiet")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write("hsl(0, 0%, 30%)");
    // xclip reads its input to the end before it takes the selection; without this close the
    // colour would never reach the clipboard.
    owner.closeWriteChannel();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return newestClip() == QStringLiteral("hsl(0, 0%, 30%)"); }, WaitMs));

    app->showDrawer();
    ContentView *view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up afresh at each poll, since the panel may not exist yet just after the
            // drawer is asked to show.
            ContentPanel *panel = app->drawer()->contentWindow();
            view = panel ? panel->findChild<ContentView *>() : nullptr;
            return view && view->isVisible() && !view->visibleItems().isEmpty();
        },
        WaitMs));
    ASSERT_EQ(view->visibleItems().first().content, QStringLiteral("hsl(0, 0%, 30%)"));
    // The drawer takes the keyboard; the menu's keys come through it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->window()->isActiveWindow(); }, WaitMs));

    view->openCardMenu(0, view->mapToGlobal(QPoint(40, 40)));
    QMenu *menu = view->cardMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, WaitMs));
    QAction *quick = actionNamed(*menu, QStringLiteral("Quick Actions"));
    ASSERT_TRUE(quick && quick->menu());
    EXPECT_EQ(quick->property("symbolName").toString(), QStringLiteral("bolt.fill"));
    const QList<QAction *> rows = quick->menu()->actions();
    // Fatal on a mismatch, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Copy as Hex"));
    EXPECT_EQ(rows[1]->text(), QStringLiteral("Copy as RGB"));

    // Chosen with the keyboard, as a person would: down to the submenu, into it, its first row.
    for (int i = 0; i < menu->actions().size() && menu->activeAction() != quick; ++i) {
        // Remembering the entry active before the key lets the wait below confirm that each Down
        // has landed before the next is sent. The loop is bounded by the number of entries, so a
        // menu that never reaches the submenu ends in the failed check after it.
        const QAction *before = menu->activeAction();
        ASSERT_TRUE(key(QStringLiteral("Down")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->activeAction() != before; }, WaitMs));
    }
    ASSERT_EQ(menu->activeAction(), quick);
    ASSERT_TRUE(key(QStringLiteral("Right")));
    // Return must wait until the submenu has its first row active, or it could act on something
    // else.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return quick->menu()->isVisible() && quick->menu()->activeAction() == rows[0]; },
        WaitMs));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    // With no saturation all three channels are equal: 30% of 255 is 76.5, rounded to 77, which is
    // 4D in hex.
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestClip() == QStringLiteral("#4D4D4D"); }, WaitMs))
        << newestClip().toStdString();
    EXPECT_EQ(clipboardText(), QStringLiteral("#4D4D4D"));
    const QList<ClipboardItem> &history = app->clipboardManager().history();
    // The converted colour is added as a clip of its own and the original moves down to index 1.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(1).content, QStringLiteral("hsl(0, 0%, 30%)"));
}

} // namespace
} // namespace sw
