/*
 * Checks how a rendered shortcut text is split into key caps, and that without a renderer the text
 * is empty.
 */
#include "settings/ShortcutKeyCaps.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(ShortcutKeyCapsTest, SplitsRenderedShortcutIntoKeys)
{
    // The plus sign separates keys but can be a key too: "Super++" gives Super and +.
    const std::pair<QString, QStringList> rows[] = {
        {"Shift+Super+A", {"Shift", "Super", "A"}},
        {"Shift+Super+`", {"Shift", "Super", "`"}},
        {"Super++", {"Super", "+"}},
        {"+", {"+"}},
        {"Ctrl+Alt+Space", {"Ctrl", "Alt", "Space"}},
        {"", {}},
    };
    for (const auto &[text, caps] : rows)
        EXPECT_EQ(keyCapsFromShortcutText(text), caps) << text.toStdString();
    EXPECT_EQ(renderShortcutText({}), QString()) << "no renderer, no text";
}

} // namespace
} // namespace sw
