/*
 * Brings up the buses, then the client, then the program, and waits until the program can be read.
 * The wait helpers pass on to the client with a common time limit and turn an empty result into a
 * test failure that shows the tree or the events. The free functions build the matches they take.
 */
#include "x11/AtSpiInProcessTest.h"

#include "x11/WaitTimes.h"

#include <QAccessible>
#include <QCoreApplication>

namespace sw::test {

void AtSpiInProcessTest::SetUp()
{
    // Before the program's first widget: Qt reads the buses when it first needs them.
    const AtSpiBus &bus = AtSpiBus::forThisProcess();
    ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
    ASSERT_TRUE(client.start(bus.environment())) << client.error().toStdString();
    // Qt sets up its bridge, and so joins the bus, when first asked; a program without a window
    // on show has not been yet.
    QAccessible::isActive();
    // A fatal failure inside the base SetUp() would return only from there; the macro ends this
    // one as well.
    ASSERT_NO_FATAL_FAILURE(InProcessAppX11Test::SetUp());
    ASSERT_TRUE(client.waitForApplication(pid(), WaitMs)) << client.error().toStdString();
}

void AtSpiInProcessTest::TearDown()
{
    InProcessAppX11Test::TearDown();
}

qint64 AtSpiInProcessTest::pid()
{
    return QCoreApplication::applicationPid();
}

std::optional<AtSpiNode> AtSpiInProcessTest::waitForNode(const AtSpiClient::NodeMatch &match,
                                                         const QString &what)
{
    const auto node = client.waitForNode(pid(), match, WaitMs);
    if (!node) {
        // The failure does not end the test, so callers must check the result before using it.
        ADD_FAILURE() << "no " << what.toStdString()
                      << " in the tree: " << client.error().toStdString();
        return std::nullopt;
    }
    return node;
}

std::optional<AtSpiEvent> AtSpiInProcessTest::waitForEvent(const AtSpiClient::EventMatch &match,
                                                           const QString &what)
{
    const auto event = client.waitForEvent(match, WaitMs);
    if (!event) {
        // eventLog() also replaces nothing in error() unless its own request fails; the events
        // heard say more here than the fixed "no such event".
        ADD_FAILURE() << "no " << what.toStdString() << " was heard; the events were:\n"
                      << client.eventLog().toStdString();
        return std::nullopt;
    }
    return event;
}

AtSpiClient::NodeMatch nodeWith(const QString &role, const QString &name)
{
    // The strings are captured by value because the match is used after this function has
    // returned.
    return [role, name](const AtSpiNode &node) { return node.role == role && node.name == name; };
}

AtSpiClient::EventMatch eventOf(const QString &type, const QString &sourceRole)
{
    return [type, sourceRole](const AtSpiEvent &event) {
        // An empty role accepts a source of any role.
        return event.type == type && (sourceRole.isEmpty() || event.source.role == sourceRole);
    };
}

} // namespace sw::test
