#include "ui/KeyHintBar.h"
#include "ui/Palette.h"

#include <QImage>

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

// The flexible space keeps at least 12 points, with the row's 16 on either side, between the
// last entry and the trailing text; a bar too narrow for all of it shortens the text instead of
// writing it over the entries.
TEST(KeyHintBarTest, TrailingTextNeverRunsOverTheEntries)
{
    KeyHintBar bar;
    bar.setHints({{u"↩"_qs, u"Paste"_qs}, {u"⌘C"_qs, u"Copy"_qs}});
    bar.setTrailing(u"Type to search"_qs);
    const int gapEnd = bar.trailingLeft();
    const int gapStart = gapEnd - 16 - 12;
    EXPECT_GT(gapStart, bar.chipRects().last().right() + 6);
    EXPECT_GT(bar.sizeHint().width(), gapEnd + 20);

    bar.resize(gapEnd + 20 + 10, KeyHintBar::barHeight);
    QImage image(bar.size(), QImage::Format_ARGB32);
    bar.render(&image);
    const QRgb background = Palette::surfaceBackground(bar.palette()).rgb();
    for (int y = 1; y < image.height(); ++y)
        for (int x = gapStart; x < gapEnd; ++x)
            ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
}

TEST(KeyHintBarTest, EqualKeysAndLabelShareIdentity)
{
    EXPECT_EQ((KeyHint{u"⌘C"_qs, u"Copy"_qs}).identity(), u"⌘CCopy"_qs);
    EXPECT_EQ((KeyHint{u"a"_qs, u"bc"_qs}).identity(), (KeyHint{u"ab"_qs, u"c"_qs}).identity());
}

} // namespace
} // namespace sw
