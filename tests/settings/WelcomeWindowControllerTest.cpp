/*
 * Tests the setup guide's window: its frame, its steps, what it tells a screen reader, where it
 * sits and when its completion runs. A test hands the controller settings and a completion through
 * show(), shows the window, and then moves the view on or closes the window. Finishing and closing
 * early both store the guide as seen and call the completion, which may destroy the controller.
 * The placement test at the end is plain arithmetic on rectangles and creates no window.
 */
#include "settings/WelcomeWindowController.h"
#include "settings/GuideFixture.h"
#include "settings/OnboardingView.h"
#include "settings/PrimaryButton.h"
#include "settings/ShortcutStep.h"
#include "support/AccessibleEvents.h"
#include "ui/Announcer.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace sw::test {
namespace {

class WelcomeWindowControllerTest : public GuideFixture
{
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        // The one manual scheduler fills both scheduler parameters, so runPending() moves work
        // given to either.
        controller =
            std::make_unique<WelcomeWindowController>(*defaults, scheduler, scheduler, services());
    }

    // Shows the guide the way the shell does, counting completions.
    void showGuide()
    {
        controller->show(*settings, [this] { ++completions; });
        // show() takes the settings and the completion; making the window visible is left to the
        // creator, which is the test here.
        controller->window()->show();
    }
    bool hasSeenWelcome() const
    {
        // Reads the stored value and not the controller, so it still works after a test has
        // destroyed the controller.
        return defaults->boolForKey(OnboardingView::hasSeenWelcomeKey());
    }

    std::unique_ptr<WelcomeWindowController> controller;
    // A count and not a flag, so that a completion called twice is noticed.
    int completions = 0;
};

// The guide cannot be minimised: when the window manager iconifies it anyway, it comes back.
TEST_F(WelcomeWindowControllerTest, MinimisedGuideComesBack)
{
    showGuide();
    QWidget *window = controller->window();
    // Sets the state a window manager would set; pending work has to run before the window is
    // checked.
    window->setWindowState(Qt::WindowMinimized);
    scheduler.runPending();
    EXPECT_FALSE(window->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(WelcomeWindowControllerTest, WindowIsAFixedTitledClosableWindowKeptAfterClosing)
{
    QWidget *window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    // An equal minimum and maximum size is what keeps the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(760, 480));
    EXPECT_EQ(window->maximumSize(), QSize(760, 480));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(controller->isVisible()) << "the creator shows it";

    showGuide();
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->view()->step(), OnboardingStep::Permissions);
    EXPECT_EQ(window->size(), QSize(760, 480));
    // A QPointer turns null when its object is deleted. Deferred deletes are carried out first, so
    // a window merely marked for deletion would be caught too.
    QPointer<QWidget> kept(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept.isNull()) << "not deleted on close";
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(WelcomeWindowControllerTest, FinishingCallsTheCompletionOnceAndRecordsTheGuideAsSeen)
{
    showGuide();
    OnboardingView *view = controller->view();
    // Two moves go from the permissions step past the shortcut step to the last one, where the
    // primary button finishes the guide.
    view->move(+1);
    view->move(+1);
    EXPECT_FALSE(hasSeenWelcome()) << "not written while the guide runs";
    view->findChild<PrimaryButton *>(QStringLiteral("primaryButton"))->click();

    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(hasSeenWelcome());
    EXPECT_FALSE(controller->isVisible());

    // The window is kept and can be shown and closed again, but its completion was used up by the
    // finish.
    controller->window()->show();
    controller->window()->close();
    EXPECT_EQ(completions, 1) << "a later close calls nobody";
}

TEST_F(WelcomeWindowControllerTest, ClosingEarlyCountsAsSeenAndLeavesLaunchAtLoginAlone)
{
    showGuide();
    controller->window()->close();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(hasSeenWelcome());
    EXPECT_FALSE(settings->launchAtLogin()) << "the checkbox's choice applies only on Finish";
    // No request reached the login item at all, not even one repeating the present state.
    EXPECT_EQ(loginItem.requests(), 0);
}

TEST_F(WelcomeWindowControllerTest, ShowingAgainReplacesTheCompletionAndStartsOver)
{
    int first = 0;
    controller->show(*settings, [&first] { ++first; });
    // Leaves the first step, so that finding the guide on Permissions later proves a restart.
    controller->view()->move(+1);
    showGuide();
    EXPECT_EQ(controller->view()->step(), OnboardingStep::Permissions);
    controller->window()->close();
    // The replaced completion is dropped, not called on replacement or on close.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(completions, 1);
}

// A screen reader reads the guide as a dialog described by its step's text, and hears each new
// step (what it waits for included, and its confirmation) once the focus has moved there.
TEST_F(WelcomeWindowControllerTest, TheGuideIsADialogThatSaysEachStep)
{
    showGuide();
    QWidget *window = controller->window();
    window->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the focus checks in the
    // loop could not pass.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Stashwell Setup"));
    const QString permissions = face->text(QAccessible::Description);
    EXPECT_EQ(permissions, controller->view()->stepText());
    EXPECT_FALSE(permissions.isEmpty());

    struct Step
    {
        const char *what;
        std::function<void()> act;
        QString starts;
        // Searched for anywhere in the text, so more words may follow it.
        QString ends;
        const char *focus; // the footer button the user goes on with
    };
    // The order of the rows matters, as each act goes on from the state the one before left. The
    // second row stays on the same step: the key press alone changes the text and moves the focus
    // from the skip button to the primary one.
    const Step steps[] = {
        {"the shortcut step", [&] { controller->view()->move(+1); },
         QStringLiteral("Press this now: Shift+Super+A. This is the only shortcut"),
         QStringLiteral("Waiting for Shift+Super+A\u2026"), "skipButton"},
        {"the shortcut pressed", [&] { controller->onboardingHotkeyPressed(); },
         QStringLiteral("That\u2019s your clipboard. The drawer just opened"),
         QStringLiteral("Press the shortcut again any time"), "primaryButton"},
        {"the last step", [&] { controller->view()->move(+1); },
         QStringLiteral("You\u2019re set. Stashwell is already saving"),
         QStringLiteral("when you want them:"), "primaryButton"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A fresh listener for each row, so exactly one announcement is expected each time, equal
        // to the window's new description.
        AccessibleEvents heard;
        step.act();
        const QString text = face->text(QAccessible::Description);
        EXPECT_TRUE(text.startsWith(step.starts)) << text.toStdString();
        EXPECT_TRUE(text.contains(step.ends)) << text.toStdString();
        EXPECT_EQ(heard.announcements(), QStringList{text});
        // The announcement comes last: a screen reader stops speaking on a focus change.
        ASSERT_FALSE(heard.events().isEmpty());
        EXPECT_EQ(heard.events().last().role, QAccessible::Notification);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(step.focus));
    }
}

TEST_F(WelcomeWindowControllerTest, HotkeyNoticeReachesTheShortcutStep)
{
    showGuide();
    controller->view()->move(+1);
    // Reported twice, as can happen for a single press; the second report must not undo the
    // confirmation.
    controller->onboardingHotkeyPressed();
    controller->onboardingHotkeyPressed();
    EXPECT_TRUE(controller->view()->hotkeyConfirmed());
}

TEST_F(WelcomeWindowControllerTest, CreatorMayDropTheControllerInsideItsCompletion)
{
    // The completion destroys the controller that is calling it, so the controller must not use
    // its own members once the call returns.
    controller->show(*settings, [this] {
        ++completions;
        controller.reset();
    });
    controller->window()->show();
    // Taken before the close, because the controller pointer is null afterwards.
    QPointer<QWidget> window(controller->window());
    window->close();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(controller, nullptr);
    EXPECT_TRUE(hasSeenWelcome());
    // The window may still be handling its close event when the controller goes, so its deletion
    // is deferred and carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "the window goes with its controller";
}

} // namespace
} // namespace sw::test

namespace sw::test {
namespace {

// The drawer opened from the guide's shortcut step must leave its footer (Continue) uncovered.
TEST(WelcomeWindowPlacementTest, GuideSitsClearOfTheDrawerWhereTheScreenAllows)
{
    const QSize frame(760, 510);
    // Across, the frame is centred: (1920 − 760) / 2 = 580. Down, the first case is centred too:
    // the top at 465 puts the bottom at 975, above the drawer's top at 1440 − 308 = 1132.
    const struct
    {
        QRect area;
        // Height of the drawer, measured up from the bottom of the area.
        int drawer;
        // With a height of 1024 the centred frame would end at 257 + 510 = 767, below the drawer's
        // top at 716, so its top becomes 716 − 12 − 510 = 194. With the bottom at 800 the same sum
        // gives −30, and the area's own top is used: 0 or 28.
        QPoint expected;
    } cases[] = {
        // Tall: centred, already clear of the drawer.
        {QRect(0, 0, 1920, 1440), 308, QPoint(580, 465)},
        // Centred it would overlap: lifted to end 12 points above the drawer.
        {QRect(0, 0, 1280, 1024), 308, QPoint(260, 194)},
        // Too short for both: the area's top, below a panel at the top edge.
        {QRect(0, 0, 1280, 800), 308, QPoint(260, 0)},
        {QRect(0, 28, 1280, 772), 308, QPoint(260, 28)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WelcomeWindowController::placement(frame, c.area, c.drawer), c.expected)
            << c.area.height();
}

} // namespace
} // namespace sw::test
