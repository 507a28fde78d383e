#include "platform/x11/X11DisplayInstanceClaim.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

// Each claim has a connection of its own, as two instances of the program would.
TEST(X11DisplayInstanceClaimTest, TheFirstHoldsTheDisplayAndTheNextTakesOverWhenItGoes)
{
    auto first = std::make_unique<X11DisplayInstanceClaim>();
    ASSERT_TRUE(first->claim());
    EXPECT_EQ(first->selectionName().left(17), QByteArray("_STASHWELL_KEYS_S"));

    X11DisplayInstanceClaim second;
    QSignalSpy changes(&second, &DisplayInstanceClaim::holdsDisplayChanged);
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.claim()) << "asking again takes nothing from the holder";
    EXPECT_TRUE(first->holdsDisplay());

    X11DisplayInstanceClaim third;
    EXPECT_FALSE(third.claim());
    first.reset();
    // One of the waiting ones takes over, never both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.holdsDisplay() || third.holdsDisplay(); }));
    QTest::qWait(200);
    EXPECT_NE(second.holdsDisplay(), third.holdsDisplay());
    if (second.holdsDisplay()) {
        EXPECT_EQ(changes.count(), 1);
    }
}

} // namespace
} // namespace sw
