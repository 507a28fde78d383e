// The shell hands the quick actions to the drawer's card menu; what they copy is captured.
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "quickactions/QuickActionFeedback.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// Only the text before the first tab is compared, since Qt puts an action's shortcut after a tab.
// Gives null when no action fits, which the test uses as its proof that an entry is absent.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    return nullptr;
}

TEST(QuickActionsMenuTest, CardMenuOffersQuickActionsAndTheCopyBecomesAClip)
{
    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // Without this value the launch counts as a first run and opens the setup guide.
    defaults.setValue(AppDelegate::HasSeenWelcomeKey, true);
    // One ManualScheduler fills both the scheduler and the clock slot, so advance() moves timers
    // and time together.
    AppDelegate app(PlatformServices{scheduler, scheduler, pasteboard, workspace, defaults, nullptr,
                                     nullptr, dir.filePath(QStringLiteral("data"))});
    app.applicationDidFinishLaunching();
    scheduler.runPending();

    // Time moves on after each copy so that the first text is captured before the second replaces
    // it on the pasteboard. The newest clip comes first: "#3366CC" ends up at index 0 and "plain
    // words" at 1.
    for (const char *text : {"plain words", "#3366CC"}) {
        PasteboardContent copy;
        copy.setString(PasteboardType::String, QString::fromUtf8(text));
        pasteboard.simulateCopy(copy);
        scheduler.advance(500ms);
    }
    ASSERT_EQ(app.clipboardManager().history().size(), 2);

    app.showDrawer();
    scheduler.advance(1000ms);
    ContentPanel *panel = app.drawer()->contentWindow();
    ASSERT_TRUE(panel);
    ContentView *view = panel->findChild<ContentView *>();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->visibleItems().size(), 2);

    // Index 1 is the plain text, which is no colour and so gets no submenu.
    view->openCardMenu(1, QPoint(10, 10));
    ASSERT_TRUE(view->cardMenu());
    EXPECT_FALSE(actionNamed(*view->cardMenu(), QStringLiteral("Quick Actions")));
    view->cardMenu()->close();

    view->openCardMenu(0, QPoint(10, 10));
    QAction *quick = actionNamed(*view->cardMenu(), QStringLiteral("Quick Actions"));
    ASSERT_TRUE(quick && quick->menu());
    QAction *rgb = actionNamed(*quick->menu(), QStringLiteral("Copy as RGB"));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->property("symbolName").toString(), QStringLiteral("paintpalette"));
    rgb->trigger();
    scheduler.runPending();
    EXPECT_EQ(app.quickActionFeedback().message(), QStringLiteral("Copied!"));
    // The action only writes to the pasteboard; the clip appears once capture has had its time to
    // notice the change.
    scheduler.advance(500ms);
    // Each hex pair becomes one decimal number: 33 is 51, 66 is 102 and CC is 204.
    EXPECT_EQ(app.clipboardManager().history().first().content,
              QStringLiteral("rgb(51, 102, 204)"));
    EXPECT_EQ(app.clipboardManager().history().size(), 3);
}

} // namespace
} // namespace sw
