/*
 * Checks shortcut recording at three levels: the recorder that judges a key, the capture that
 * decides which key events go to it, and the view that joins them in a real window. While the view
 * records, a key press sent to another widget is taken by the capture, turned into a key code by
 * its position and judged by the recorder, whose state shows in the button, the error label and
 * the accessible announcements. Cancelling with Escape and the button's blend wait on the
 * ManualScheduler, so a test must run or advance it to see them happen.
 */
#include "ui/HotkeyRecorder.h"
#include "ModifierMasks.h"
#include "platform/KeyCodes.h"
#include "platform/XkbKeyTable.h"
#include "platform/memory/ManualScheduler.h"
#include "support/AccessibleEvents.h"
#include "ui/HotkeyCapture.h"
#include "ui/HotkeyRecorderView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

using namespace testmasks;

// The shortcuts a recorder compares against. The list includes the recorder's own one, which must
// not count as a conflict.
QList<HotkeyConfig> allDefaults()
{
    return {HotkeyConfig::defaultHistory(), HotkeyConfig::defaultPasteStack(),
            HotkeyConfig::defaultOCR(), HotkeyConfig::defaultScreenshot(),
            HotkeyConfig::defaultFullscreenScreenshot()};
}

// One key press and its outcome. An empty message also stands for two more expectations: recording
// has ended and changed was emitted once.
struct Capture
{
    const char *what;
    quint32 keyCode;
    Qt::KeyboardModifiers flags;
    QString message;                    // empty: accepted
    std::optional<HotkeyConfig> stored; // the row's shortcut afterwards
};

TEST(HotkeyRecorderTest, CapturedKeysAreAcceptedOrRefusedWithAMessage)
{
    const QString needsModifier = QStringLiteral("Add a modifier key (Super, Ctrl, or Alt)");
    const QString conflict = QStringLiteral("Conflicts with another shortcut");
    const HotkeyConfig own = HotkeyConfig::defaultHistory();
    // Shift alone is not enough of a modifier, and a key without a name is refused even with Super
    // held. Code 8 is C, so with Shift and Super it collides with the paste stack's default. Both
    // "no name" and "unknown key" give the same message as a missing modifier.
    const Capture table[] = {
        {"shift-A alone", 0, Qt::ShiftModifier, needsModifier, own},
        {"no modifier", 0, Qt::NoModifier, needsModifier, own},
        {"key without a name, even with Super", 52, Qt::MetaModifier, needsModifier, own},
        {"key unknown to the keyboard table", HotkeyCapture::UnknownKeyCode, Qt::ControlModifier,
         needsModifier, own},
        {"paste stack's combination", 8, Qt::MetaModifier | Qt::ShiftModifier, conflict, own},
        {"own combination again", 0, Qt::MetaModifier | Qt::ShiftModifier, {}, own},
        {"control-shift-A",
         0,
         Qt::ControlModifier | Qt::ShiftModifier,
         {},
         HotkeyConfig{0, Ctrl | Shift}},
        {"keypad flag is dropped",
         83,
         Qt::AltModifier | Qt::KeypadModifier,
         {},
         HotkeyConfig{83, 2048}},
    };
    // A new recorder for each row keeps a message or a changed shortcut from leaking into the next
    // one.
    for (const Capture &row : table) {
        HotkeyRecorder recorder(QStringLiteral("Clipboard History"), own, allDefaults());
        QSignalSpy changed(&recorder, &HotkeyRecorder::changed);
        recorder.toggleRecording();
        recorder.capture(row.keyCode, row.flags);
        EXPECT_EQ(recorder.errorMessage(), row.message) << row.what;
        // A refusal leaves recording on, so another combination can be pressed at once; an
        // accepted key ends it.
        EXPECT_EQ(recorder.isRecording(), !row.message.isEmpty()) << row.what;
        EXPECT_EQ(recorder.config(), row.stored) << row.what;
        // Recording the recorder's own combination again still emits changed, although the stored
        // value stays equal.
        EXPECT_EQ(changed.count(), row.message.isEmpty() ? 1 : 0) << row.what;
    }
}

TEST(HotkeyRecorderTest, ButtonShowsPromptOrShortcutAndClearsMessageWhenStopped)
{
    HotkeyRecorder recorder(QStringLiteral("Paste Stack"), HotkeyConfig::defaultPasteStack(),
                            allDefaults());
    EXPECT_EQ(recorder.buttonLabel(), QStringLiteral("Shift+Super+C"));
    EXPECT_EQ(recorder.accessibleLabel(), QStringLiteral("Paste Stack, shortcut Shift+Super+C"));
    recorder.toggleRecording();
    EXPECT_EQ(recorder.buttonLabel(), QStringLiteral("Press shortcut..."));
    recorder.capture(0, Qt::ShiftModifier);
    ASSERT_FALSE(recorder.errorMessage().isEmpty());

    // Escape ends recording and leaves the shortcut; only the button clears the message.
    recorder.cancelRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.config(), HotkeyConfig::defaultPasteStack());
    // Recording is already off here, so the first toggle starts it and the second stops it; after
    // the pair the message must be gone.
    recorder.toggleRecording();
    recorder.toggleRecording();
    EXPECT_TRUE(recorder.errorMessage().isEmpty());

    recorder.toggleRecording();
    recorder.capture(0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(recorder.buttonLabel(), QStringLiteral("Ctrl+Shift+A"));
}

TEST(HotkeyCaptureTest, KeysWhileRecordingAreCancelSwallowOrCapture)
{
    using D = HotkeyCapture::Disposition;
    // Outside recording even Escape (53) is passed on, so the rest of the application keeps its
    // keys.
    EXPECT_EQ(HotkeyCapture::dispositionOf(false, 53), D::PassOn);
    EXPECT_EQ(HotkeyCapture::dispositionOf(false, 0), D::PassOn);
    EXPECT_EQ(HotkeyCapture::dispositionOf(true, 53), D::Cancel);
    // Codes 54 to 63 are the modifier and lock keys. They are held back without being judged,
    // because the user is still building the combination.
    for (quint32 code = 54; code <= 63; ++code)
        EXPECT_EQ(HotkeyCapture::dispositionOf(true, code), D::Swallow) << code;
    // 52 and 64 lie just outside Escape and the swallowed range. The unknown code is captured too,
    // so that the recorder can refuse it with a message.
    for (quint32 code : {0u, 52u, 64u, 117u, 126u, HotkeyCapture::UnknownKeyCode})
        EXPECT_EQ(HotkeyCapture::dispositionOf(true, code), D::Capture) << code;
}

TEST(HotkeyCaptureTest, EscapeCancelsOnTheNextTurn)
{
    ManualScheduler scheduler;
    HotkeyCapture capture(scheduler, nullptr);
    int cancelled = 0;
    capture.setOnCancel([&cancelled] { ++cancelled; });
    capture.setRecordingActive(true);
    // The key is taken at once, but the cancel call is only queued: the count stays 0 until the
    // scheduler runs.
    EXPECT_TRUE(capture.handleKeyDown(53, Qt::NoModifier));
    EXPECT_EQ(cancelled, 0);
    scheduler.runPending();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(capture.isRecordingActive());

    // A capture gone before its turn cancels nothing.
    auto gone = std::make_unique<HotkeyCapture>(scheduler, nullptr);
    gone->setOnCancel([&cancelled] { ++cancelled; });
    gone->setRecordingActive(true);
    gone->handleKeyDown(CarbonKey::Escape, Qt::NoModifier);
    // The queued cancel outlives the capture. When its turn comes it must neither call the handler
    // nor touch the destroyed object.
    gone.reset();
    scheduler.runPending();
    EXPECT_EQ(cancelled, 1);
}

TEST(HotkeyCaptureTest, WithoutAKeyboardTableModifierAndLockKeysAreSwallowed)
{
    ManualScheduler scheduler;
    HotkeyCapture capture(scheduler, nullptr);
    capture.setRecordingActive(true);
    int captured = 0;
    capture.setOnCapture([&captured](quint32, Qt::KeyboardModifiers) { ++captured; });
    for (int key :
         {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Super_L,
          Qt::Key_Hyper_R, Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_Mode_switch}) {
        // The event carries no native key code and the capture has no table, so only the Qt key
        // can tell that this is a modifier.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        const auto code = capture.carbonKeyCode(event);
        // The result is optional. For these keys it must hold a code that handleKeyDown() then
        // swallows, which is why captured stays 0.
        ASSERT_TRUE(code) << key;
        EXPECT_TRUE(capture.handleKeyDown(*code, Qt::NoModifier)) << key;
    }
    EXPECT_EQ(captured, 0);
    // Other keys without a position are handed on, to be refused by the recorder.
    EXPECT_FALSE(capture.carbonKeyCode(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)));
}

// A widget that counts the key presses that reach it.
class KeySink : public QWidget
{
public:
    // Staying at 0 during recording proves that the capture took the events before the focused
    // widget saw them.
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++presses; }
};

class HotkeyRecorderViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends the setup and the test body is skipped, so no test runs
        // with a null layout.
        layout = XkbKeyTable::fromNames("us");
        ASSERT_TRUE(layout);
        auto *column = new QVBoxLayout(&window);
        view = new HotkeyRecorderView(QStringLiteral("Clipboard History"),
                                      HotkeyConfig::defaultHistory(), allDefaults(), layout.get(),
                                      scheduler, scheduler, &window);
        // Created without a parent; adding it to the layout makes the window its owner, as it is
        // the view's.
        sink = new KeySink;
        sink->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(view);
        column->addWidget(sink);
        window.show();
        window.activateWindow();
        // The sink is given the focus only after the window is active, since an inactive window
        // has no widget with keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        sink->setFocus();
    }

    // A key press as the X11 platform delivers it: with the X key code.
    void press(quint32 xKeyCode, int qtKey, Qt::KeyboardModifiers modifiers)
    {
        // The X key code goes in as the native scan code, apart from the Qt key, so a test can
        // make the two disagree. Sending through QApplication lets event filters take the press
        // before the sink.
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, xKeyCode, 0, 0);
        QApplication::sendEvent(sink, &event);
    }

    // Members are destroyed in reverse order: the window, with the view inside it, goes before the
    // layout and the scheduler that the view was given.
    ManualScheduler scheduler;
    std::unique_ptr<XkbKeyTable> layout;
    QWidget window;
    HotkeyRecorderView *view = nullptr;
    KeySink *sink = nullptr;
};

TEST_F(HotkeyRecorderViewTest, RecordsTheKeyPositionAndTakesTheEvent)
{
    QSignalSpy changed(view, &HotkeyRecorderView::changed);
    // Listens from before the click, so the prompt is the first announcement it hears.
    test::AccessibleEvents heard;
    view->button()->click();
    EXPECT_TRUE(view->capture().isMonitoring());
    EXPECT_EQ(view->button()->text(), QStringLiteral("Press shortcut..."));

    press(50, Qt::Key_Shift, Qt::ShiftModifier); // a modifier alone changes nothing
    EXPECT_TRUE(view->recorder().isRecording());
    EXPECT_FALSE(view->errorLabel()->isVisibleTo(view));
    // X key 38 is A. Shift alone is refused, so the error appears, recording goes on and changed
    // is not emitted.
    press(38, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_TRUE(view->errorLabel()->isVisibleTo(view));
    EXPECT_EQ(view->errorLabel()->text(),
              QStringLiteral("Add a modifier key (Super, Ctrl, or Alt)"));

    // Ctrl+Shift at X key 45, the K position (what a layout prints there does not matter).
    press(45, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(changed.count(), 1);
    // The position decides: X key 45 becomes code 40, K, although the event's Qt key says T.
    EXPECT_EQ(view->config(), (HotkeyConfig{40, Ctrl | Shift}));
    EXPECT_FALSE(view->capture().isMonitoring());
    EXPECT_FALSE(view->errorLabel()->isVisibleTo(view));
    EXPECT_EQ(view->button()->text(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Clipboard History, shortcut Ctrl+Shift+K"));
    // All three presses went to the sink while recording, and none of them arrived.
    EXPECT_EQ(sink->presses, 0);
    // The button keeps the focus: its new texts are told.
    EXPECT_EQ(heard.announcements(),
              (QStringList{"Press shortcut...", "Add a modifier key (Super, Ctrl, or Alt)",
                           "Clipboard History, shortcut Ctrl+Shift+K"}));

    // Not recording: keys reach the focused widget again.
    press(38, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(sink->presses, 1);
}

TEST_F(HotkeyRecorderViewTest, EscapeLeavesRecordingAndNeverReachesOtherWidgets)
{
    int shortcutFired = 0;
    QShortcut close(QKeySequence(QStringLiteral("Ctrl+W")), &window);
    QObject::connect(&close, &QShortcut::activated, [&shortcutFired] { ++shortcutFired; });
    view->button()->click();

    // Application shortcuts stay quiet while a shortcut is being recorded.
    QTest::keyClick(sink, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 0);
    QTest::keyClick(sink, Qt::Key_Escape);
    // Escape has been taken but its cancel is still queued, so recording ends only with the next
    // runPending().
    EXPECT_TRUE(view->recorder().isRecording());
    scheduler.runPending();
    EXPECT_FALSE(view->recorder().isRecording());
    // Neither Ctrl+W nor Escape has changed the stored shortcut.
    EXPECT_EQ(view->config(), HotkeyConfig::defaultHistory());
    EXPECT_EQ(sink->presses, 0);

    // The same press now fires, which shows that the shortcut worked all along and was only held
    // back by the recording.
    QTest::keyClick(sink, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 1);
}

TEST_F(HotkeyRecorderViewTest, ButtonBlendsIntoTheRecordingLookOnVirtualTime)
{
    // Read before the click, since the blend changes the style sheet from then on.
    const QString idleStyle = view->button()->styleSheet();
    view->button()->click();
    EXPECT_EQ(view->recordingBlend(), 0);
    scheduler.advance(80ms);
    // Halfway only a range is checked, so the exact curve of the blend is left open.
    EXPECT_GT(view->recordingBlend(), 0.3);
    EXPECT_LT(view->recordingBlend(), 0.7);
    scheduler.advance(80ms);
    EXPECT_EQ(view->recordingBlend(), 1);
    EXPECT_EQ(scheduler.pendingTimers(), 0) << "the blend has ended";
    const QString recordingStyle = view->button()->styleSheet();
    EXPECT_NE(recordingStyle, idleStyle);

    // Stopping halfway turns back from where the blend is.
    view->button()->click();
    // Three frames of turning back: the blend has left 1 but is still above the middle.
    scheduler.advance(48ms);
    const qreal turned = view->recordingBlend();
    EXPECT_GT(turned, 0.5);
    view->button()->click();
    // Reversing again must go on from the current value. A restart from 0 or 1 would make the
    // button's colours jump.
    EXPECT_EQ(view->recordingBlend(), turned);
    scheduler.advance(160ms);
    EXPECT_EQ(view->recordingBlend(), 1);
    // An interrupted blend has to end in exactly the same style as an undisturbed one.
    EXPECT_EQ(view->button()->styleSheet(), recordingStyle);
}

} // namespace
} // namespace sw
