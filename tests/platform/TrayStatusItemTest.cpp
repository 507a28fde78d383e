/*
 * Drives TrayStatusItem without a panel: its state is set through the StatusItem calls and read
 * back from the menu and the rendered icon. A ManualScheduler stands in for time, so the search
 * for a tray is stepped by hand. The cases cover the retry timer, the translation of entries into
 * QActions, and the recolouring of template images.
 */
#include "platform/qt/TrayStatusItem.h"
#include "platform/memory/ManualScheduler.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sw {
namespace {

// The square covers pixels 8 to 23 each way, so (16, 16) is inside it and (1, 1) is in the
// transparent margin.
QIcon blackSquare()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(8, 8, 16, 16, Qt::black);
    return QIcon(pixmap);
}

QColor centre(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().pixelColor(16, 16);
}

StatusMenuEntry action(const QString &title, std::function<void()> run = {})
{
    StatusMenuEntry e;
    e.title = title;
    e.action = std::move(run);
    return e;
}

TEST(TrayStatusItemTest, WithoutTrayKeepsStateShowsNothingAndLooksAgainLater)
{
    // With a tray present the item would have no reason to keep looking, and the timer counts
    // below would not hold.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "tests run without a panel";
    ManualScheduler scheduler;
    TrayStatusItem item(scheduler);
    item.setImage(blackSquare(), true);
    item.setToolTip(QStringLiteral("Stashwell"));
    item.setVisible(true);
    EXPECT_FALSE(item.isShown());
    EXPECT_EQ(scheduler.pendingTimers(), 1);
    scheduler.advance(std::chrono::seconds(30)); // still no tray: keeps looking, one timer
    EXPECT_EQ(scheduler.pendingTimers(), 1);
    // Hiding must cancel the search, or the timer would go on for an item nobody wants shown.
    item.setVisible(false);
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST(TrayStatusItemTest, MenuShowsEntriesWithShortcutColumnAndRunsThem)
{
    ManualScheduler scheduler;
    TrayStatusItem item(scheduler);
    QStringList ran;
    StatusMenuEntry open =
        action(QStringLiteral("Open Clipboard History"), [&] { ran << QStringLiteral("open"); });
    open.shortcutText = QStringLiteral("Shift+Super+A");
    StatusMenuEntry pause = action(QStringLiteral("Pause Clipboard Capture"));
    pause.checkable = true;
    pause.checked = true;
    // An entry whose action rebuilds the menu, as a choice followed by an opening may.
    StatusMenuEntry rebuild = action(QStringLiteral("Rebuild"));
    // Captures the item by reference and replaces the menu while one of its own actions is still
    // being triggered, which setMenu() has to survive.
    rebuild.action = [&] {
        ran << QStringLiteral("rebuild");
        item.setMenu({action(QStringLiteral("Only"))});
    };
    item.setMenu({open, StatusMenuEntry::separator(), pause, rebuild});

    const QList<QAction *> actions = item.menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    // The tab makes QMenu draw what follows it in the shortcut column.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Open Clipboard History\tShift+Super+A"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isCheckable());
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[0]->isCheckable());

    actions[0]->trigger();
    // Triggered last because it replaces the menu; the pointers in the list must not be used after
    // it.
    actions[3]->trigger();
    EXPECT_EQ(ran, (QStringList{"open", "rebuild"}));
    ASSERT_EQ(item.menu()->actions().size(), 1);
    EXPECT_EQ(item.menu()->actions().first()->text(), QStringLiteral("Only"));

    QSignalSpy opening(&item, &StatusItem::menuAboutToShow);
    Q_EMIT item.menu()->aboutToShow();
    EXPECT_EQ(opening.count(), 1);
}

TEST(TrayStatusItemTest, TemplateTakesAppearanceInkAndDisabledFades)
{
    // The palette is shared by the whole application, so it is put back at the end. The checks
    // between are EXPECTs, which do not return early and skip that.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(palette);

    ManualScheduler scheduler;
    TrayStatusItem item(scheduler);
    item.setImage(blackSquare(), true);
    QColor ink = centre(item.renderedIcon());
    // The black of the source gives way to the palette's text colour, while its alpha stays: 255
    // in the square, 0 in the margin.
    EXPECT_EQ(ink.rgb(), QColor(240, 240, 240).rgb());
    EXPECT_EQ(ink.alpha(), 255);
    EXPECT_EQ(centre(item.renderedIcon()).rgb(), QColor(240, 240, 240).rgb());
    EXPECT_EQ(item.renderedIcon().pixmap(QSize(32, 32)).toImage().pixelColor(1, 1).alpha(), 0);

    item.setAppearsDisabled(true);
    const QColor greyed = centre(item.renderedIcon());
    // Faded to less than half, yet still visible.
    EXPECT_LT(greyed.alpha(), 128);
    EXPECT_GT(greyed.alpha(), 0);

    // The light palette is still set, so black here shows that an ordinary image keeps its own
    // colours.
    item.setImage(blackSquare(), false);
    item.setAppearsDisabled(false);
    EXPECT_EQ(centre(item.renderedIcon()).rgb(), QColor(Qt::black).rgb()) << "not a template";
    QApplication::setPalette(saved);
}

} // namespace
} // namespace sw
