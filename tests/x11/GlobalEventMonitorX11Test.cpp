#include "platform/KeyCodes.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "support/XvfbSession.h"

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
        connect();
        watch = monitor.watch();
        // The reader connects on its own thread; a round of keys proves it listens.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                xdotool({QStringLiteral("key"), QStringLiteral("shift")});
                return !modifierOnly.isEmpty();
            },
            10000));
        keys.clear();
    }

    void connect()
    {
        QObject::connect(&monitor, &GlobalEventMonitor::keyDown, &monitor,
                         [this](const GlobalKeyEvent &event) {
                             if (event.keyCode == CarbonKey::Shift && event.text.isEmpty())
                                 modifierOnly.append(event);
                             else
                                 keys.append(event);
                         });
        QObject::connect(&monitor, &GlobalEventMonitor::mouseDown, &monitor, [this] { ++clicks; });
    }

    QString typedText() const
    {
        QString text;
        for (const GlobalKeyEvent &event : keys)
            text += event.text;
        return text;
    }

    X11GlobalEventMonitor monitor;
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
    const GlobalKeyEvent capital = keys.at(2);
    EXPECT_EQ(capital.text, QStringLiteral("B"));
    EXPECT_TRUE(capital.hasModifier(Qt::ShiftModifier));

    keys.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v"),
                         QStringLiteral("BackSpace"), QStringLiteral("Left")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.size() >= 3; }, 5000));
    EXPECT_EQ(keys.at(0).keyCode, CarbonKey::V);
    EXPECT_TRUE(keys.at(0).hasModifier(Qt::ControlModifier));
    EXPECT_EQ(keys.at(1).keyCode, CarbonKey::Delete);
    EXPECT_EQ(keys.at(2).keyCode, CarbonKey::LeftArrow);
    EXPECT_TRUE(keys.at(2).text.isEmpty());
}

TEST_F(GlobalEventMonitorX11Test, LeftAndRightClicksCountButNotTheWheel)
{
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !keys.isEmpty(); }, 5000));
    EXPECT_EQ(clicks, 2);
}

TEST_F(GlobalEventMonitorX11Test, KeysTypedIntoOurOwnWindowsAreNotReported)
{
    QLineEdit field;
    field.resize(300, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    field.activateWindow();
    const auto focused = [&field] { return field.hasFocus() && field.isActiveWindow(); };
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(";;em")}));
    ASSERT_TRUE(QTest::qWaitFor([&field] { return field.text() == QStringLiteral(";;em"); }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(keys.isEmpty());
}

TEST_F(GlobalEventMonitorX11Test, StopsListeningWithTheLastWatch)
{
    watch.reset();
    EXPECT_FALSE(monitor.isListening());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("zz")}));
    QTest::qWait(300);
    EXPECT_TRUE(keys.isEmpty());
}

} // namespace
} // namespace sw
