#include "ui/Announcer.h"

#include "support/AccessibleEvents.h"

#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Each message shows the notification again, the same one included; a window shown again
// (hidden meanwhile, as the thumbnails are while a capture runs) repeats nothing.
TEST(AnnouncerTest, EachMessageIsToldOnceAndAWindowShownAgainRepeatsNone)
{
    QWidget window;
    auto *announcer = new Announcer(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::AccessibleEvents heard;
    announcer->announce(QStringLiteral("Screenshot taken"));
    announcer->announce(QStringLiteral("Screenshot taken"));
    announcer->announce(QString());
    window.hide();
    window.show();
    EXPECT_EQ(heard.announcements(), (QStringList{"Screenshot taken", "Screenshot taken"}));
    EXPECT_EQ(announcer->message(), QStringLiteral("Screenshot taken"));
    announcer->announce(QStringLiteral("Screenshot copied"));
    EXPECT_EQ(heard.announcements().last(), QStringLiteral("Screenshot copied"));
}

} // namespace
} // namespace sw
