#include "ui/KeyHintBar.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(KeyHintBarTest, ChipsShowKeysWithCommandAsCtrl)
{
    struct Row
    {
        QString keys;
        QString chip;
    };
    const Row table[] = {
        {u"⌘C"_qs, u"Ctrl+C"_qs}, {u"⇧↩"_qs, u"Shift+↩"_qs}, {u"⌘←→"_qs, u"Ctrl+←→"_qs},
        {u"esc"_qs, u"esc"_qs},   {u"⌫"_qs, u"⌫"_qs},        {u"hold space"_qs, u"hold space"_qs},
    };
    for (const Row &row : table)
        EXPECT_EQ(KeyHintBar::chipText({row.keys, u"x"_qs}), row.chip) << row.keys.toStdString();
    EXPECT_EQ(KeyHintBar::accessibleText({u"⌘C"_qs, u"Copy"_qs}), u"Copy: Ctrl+C"_qs);
}

TEST(KeyHintBarTest, EntriesSitInOrderOnAFixedHeightBar)
{
    KeyHintBar bar;
    bar.setHints({{u"↩"_qs, u"Paste"_qs}, {u"⌘C"_qs, u"Copy"_qs}, {u"space"_qs, u"Preview"_qs}});
    bar.setTrailing(u"Type to search"_qs);
    bar.resize(800, 50);
    EXPECT_EQ(bar.height(), KeyHintBar::barHeight);

    const QList<QRect> chips = bar.chipRects();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].left(), 20);
    for (const QRect &chip : chips) {
        EXPECT_EQ(chip.height(), 16);
        EXPECT_EQ(chip.center().y(), 14 - 1); // centred in 28 (rounded down)
    }
    // Each chip starts after the previous entry's label, never on top of it.
    EXPECT_GT(chips[1].left(), chips[0].right() + 6 + 16);
    EXPECT_GT(chips[2].left(), chips[1].right() + 6 + 16);
    EXPECT_EQ(bar.accessibleName(), u"Paste: ↩, Copy: Ctrl+C, Preview: space"_qs);
}

TEST(KeyHintBarTest, EqualKeysAndLabelShareIdentity)
{
    EXPECT_EQ((KeyHint{u"⌘C"_qs, u"Copy"_qs}).identity(), u"⌘CCopy"_qs);
    EXPECT_EQ((KeyHint{u"a"_qs, u"bc"_qs}).identity(), (KeyHint{u"ab"_qs, u"c"_qs}).identity());
}

} // namespace
} // namespace sw
