/*
 * Drives the onboarding guide through its methods, buttons and keys and checks what the user would
 * see. open() builds and shows a view on the fixture's settings, defaults and scheduler; the
 * helpers then look up the current step, footer widgets and texts afresh on each call, because
 * moving to another step replaces the step view. The poll, the delays and the animations run on
 * the fixture's scheduler, so a test can look just before a deadline and again right at it. Flags
 * and counters outlive the view, so a test that opens several views in a loop has to reset them
 * itself.
 */
#include "settings/OnboardingView.h"
#include "settings/CheckboxRow.h"
#include "settings/DoneStep.h"
#include "settings/GhostButton.h"
#include "settings/GrantButton.h"
#include "settings/GuideFixture.h"
#include "settings/KeyCap.h"
#include "settings/KeyCombo.h"
#include "settings/PermissionRow.h"
#include "settings/PermissionsStep.h"
#include "settings/PrimaryButton.h"
#include "settings/RailRow.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutStep.h"
#include "settings/StepHeader.h"
#include "settings/StepRail.h"
#include "ui/FrameAnimation.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace sw::test {
namespace {

using namespace std::chrono_literals;

class OnboardingViewTest : public GuideFixture
{
protected:
    // Can be called again within a test. The new view is built before the assignment deletes the
    // old one, so references from an earlier call are dead afterwards.
    OnboardingView &open(OnboardingStep step = OnboardingStep::Permissions)
    {
        // The scheduler is passed twice because the view takes two separate arguments for it; here
        // both run on the same virtual time.
        view = std::make_unique<OnboardingView>(*settings, *defaults, scheduler, scheduler,
                                                services(), step, [this] { ++completions; });
        view->show();
        return *view;
    }

    // Null when the current step is of another type, so a non-null result also proves which step
    // is shown.
    template <typename T> T *current() const { return qobject_cast<T *>(view->currentStepView()); }
    // Finds a widget by its object name anywhere below the view. A renamed object or a wrong T
    // gives null, which the callers here use without checking.
    template <typename T> T *footer(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }
    PrimaryButton *primary() const { return footer<PrimaryButton>("primaryButton"); }
    // Valid on the permissions step only: on another step current() is null and the call would go
    // through it.
    QList<PermissionRow *> permissionRows() const
    {
        return current<PermissionsStep>()->findChildren<PermissionRow *>();
    }
    // The texts the current step shows, in no particular order.
    QStringList stepTexts() const
    {
        QStringList texts;
        // isVisibleTo asks whether the label would show if the step did, so labels that the step
        // keeps but has hidden are left out.
        for (QLabel *label : view->currentStepView()->findChildren<QLabel *>())
            if (label->isVisibleTo(view->currentStepView()))
                texts.append(label->text());
        return texts;
    }

    // A set makes the comparison independent of the order of the child widgets. It also drops
    // repeats, so a text shown twice looks the same as one shown once.
    QSet<QString> stepTextSet() const
    {
        const QStringList texts = stepTexts();
        return QSet<QString>(texts.begin(), texts.end());
    }
    static QSet<QString> setOf(const QStringList &texts)
    {
        return QSet<QString>(texts.begin(), texts.end());
    }

    // Declared in the derived class, so it is destroyed before the settings, defaults and
    // scheduler of the fixture that it refers to.
    std::unique_ptr<OnboardingView> view;
    // Counts runs of the completion callback across all views a test opens; open() does not set it
    // back.
    int completions = 0;
};

// The valid range is 0 to 2. The values just outside it, -1 and 3, must give an empty result
// instead of being clamped to the nearest step.
TEST(OnboardingStepTest, RawValuesOutsideTheStepsGiveNone)
{
    EXPECT_EQ(onboardingStepFromRawValue(0), OnboardingStep::Permissions);
    EXPECT_EQ(onboardingStepFromRawValue(2), OnboardingStep::Done);
    EXPECT_FALSE(onboardingStepFromRawValue(-1));
    EXPECT_FALSE(onboardingStepFromRawValue(3));
}

// Walks the guide to both ends and tries to leave it there, with no permission granted and the
// shortcut never pressed.
TEST_F(OnboardingViewTest, StepsMoveForwardAndBackWithinTheGuide)
{
    OnboardingView &v = open();
    QSignalSpy changes(&v, &OnboardingView::stepChanged);

    v.move(-1);
    EXPECT_EQ(v.step(), OnboardingStep::Permissions) << "nothing lies before the first step";
    primary()->click();
    EXPECT_EQ(v.step(), OnboardingStep::Shortcut) << "moves on without any permission";
    ASSERT_NE(current<ShortcutStep>(), nullptr);

    // Both ways are tried because click() does nothing on a disabled button; the direct call shows
    // that the action itself also refuses to go on.
    v.performPrimaryAction();
    primary()->click();
    EXPECT_EQ(v.step(), OnboardingStep::Shortcut) << "waits for the shortcut";

    footer<GhostButton>("skipButton")->click();
    EXPECT_EQ(v.step(), OnboardingStep::Done);
    EXPECT_FALSE(v.hotkeyConfirmed());
    ASSERT_NE(current<DoneStep>(), nullptr);
    v.move(+1);
    EXPECT_EQ(v.step(), OnboardingStep::Done) << "nothing lies after the last step";

    footer<GhostButton>("backButton")->click();
    EXPECT_EQ(v.step(), OnboardingStep::Shortcut);
    // Three real changes: Permissions to Shortcut, Shortcut to Done by skipping, and back to
    // Shortcut. The moves past either end and the two refused attempts must not emit the signal.
    EXPECT_EQ(changes.count(), 3);
    // The shortcut step has been entered twice by now, so a second match would be the view left
    // over from the first visit.
    EXPECT_EQ(view->findChildren<ShortcutStep *>().size(), 1) << "the old step view is gone";
}

// Opens a fresh view for each row, since the footer depends on the step it starts in, the
// permission at that time and whether the shortcut was pressed.
TEST_F(OnboardingViewTest, FooterFollowsStepAndState)
{
    struct Row
    {
        const char *name;
        OnboardingStep step;
        bool trusted;
        bool pressed;
        bool back, checkbox, skip;
        const char *primaryTitle;
        bool primaryEnabled;
    };
    // Screen capture stays denied in every row, so "Continue" in the second one shows that
    // accessibility alone decides the title. Skip is offered only while the shortcut is awaited,
    // and that is also the one state with a disabled primary button.
    const Row rows[] = {
        {"permissions, missing", OnboardingStep::Permissions, false, false, false, false, false,
         "Continue anyway", true},
        {"permissions, granted", OnboardingStep::Permissions, true, false, false, false, false,
         "Continue", true},
        {"shortcut, waiting", OnboardingStep::Shortcut, false, false, true, false, true,
         "Waiting for Shift+Super+A…", false},
        {"shortcut, seen", OnboardingStep::Shortcut, false, true, true, false, false, "Continue",
         true},
        {"done", OnboardingStep::Done, false, false, true, true, false, "Finish", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set before open(), because the new view reads the permission as it opens and no time
        // passes here for a later poll.
        accessibilityTrusted = row.trusted;
        OnboardingView &v = open(row.step);
        if (row.pressed)
            v.onboardingHotkeyPressed();
        EXPECT_EQ(footer<GhostButton>("backButton")->isVisible(), row.back);
        EXPECT_EQ(footer<CheckboxRow>("openAtLoginCheckbox")->isVisible(), row.checkbox);
        EXPECT_EQ(footer<GhostButton>("skipButton")->isVisible(), row.skip);
        // The titles are UTF-8 and one has an ellipsis outside Latin-1, so a Latin-1 conversion
        // would not match.
        EXPECT_EQ(primary()->text(), QString::fromUtf8(row.primaryTitle));
        EXPECT_EQ(primary()->isEnabled(), row.primaryEnabled);
    }
}

// Through the one text function: the other system's words read as their Linux counterparts.
TEST_F(OnboardingViewTest, EachStepShowsItsTexts)
{
    const QStringList permissions{
        "Two quick permissions",
        "Stashwell runs in the background and works inside every app. Your desktop session "
        "decides whether it may.",
        "Accessibility",
        "REQUIRED",
        "Paste into other apps and expand snippets as you type.",
        "Screen Recording",
        "OPTIONAL",
        "Take screenshots and grab text from the screen.",
        "Both work in an X11 session; under Wayland, Stashwell can neither paste nor read the "
        "screen. This list updates by itself."};
    const QStringList waiting{
        "Press this now",
        "This is the only shortcut you need to remember. It opens your clipboard history from "
        "anywhere.",
        "Nothing happening? Click the paperclip icon in your system tray instead."};
    const QStringList confirmed{
        "That’s your clipboard.",
        "The drawer just opened at the bottom of your screen. Press the shortcut again any time, "
        "in any app — or click the paperclip in your system tray.",
        "Got it"};
    const QStringList done{
        "You’re set",
        "Stashwell is already saving everything you copy. Three more shortcuts when you want them:",
        "Paste stack",
        "Copy several things, then paste them one after another.",
        "Screenshot",
        "Capture an area, window or the full screen, then annotate and copy.",
        "Vizi Rudivu",
        "Select any area of the screen and copy the text in it.",
        "Stashwell lives in the system tray. Settings and Quit are there."};

    // One view goes through all four states. The shortcut step is compared twice, as a press swaps
    // its texts without leaving the step.
    OnboardingView &v = open();
    EXPECT_EQ(stepTextSet(), setOf(permissions));
    v.move(+1);
    EXPECT_EQ(stepTextSet(), setOf(waiting));
    v.onboardingHotkeyPressed();
    EXPECT_EQ(stepTextSet(), setOf(confirmed));
    v.move(+1);
    EXPECT_EQ(stepTextSet(), setOf(done));
}

// Steps before the current one are Done and those after it Upcoming, whatever the user did in
// them: the shortcut step counts as Done here although no shortcut was pressed.
TEST_F(OnboardingViewTest, RailMarksHowFarTheUserHasCome)
{
    using S = RailRow::State;
    // Must stay in the order of the guide. The loop below only moves forward, so a row for an
    // earlier step would never be reached and the loop would not end.
    const std::pair<OnboardingStep, std::array<S, 3>> rows[] = {
        {OnboardingStep::Permissions, {S::Current, S::Upcoming, S::Upcoming}},
        {OnboardingStep::Shortcut, {S::Done, S::Current, S::Upcoming}},
        {OnboardingStep::Done, {S::Done, S::Done, S::Current}},
    };
    OnboardingView &v = open();
    for (const auto &[step, states] : rows) {
        // The first row needs no move and the other two need one each. Unlike the primary button,
        // move() does not wait for the shortcut.
        while (v.step() != step)
            v.move(+1);
        const QList<RailRow *> &rail = v.rail()->rows();
        ASSERT_EQ(rail.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rail[i]->state(), states[i]) << "step " << rawValue(step) << " row " << i;
            // The index a row carries counts from 1, while its place in the list counts from 0.
            EXPECT_EQ(rail[i]->index(), i + 1);
            EXPECT_EQ(rail[i]->isLast(), i == 2);
        }
    }
}

// Each step's description stays on one line, whole, in the rail's width: no single word is
// left alone on a second line.
TEST_F(OnboardingViewTest, RailDescriptionsKeepToOneLine)
{
    OnboardingView &v = open();
    // Fixes the size the widths are measured at. The layout is applied through posted events, so
    // they must be processed before any geometry is read.
    v.resize(760, 480);
    QCoreApplication::processEvents();
    const QList<RailRow *> &rail = v.rail()->rows();
    for (std::size_t i = 0; i < allOnboardingSteps.size(); ++i) {
        const QString text = railSubtitle(allOnboardingSteps[i]);
        SCOPED_TRACE(text.toStdString());
        // A row has other labels too, so the description is found by its text. Null here means the
        // row does not belong to the step at the same index.
        QLabel *subtitle = nullptr;
        for (QLabel *label : rail[int(i)]->findChildren<QLabel *>())
            if (label->text() == text)
                subtitle = label;
        ASSERT_NE(subtitle, nullptr);
        EXPECT_FALSE(subtitle->wordWrap());
        // With wrapping off, a label narrower than its text would cut it. The next check is needed
        // as well, since a label wide enough for its text could still run past the rail's edge.
        EXPECT_GE(subtitle->width(), subtitle->fontMetrics().horizontalAdvance(text));
        EXPECT_LE(subtitle->mapTo(v.rail(), QPoint(subtitle->width(), 0)).x(), v.rail()->width());
    }
}

// Checks the poll to the millisecond: nothing may change at 999 ms and everything must at 1000 ms.
TEST_F(OnboardingViewTest, PermissionRowsFollowTheChecksOnTheOneSecondPoll)
{
    OnboardingView &v = open();
    QList<PermissionRow *> rows = permissionRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0]->isGranted());
    EXPECT_TRUE(rows[0]->grantButton()->isVisible());

    accessibilityTrusted = true;
    screenCaptureAccess = true;
    scheduler.advance(999ms);
    EXPECT_FALSE(rows[0]->isGranted()) << "read again only by the poll";
    scheduler.advance(1ms);
    EXPECT_TRUE(rows[0]->isGranted());
    EXPECT_TRUE(rows[1]->isGranted());
    EXPECT_FALSE(rows[0]->grantButton()->isVisible());
    EXPECT_TRUE(v.accessibilityGranted());
    EXPECT_EQ(primary()->text(), QStringLiteral("Continue"));

    accessibilityTrusted = false;
    // A full second reaches the next poll, which must also take a permission away again. The
    // second row stays granted, so each row follows its own check.
    scheduler.advance(1s);
    EXPECT_FALSE(rows[0]->isGranted()) << "a withdrawn permission brings the button back";
    EXPECT_TRUE(rows[0]->grantButton()->isVisible());
    EXPECT_TRUE(rows[1]->isGranted());
    EXPECT_EQ(primary()->text(), QStringLiteral("Continue anyway"));
}

// Time is never advanced here, so the granted state has to come from a check made on opening and
// not from the first poll. The second row guards against one answer being used for both.
TEST_F(OnboardingViewTest, GrantedAtOpeningShowsGrantedAtOnce)
{
    accessibilityTrusted = true;
    open();
    EXPECT_TRUE(permissionRows()[0]->isGranted());
    EXPECT_FALSE(permissionRows()[1]->isGranted());
    EXPECT_EQ(primary()->text(), QStringLiteral("Continue"));
}

TEST_F(OnboardingViewTest, PollRunsOnlyWhileThePermissionsStepIsShown)
{
    OnboardingView &v = open();
    EXPECT_TRUE(current<PermissionsStep>()->isPolling());
    v.move(+1);
    // Lets the entrance animation finish, with one frame more for its last tick; otherwise its
    // timer would be counted as well.
    scheduler.advance(OnboardingView::EntranceDuration + FrameAnimation::FrameInterval);
    EXPECT_EQ(scheduler.pendingTimers(), 1) << "only the key caps' breathing is left";
    accessibilityTrusted = true;
    // Long enough for five polls, had the poll gone on.
    scheduler.advance(5s);
    EXPECT_FALSE(v.accessibilityGranted()) << "kept its last value on the other steps";

    v.move(-1);
    EXPECT_TRUE(current<PermissionsStep>()->isPolling());
    view->hide();
    // Zero covers everything on the shared scheduler, so hiding must stop any animation along with
    // the poll.
    EXPECT_EQ(scheduler.pendingTimers(), 0) << "leaving the screen stops the poll";
}

// A grant click asks the system at once, then looks again after 500 ms. If the permission has
// arrived by then, the settings page must stay closed.
TEST_F(OnboardingViewTest, GrantOpensSettingsHalfASecondLaterOnlyIfStillMissing)
{
    struct Row
    {
        int row;
        bool grantedMeanwhile;
    };
    for (const Row r : {Row{0, false}, Row{0, true}, Row{1, false}, Row{1, true}}) {
        SCOPED_TRACE(testing::Message() << "row " << r.row << " granted " << r.grantedMeanwhile);
        // The four cases share the fixture, so what the previous one granted or counted would
        // otherwise spill into the next.
        accessibilityTrusted = screenCaptureAccess = false;
        accessibilityRequests = screenCaptureRequests = 0;
        accessibilitySettingsOpened = screenCaptureSettingsOpened = 0;
        open();
        permissionRows()[r.row]->grantButton()->click();
        // References, not copies: the settings page opens later, and the checks below must see the
        // counter as it is then.
        const int &requests = r.row == 0 ? accessibilityRequests : screenCaptureRequests;
        const int &opened = r.row == 0 ? accessibilitySettingsOpened : screenCaptureSettingsOpened;
        EXPECT_EQ(requests, 1);
        // Still below the one-second poll, so the view has to ask for the permission itself when
        // the delay ends.
        scheduler.advance(499ms);
        EXPECT_EQ(opened, 0);
        (r.row == 0 ? accessibilityTrusted : screenCaptureAccess) = r.grantedMeanwhile;
        scheduler.advance(1ms);
        EXPECT_EQ(opened, r.grantedMeanwhile ? 0 : 1);
        // The sum equals the row's own counter only if the other permission's page was not opened.
        EXPECT_EQ(accessibilitySettingsOpened + screenCaptureSettingsOpened, opened);
    }
}

TEST_F(OnboardingViewTest, HistoryShortcutConfirmsOnlyWhileItsStepIsShown)
{
    OnboardingView &v = open();
    // Pressed on the permissions step, where it must leave no trace for the shortcut step that
    // follows.
    v.onboardingHotkeyPressed();
    v.move(+1);
    EXPECT_FALSE(v.hotkeyConfirmed()) << "a press during another step is not recorded";
    ShortcutStep *step = current<ShortcutStep>();
    EXPECT_TRUE(step->isPulsing());

    // The second press must change nothing: the user may go on trying the shortcut after it was
    // confirmed.
    v.onboardingHotkeyPressed();
    v.onboardingHotkeyPressed();
    EXPECT_TRUE(v.hotkeyConfirmed());
    EXPECT_TRUE(step->isConfirmed());
    EXPECT_FALSE(step->isPulsing());
    EXPECT_EQ(step->findChild<StepHeader *>()->title(), QStringLiteral("That’s your clipboard."));

    // Going back and forth creates a new ShortcutStep, so step must not be used from here on and
    // the new one is looked up again.
    v.move(-1);
    v.move(+1);
    EXPECT_TRUE(current<ShortcutStep>()->isConfirmed()) << "the guide keeps the confirmation";
    EXPECT_FALSE(current<ShortcutStep>()->isPulsing());
    primary()->click();
    EXPECT_EQ(v.step(), OnboardingStep::Done);
}

TEST_F(OnboardingViewTest, StepsEnterAndKeyCapsBreatheOnVirtualTime)
{
    OnboardingView &v = open();
    v.move(+1);
    QWidget *step = v.currentStepView();
    // The entrance is drawn through an opacity effect on the step. The pointer is good only while
    // the animation runs, since the effect is taken off at its end.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(step->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 0);
    EXPECT_TRUE(v.isStepEntering());
    scheduler.advance(OnboardingView::EntranceDuration / 2);
    // A linear fade would be at about 0.5 here, so a value clearly above it shows the easing.
    EXPECT_GT(effect->opacity(), 0.5) << "eased out: most of the way at half time";
    EXPECT_LT(effect->opacity(), 1);
    // The second half of the entrance plus one frame, so that the frame which ends the animation
    // has run.
    scheduler.advance(OnboardingView::EntranceDuration / 2 + FrameAnimation::FrameInterval);
    EXPECT_FALSE(v.isStepEntering());
    EXPECT_EQ(step->graphicsEffect(), nullptr) << "at rest the step draws without an effect";

    // The key caps grow to 103 % halfway through a breath and are back at its end, again and
    // again until the shortcut is pressed.
    const KeyCombo *combo = step->findChild<KeyCombo *>();
    ASSERT_NE(combo, nullptr);
    // The entrance and one frame have already passed since the step appeared. Taking them off half
    // a period puts the clock at exactly half a breath, where the caps are largest.
    scheduler.advance(ShortcutStep::PulsePeriod / 2 - OnboardingView::EntranceDuration -
                      FrameAnimation::FrameInterval);
    // Two rounds, since a pulse that ran once and stopped would pass the first.
    for (int breath = 0; breath < 2; ++breath) {
        EXPECT_NEAR(combo->scale(), 1.03, 0.002) << breath;
        scheduler.advance(ShortcutStep::PulsePeriod / 2);
        EXPECT_NEAR(combo->scale(), 1.0, 0.002) << breath;
        scheduler.advance(ShortcutStep::PulsePeriod / 2);
    }
    v.onboardingHotkeyPressed();
    // Exactly 1.0, not merely near it: a press in mid-breath must not leave the caps slightly
    // enlarged. No timer may remain either.
    EXPECT_EQ(combo->scale(), 1.0);
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButtonOnlyWhileEnabled)
{
    OnboardingView &v = open();
    v.activateWindow();
    // This waits in real time for the window system. Keyboard focus and window shortcuts need an
    // active window, so without it the key presses below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    QTest::keyClick(&v, Qt::Key_Return);
    EXPECT_EQ(v.step(), OnboardingStep::Shortcut);
    QTest::keyClick(&v, Qt::Key_Return);
    EXPECT_EQ(v.step(), OnboardingStep::Shortcut) << "disabled while waiting for the shortcut";
    v.onboardingHotkeyPressed();
    // The keypad's Enter is a key of its own in Qt and has to work like Return.
    QTest::keyClick(&v, Qt::Key_Enter);
    EXPECT_EQ(v.step(), OnboardingStep::Done);
}

TEST_F(OnboardingViewTest, HistoryShortcutTextIsReadAfreshWhenTheSettingChanges)
{
    OnboardingView &v = open(OnboardingStep::Shortcut);
    EXPECT_EQ(current<ShortcutStep>()->keys(), (QStringList{"Shift", "Super", "A"}));

    // Changing the text alone notifies nobody. The setting's change in the next line is what makes
    // the view ask for the text again.
    historyText = QStringLiteral("Ctrl+Alt+V");
    settings->setHistoryHotkey(hotkeyDictionary(9, 6144));
    scheduler.runPending();
    EXPECT_EQ(current<ShortcutStep>()->keys(), (QStringList{"Ctrl", "Alt", "V"}));
    EXPECT_EQ(primary()->text(), QStringLiteral("Waiting for Ctrl+Alt+V…"));
    EXPECT_EQ(v.historyKeyCaps(), (QStringList{"Ctrl", "Alt", "V"}));
}

TEST_F(OnboardingViewTest, DoneStepShowsTheOtherShortcutsAndRedrawsOnChange)
{
    open(OnboardingStep::Done);
    // A reference into the step that is used again after the change below, so the step has to
    // update its rows in place and not be rebuilt.
    const QList<ShortcutRow *> &rows = current<DoneStep>()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->keys(), (QStringList{"Shift", "Super", "C"}));
    EXPECT_EQ(rows[1]->keys(), (QStringList{"Shift", "Super", "4"}));
    EXPECT_EQ(rows[2]->keys(), (QStringList{"Shift", "Super", "`"}));

    // Here "+" is both the separator and the key. Splitting at each plus would lose the key, but
    // the caps must be "Super" and "+".
    ocrText = QStringLiteral("Super++");
    settings->setOcrHotkey(hotkeyDictionary(24, 256));
    scheduler.runPending();
    EXPECT_EQ(rows[2]->keys(), (QStringList{"Super", "+"}));
}

// Key caps are drawn: their names are what a screen reader has to say.
TEST_F(OnboardingViewTest, KeyCapsHaveNamesAScreenReaderCanSay)
{
    // A widget without an accessible interface gives an empty name, which then fails the
    // comparison instead of crashing the test.
    const auto spoken = [](const QWidget *widget) {
        QAccessibleInterface *element =
            QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget));
        return element ? element->text(QAccessible::Name) : QString();
    };
    open(OnboardingStep::Shortcut);
    const KeyCombo *history = current<ShortcutStep>()->findChild<KeyCombo *>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(spoken(history), QStringLiteral("Shift+Super+A"));

    view->move(+1);
    QStringList combos;
    QStringList lastCaps;
    for (const KeyCombo *combo : current<DoneStep>()->findChildren<KeyCombo *>()) {
        combos.append(spoken(combo));
        // Cleared for each combination, so after the loop it holds the caps of the last one, the
        // row whose key needs a spoken name.
        lastCaps.clear();
        for (const KeyCap *cap : combo->caps())
            lastCaps.append(spoken(cap));
    }
    // Compared in order, so the step must create its rows in the order shown. The grave accent is
    // spelled out both in the combination and on its cap.
    EXPECT_EQ(combos, (QStringList{"Shift+Super+C", "Shift+Super+4", "Shift+Super+Grave accent"}));
    EXPECT_EQ(lastCaps, (QStringList{"Shift", "Super", "Grave accent"}));

    // A symbol's name, and a function key without the mark that sorts it.
    const struct
    {
        QString cap;
        QString name;
    } keys[] = {{QStringLiteral("\u21A9\uFE0E"), QStringLiteral("Return")},
                {QStringLiteral("\u232B"), QStringLiteral("Backspace")},
                {QString(QChar(0xF860)) + QStringLiteral("F5"), QStringLiteral("F5")},
                {QStringLiteral("+"), QStringLiteral("Plus")},
                {QStringLiteral("V"), QStringLiteral("V")}};
    // The view is the parent and deletes these caps, so the loop need not.
    for (const auto &key : keys)
        EXPECT_EQ(spoken(new KeyCap(key.cap, 28, view.get())), key.name);
}

// The box is ticked in advance on a first run and shows the stored setting on later ones. Finish
// writes the choice only when it differs from the setting.
TEST_F(OnboardingViewTest, FinishAppliesTheOpenAtLoginChoiceThenCompletes)
{
    struct Row
    {
        const char *name;
        bool seenBefore;
        bool launchAtLogin;
        bool flipCheckbox;
        bool checkboxAtStart;
        // Measured as launchAtLoginChanged signals. In "first run, declined" the ticked box is
        // cleared, which equals the setting that was already off, so the count is 0.
        int setterCalls;
        bool launchAtLoginAfter;
    };
    const Row rows[] = {
        {"first run suggests it", false, false, false, true, 1, true},
        {"first run, declined", false, false, true, true, 0, false},
        {"later run keeps the setting", true, false, false, false, 0, false},
        {"later run, unchanged on", true, true, false, true, 0, true},
        {"later run, turned off", true, true, true, true, 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The stored flag and the login item's state must be in place before the settings and the
        // view are built, as both decide how the box starts.
        defaults->setValue(OnboardingView::hasSeenWelcomeKey(), row.seenBefore);
        loginItem.setSystemState(row.launchAtLogin);
        // The view refers to the settings object replaced in the next line, so it has to go first.
        view.reset();
        settings = std::make_unique<SettingsManager>(*defaults, &loginItem, nullptr);
        completions = 0;
        OnboardingView &v = open(OnboardingStep::Done);
        auto *checkbox = footer<CheckboxRow>("openAtLoginCheckbox");
        EXPECT_EQ(checkbox->isChecked(), row.checkboxAtStart);
        if (row.flipCheckbox)
            checkbox->click();
        EXPECT_EQ(v.openAtLogin(), checkbox->isChecked());

        // Created after the box was clicked, so it counts only what Finish itself changes.
        QSignalSpy setter(settings.get(), &SettingsManager::launchAtLoginChanged);
        primary()->click();
        EXPECT_EQ(setter.count(), row.setterCalls);
        EXPECT_EQ(settings->launchAtLogin(), row.launchAtLoginAfter);
        EXPECT_EQ(completions, 1);
    }
}

} // namespace
} // namespace sw::test
