/*
 * Checks what a global key and click monitor reports while xdotool types and clicks as a separate
 * X client. The fixture subscribes to the monitor's signals, sorts the reported keys into two
 * lists and counts the clicks. Each test then acts through xdotool and waits with the event loop
 * running until the lists show the result. Where nothing should be reported, a test waits a fixed
 * time instead. SetUp must have seen one key come through before a test may rely on any of this.
 */
#include "platform/KeyCodes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryKeystrokePoster.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/XTestKeystrokePoster.h"
#include "snippets/SnippetManager.h"
#include "support/XvfbSession.h"

#include <QTemporaryDir>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

// Keys and clicks typed by a real client (xdotool, through XTest) while no window of ours has
// the focus.
class GlobalEventMonitorX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handlers are attached before the watch begins, so the first report already finds
        // them.
        connect();
        watch = monitor.watch();
        // The reader connects on its own thread; a round of keys proves it listens.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // Pressed anew at each poll, since a press sent before the reader listens is not
                // reported later. Shift types no text and is sorted into modifierOnly.
                xdotool({QStringLiteral("key"), QStringLiteral("shift")});
                return !modifierOnly.isEmpty();
            },
            10000));
        // Only this list is emptied; modifierOnly keeps the Shift presses from the loop above.
        keys.clear();
    }

    void connect()
    {
        // A key without a key code goes to keys too, so its text still counts. For a typed "B",
        // the Shift lands in modifierOnly and the letter in keys, which lets tests index keys by
        // character.
        QObject::connect(&monitor, &GlobalEventMonitor::keyDown, &monitor,
                         [this](const GlobalKeyEvent &event) {
                             // Shift, Control, Option, Command and their right-hand twins.
                             if (event.keyCode && *event.keyCode >= 54 && *event.keyCode <= 63)
                                 modifierOnly.append(event);
                             else
                                 keys.append(event);
                         });
        QObject::connect(&monitor, &GlobalEventMonitor::mouseDown, &monitor, [this] { ++clicks; });
    }

    QString typedText() const
    {
        // Joined in the order reported; a key with empty text, such as Left, adds nothing.
        QString text;
        for (const GlobalKeyEvent &event : keys)
            text += event.text;
        return text;
    }

    X11GlobalEventMonitor monitor;
    // Declared after the monitor, so it is destroyed before it.
    GlobalEventMonitor::Watch watch;
    QList<GlobalKeyEvent> keys;
    QList<GlobalKeyEvent> modifierOnly;
    int clicks = 0;
};

TEST_F(GlobalEventMonitorX11Test, ReportsTextPositionsAndModifiers)
{
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("a;B @")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return typedText() == QStringLiteral("a;B @"); }, 5000))
        << typedText().toStdString();
    EXPECT_EQ(keys.first().keyCode, CarbonKey::A);
    EXPECT_EQ(keys.first().modifiers, Qt::NoModifier);
    // Index 2 is the B of "a;B @", because the Shift pressed for it is not in this list.
    const GlobalKeyEvent capital = keys.at(2);
    EXPECT_EQ(capital.text, QStringLiteral("B"));
    EXPECT_TRUE(capital.hasModifier(Qt::ShiftModifier));

    keys.clear();
    // Three entries are expected from four keys: Ctrl is sorted out as a modifier, leaving V,
    // BackSpace and Left.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v"),
                         QStringLiteral("BackSpace"), QStringLiteral("Left")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.size() >= 3; }, 5000));
    EXPECT_EQ(keys.at(0).keyCode, CarbonKey::V);
    EXPECT_TRUE(keys.at(0).hasModifier(Qt::ControlModifier));
    // BackSpace is reported under the key code named Delete.
    EXPECT_EQ(keys.at(1).keyCode, CarbonKey::Delete);
    EXPECT_EQ(keys.at(2).keyCode, CarbonKey::LeftArrow);
    EXPECT_TRUE(keys.at(2).text.isEmpty());
}

TEST_F(GlobalEventMonitorX11Test, LeftAndRightClicksCountButNotTheWheel)
{
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    // The letter marks the end: it is typed after the clicks, so once it is reported they have
    // been counted. Of buttons 4, 1 and 3, the wheel's 4 must not count, which leaves 2.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !keys.isEmpty(); }, 5000));
    EXPECT_EQ(clicks, 2);
    // A right click on the desktop opens the window manager's menu: close it.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

TEST_F(GlobalEventMonitorX11Test, KeysTypedIntoOurOwnWindowsAreNotReportedNorExpanded)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    Snippet mail;
    mail.trigger = QStringLiteral(";;em");
    mail.content = QStringLiteral("me@example.com");
    // Stored before the manager is built on the same defaults, so the trigger is there from its
    // start.
    defaults.setValue(SnippetManager::StorageKey, encodeSnippets({mail}));
    // Time stands still until advance() is called, and the memory poster records keys instead of
    // typing them.
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryKeystrokePoster keystrokes;
    SnippetManager snippets({defaults, scheduler, pasteboard, &keystrokes, &monitor});
    ASSERT_TRUE(snippets.isMonitoring());

    QLineEdit field;
    field.resize(300, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    field.activateWindow();
    const auto focused = [&field] { return field.hasFocus() && field.isActiveWindow(); };
    // The window manager may not give the focus at once; ask it again from outside.
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(";;em")}));
    ASSERT_TRUE(QTest::qWaitFor([&field] { return field.text() == QStringLiteral(";;em"); }, 5000))
        << field.text().toStdString();
    // The field already has the text, so the keys did arrive. The real wait leaves time for a late
    // report, and the virtual two seconds let delayed work of the manager run before the checks.
    QTest::qWait(200);
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_TRUE(keystrokes.keys().isEmpty());
    EXPECT_EQ(keystrokes.pastes(), 0);
}

// A key the poster's hold kept from the windows reaches them when the hold ends, and is
// reported then only: reported twice, a held trigger would expand again, erasing the wrong text.
TEST_F(GlobalEventMonitorX11Test, KeysAHoldKeptBackAreReportedOnceWhenTypedAgain)
{
    X11KeyboardLayout layout;
    QtScheduler scheduler;
    XTestKeystrokePoster poster(layout, scheduler);
    // Both callbacks are set before the hold starts, so the monitor is told of its beginning and
    // its end.
    poster.setHoldStarted(
        [this](xcb_connection_t *connection) { monitor.markHoldStart(connection); });
    poster.setHoldEnded([this](xcb_connection_t *connection) { monitor.markHoldEnd(connection); });
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("a")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return typedText() == QStringLiteral("a"); }, 5000));

    ASSERT_TRUE(poster.holdTypedKeys());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("bc")}));
    poster.releaseHeldKeys();
    // Typed after the release, this letter ends the wait below. Had the held keys been reported
    // both when pressed and when typed again, the text would hold "bc" twice, as in "abcbcd".
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("d")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return typedText().endsWith(u'd'); }, 5000));
    EXPECT_EQ(typedText().toStdString(), "abcd");
}

TEST_F(GlobalEventMonitorX11Test, StopsListeningWithTheLastWatch)
{
    // The fixture's watch is the only one here, so dropping it must stop the monitor.
    watch.reset();
    EXPECT_FALSE(monitor.isListening());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("zz")}));
    // There is no report to wait for, so give a wrong one time to come.
    QTest::qWait(300);
    EXPECT_TRUE(keys.isEmpty());
}

} // namespace
} // namespace sw
