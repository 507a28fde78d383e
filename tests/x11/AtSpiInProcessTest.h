#pragma once

#include "x11/AtSpiBus.h"
#include "x11/AtSpiClient.h"
#include "x11/InProcessAppX11Test.h"

#include <QString>

#include <optional>

namespace sw::test {

// The program in this process (InProcessAppX11Test) read by a screen reader: the process's
// accessibility buses (AtSpiBus::forThisProcess) are up before the program shows anything, and
// the client is listening once the program is on the bus. Tests find nodes in the tree by role and
// name, and check what the client heard after a step (clear the events first).
class AtSpiInProcessTest : public InProcessAppX11Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static qint64 pid();
    // The first node that matches, within the wait; a failure naming `what` when none does.
    std::optional<AtSpiNode> waitForNode(const AtSpiClient::NodeMatch &match, const QString &what);
    // The first event since the last clear that matches, within the wait; a failure naming
    // `what`, with the events heard, when none does.
    std::optional<AtSpiEvent> waitForEvent(const AtSpiClient::EventMatch &match,
                                           const QString &what);

    AtSpiClient client;
};

// Matches for the tree and the events, by AT-SPI's role names.
AtSpiClient::NodeMatch nodeWith(const QString &role, const QString &name);
AtSpiClient::EventMatch eventOf(const QString &type, const QString &sourceRole);

} // namespace sw::test
