#include "platform/PasteboardTypes.h"
#include "platform/x11/X11Pasteboard.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Without an X display the pasteboard watches nothing, yet our own writes still count.
TEST(X11PasteboardOffscreen, WritesCountWithoutADisplay)
{
    X11Pasteboard pasteboard;
    EXPECT_FALSE(pasteboard.isWatching());
    QSignalSpy changed(&pasteboard, &Pasteboard::changed);
    PasteboardContent content;
    content.setString(PasteboardType::String, QStringLiteral("offscreen"));
    pasteboard.write(content);
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String),
              QStringLiteral("offscreen"));
}

} // namespace
} // namespace sw
