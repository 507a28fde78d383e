// The screen reader's client used by the accessibility tests, on widgets whose AT-SPI view Qt
// fixes: what it reads and hears is what Orca would.
#include "ui/Announcer.h"
#include "x11/AtSpiBus.h"
#include "x11/AtSpiClient.h"
#include "x11/WaitTimes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace sw::test {
namespace {

// Gives each test a client process of its own and a small window in this process, with a button, a
// check box and an announcer. The window is declared after the client and so is destroyed before
// it.
class AtSpiHarnessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on a
        // started client and a window that is on the bus.
        const AtSpiBus &bus = AtSpiBus::forThisProcess();
        ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
        ASSERT_TRUE(client.start(bus.environment())) << client.error().toStdString();

        window.setWindowTitle(QStringLiteral("Harness probe"));
        auto *column = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Probe"));
        option = new QCheckBox(QStringLiteral("Option"));
        // Adding the controls to the window's layout makes the window their parent, and it deletes
        // them.
        column->addWidget(button);
        column->addWidget(option);
        announcer = new Announcer(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window belongs to this very process, so the wait has to keep the event loop running
        // for Qt to answer; the client's calls do that.
        ASSERT_TRUE(client.waitForApplication(pid, WaitMs)) << client.error().toStdString();
    }

    // Reports a missing node without ending the test, since a fatal assertion cannot be used in a
    // function that returns a value. Callers therefore assert the result before they dereference
    // it.
    std::optional<AtSpiNode> find(const QString &role, const QString &name)
    {
        const auto node = client.waitForNode(
            pid, [&](const AtSpiNode &n) { return n.role == role && n.name == name; }, WaitMs);
        EXPECT_TRUE(node) << client.error().toStdString();
        return node;
    }

    const qint64 pid = QCoreApplication::applicationPid();
    AtSpiClient client;
    QWidget window;
    QPushButton *button = nullptr;
    QCheckBox *option = nullptr;
    Announcer *announcer = nullptr;
};

TEST_F(AtSpiHarnessTest, ReadsRolesNamesStatesAndActions)
{
    const auto probe = find(QStringLiteral("push button"), QStringLiteral("Probe"));
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->has(QStringLiteral("focusable"))) << probe->toString().toStdString();
    EXPECT_TRUE(probe->actions.contains(QStringLiteral("Press")))
        << probe->toString().toStdString();

    const auto box = find(QStringLiteral("check box"), QStringLiteral("Option"));
    ASSERT_TRUE(box);
    // The box starts unchecked, and each test has a new one; the next test needs that for a single
    // action to turn it on.
    EXPECT_FALSE(box->has(QStringLiteral("checked")));
}

TEST_F(AtSpiHarnessTest, AnActionRunsAndItsEventsAreHeard)
{
    const auto box = find(QStringLiteral("check box"), QStringLiteral("Option"));
    ASSERT_TRUE(box);
    // Cleared once the box is found and just before the action, so events from showing the window
    // cannot satisfy the wait below.
    client.clearEvents();
    // Uses the first action name the tree reported rather than a fixed one. value(0) gives an
    // empty name when there are no actions, where at(0) would be out of range.
    ASSERT_TRUE(client.doAction(pid, box->path, box->actions.value(0)))
        << client.error().toStdString() << box->toString().toStdString();
    // Checks the widget before the event, which tells an action that did not run from one whose
    // event was not heard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return option->isChecked(); }, WaitMs));
    const auto checked = client.waitForEvent(
        [](const AtSpiEvent &e) {
            // A detail1 of 1 means the state was gained; losing it sends the same type with 0.
            return e.type == QStringLiteral("object:state-changed:checked") && e.detail1 == 1 &&
                   e.source.name == QStringLiteral("Option");
        },
        WaitMs);
    EXPECT_TRUE(checked) << client.eventLog().toStdString();

    // The focus moving from one control to the other, as Orca follows it.
    for (QWidget *control : {static_cast<QWidget *>(option), static_cast<QWidget *>(button)}) {
        // Cleared in each round so that only this focus change counts. The button comes second,
        // when the focus has just been on the check box, so its setFocus() is a real change.
        client.clearEvents();
        control->setFocus();
        const QString name = control == button ? QStringLiteral("Probe") : QStringLiteral("Option");
        const auto focus = client.waitForEvent(
            [&](const AtSpiEvent &e) {
                return e.type == QStringLiteral("object:state-changed:focused") && e.detail1 == 1 &&
                       e.source.name == name;
            },
            WaitMs);
        EXPECT_TRUE(focus) << name.toStdString() << '\n' << client.eventLog().toStdString();
    }
}

// An announcement is a notification becoming showing, each time, with the message as its name:
// what Orca speaks wherever the focus is.
TEST_F(AtSpiHarnessTest, EachAnnouncementShowsANotificationNamedByTheMessage)
{
    // The same words twice on purpose: a repeated message changes no text, yet it has to be heard
    // again. Clearing the events in each round keeps the first announcement from passing for the
    // second.
    for (const QString &message : {QStringLiteral("3 results"), QStringLiteral("3 results")}) {
        client.clearEvents();
        announcer->announce(message);
        const auto shown = client.waitForEvent(
            [&](const AtSpiEvent &e) {
                return e.type == QStringLiteral("object:state-changed:showing") && e.detail1 == 1 &&
                       e.source.role == QStringLiteral("notification") && e.source.name == message;
            },
            WaitMs);
        EXPECT_TRUE(shown) << client.eventLog().toStdString();
    }
}

// A message followed at once by another (the results, then the selection) is still read with its
// own words: a screen reader reads the name only when it gets to the event.
TEST_F(AtSpiHarnessTest, AMessageFollowedAtOnceByAnotherKeepsItsWords)
{
    // Cleared once for both messages. waitForEvent() leaves the events recorded, so the second
    // message is found even if it arrived during the wait for the first.
    client.clearEvents();
    announcer->announce(QStringLiteral("3 results"));
    announcer->announce(QStringLiteral("Text, apple pie, 1 of 3"));
    for (const QString &message :
         {QStringLiteral("3 results"), QStringLiteral("Text, apple pie, 1 of 3")}) {
        const auto shown = client.waitForEvent(
            [&](const AtSpiEvent &e) {
                // The name is the one read when the client got the event. Had the second message
                // overwritten the first, both events could carry "Text, apple pie, 1 of 3" and the
                // wait for "3 results" would run out.
                return e.type == QStringLiteral("object:state-changed:showing") && e.detail1 == 1 &&
                       e.source.role == QStringLiteral("notification") && e.source.name == message;
            },
            WaitMs);
        EXPECT_TRUE(shown) << message.toStdString() << '\n' << client.eventLog().toStdString();
    }
    // Both messages are heard, but the announcer itself reports the latest.
    EXPECT_EQ(announcer->message(), QStringLiteral("Text, apple pie, 1 of 3"));
}

} // namespace
} // namespace sw::test
