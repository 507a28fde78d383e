// The first-run guide and the drawer worked by the keyboard alone, the whole program on fakes.
#include "core/PinboardManager.h"
#include "drawer/panel/ContentPanel.h"
#include "settings/OnboardingView.h"
#include "settings/PrimaryButton.h"
#include "settings/WelcomeWindowController.h"
#include "settings/window/SettingsWindow.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"
#include "shell/LaunchedAppFixture.h"
#include "shell/SettingsWindowController.h"
#include "ui/PeopleText.h"

#include <QApplication>
#include <QTest>

#include <functional>

namespace sw::test {
namespace {

using namespace std::chrono_literals;

class KeyboardReachTest : public LaunchedAppFixture
{
protected:
    // A key as the window system delivers it: to the window, where the drawer reads its keys.
    void type(QWidget *window, Qt::Key key)
    {
        QTest::keyClick(window->windowHandle(), key);
        scheduler.runPending();
    }

    static QString focusName()
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus ? focus->accessibleName() : QString();
    }

    // Tab until the control has the keyboard; false when it is never reached.
    bool tabTo(QWidget *window, const std::function<bool(const QWidget *)> &isControl)
    {
        for (int i = 0; i < 20 && !isControl(QApplication::focusWidget()); ++i)
            type(window, Qt::Key_Tab);
        return isControl(QApplication::focusWidget());
    }
};

TEST_F(KeyboardReachTest, TabInTheDrawerReachesEveryHeaderButtonInOrder)
{
    AppDelegate &app = launch();
    copyText(QStringLiteral("first"));
    Pinboard work;
    work.name = QStringLiteral("Work");
    app.pinboardManager().appendPinboard(work);
    app.showDrawer();
    scheduler.advance(200ms);
    ContentPanel *panel = app.drawer()->contentWindow();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

    QStringList visited;
    for (int i = 0; i < 16; ++i) {
        type(panel, Qt::Key_Tab);
        visited.append(focusName());
    }
    const QStringList header = {
        QStringLiteral("Search (or just start typing)"),
        QStringLiteral("Clipboard"),
        QStringLiteral("Work pinboard, 0 items"),
        QStringLiteral("New pinboard"),
        textForPeople(QStringLiteral("Vizi Rudivu (Cmd+Shift+`)"), CommandKeyRole::GlobalHotKey),
        QStringLiteral("Settings"),
    };
    const qsizetype start = visited.indexOf(header.first());
    ASSERT_GE(start, 0) << visited.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(visited.mid(start, header.size()), header)
        << visited.join(QStringLiteral(" | ")).toStdString();

    // A button reached so takes Space and Return itself, rather than the card under selection.
    ASSERT_TRUE(tabTo(panel, [](const QWidget *focus) {
        return focus && focus->accessibleName() == QStringLiteral("Settings");
    }));
    type(panel, Qt::Key_Space);
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_TRUE(app.settingsWindow()->window() && app.settingsWindow()->window()->isVisible());
    EXPECT_TRUE(app.clipboardManager().history().size() == 1) << "nothing was pasted or deleted";
}

// The drawer opened by its shortcut from the guide's second step, then closed again: the guide
// gets the keyboard back on the button the user goes on with.
TEST_F(KeyboardReachTest, TheGuideKeepsTheKeyboardOnItsPrimaryButtonAcrossTheDrawer)
{
    AppDelegate &app = launch();
    app.showWelcome();
    QWidget *guide = app.welcomeController()->window();
    OnboardingView *view = app.welcomeController()->view();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide));
    auto *primary = view->findChild<PrimaryButton *>(QStringLiteral("primaryButton"));
    ASSERT_NE(primary, nullptr);

    ASSERT_TRUE(tabTo(guide, [primary](const QWidget *focus) { return focus == primary; }));
    type(guide, Qt::Key_Space);
    ASSERT_EQ(view->step(), OnboardingStep::Shortcut);

    app.toggleDrawer();
    scheduler.advance(200ms);
    ContentPanel *panel = app.drawer()->contentWindow();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_TRUE(view->hotkeyConfirmed());
    type(panel, Qt::Key_Escape);
    scheduler.advance(500ms);
    // The window manager hands the keyboard back to the guide.
    guide->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guide));
    EXPECT_EQ(QApplication::focusWidget(), primary) << focusName().toStdString();
    EXPECT_EQ(primary->text(), QStringLiteral("Continue"));

    type(guide, Qt::Key_Space);
    EXPECT_EQ(view->step(), OnboardingStep::Done);
    EXPECT_EQ(QApplication::focusWidget(), primary) << focusName().toStdString();
    EXPECT_EQ(primary->text(), QStringLiteral("Finish"));
}

} // namespace
} // namespace sw::test
