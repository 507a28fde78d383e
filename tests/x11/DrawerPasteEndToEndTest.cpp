// The main road with the real program: copy, press the history shortcut in another window,
// press Return, and the item is pasted there.
#include "support/XvfbSession.h"
#include "x11/ProgramSessionTest.h"

#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

using DrawerPasteEndToEndTest = test::ProgramSessionTest;

TEST_F(DrawerPasteEndToEndTest, ReturnPastesTheChosenItemIntoTheWindowTheUserWasIn)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(focusField());
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(QStringLiteral("pasted through the drawer")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return history().size() == 1; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    // The drawer slides up and takes the keyboard (slowly on a busy machine).
    ASSERT_TRUE(QTest::qWaitFor([this] { return !field.isActiveWindow(); }, 10000));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return field.text() == QStringLiteral("pasted through the drawer"); }, 10000))
        << field.text().toStdString();
    // The write-back was not captured again: still one item, on top.
    QTest::qWait(2000);
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(newestContent(), QStringLiteral("pasted through the drawer"));
}

} // namespace
} // namespace sw
