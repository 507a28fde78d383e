#include "ui/KeyHintBar.h"
#include "ui/Palette.h"

#include <QAccessible>
#include <QImage>

#include <algorithm>
#include <cstdlib>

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

// Screen readers meet one element per entry, with the symbols read as key names.
TEST(KeyHintBarTest, EachEntryIsItsOwnAccessibleElement)
{
    KeyHintBar bar;
    bar.setHints({{u"↩"_qs, u"Paste"_qs}, {u"⌘C"_qs, u"Copy"_qs}, {u"⌫"_qs, u"Delete"_qs}});
    bar.resize(800, 28);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
    QStringList names;
    for (int i = 0; i < face->childCount(); ++i)
        names.append(face->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names, (QStringList{u"Paste: Return"_qs, u"Copy: Ctrl+C"_qs, u"Delete: Delete"_qs}));
    bar.setHints({{u"⌘←→"_qs, u"Pinboards"_qs}});
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), u"Pinboards: Ctrl+Left or Right Arrow"_qs);
}

// The rows of ink a chip's text covers, and its darkest pixel's distance from the chip's fill.
struct Ink
{
    int height = 0;
    int contrast = 0;
};

Ink inkIn(const QImage &image, const QRect &chip, QRgb fill)
{
    int top = chip.bottom();
    int bottom = chip.top() - 1;
    int contrast = 0;
    // Inside the chip's border.
    for (int y = chip.top() + 1; y < chip.bottom(); ++y) {
        for (int x = chip.left() + 1; x < chip.right(); ++x) {
            const int d = std::abs(qGray(image.pixel(x, y)) - qGray(fill));
            contrast = std::max(contrast, d);
            if (d > 60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {std::max(0, bottom - top + 1), contrast};
}

// The Return and Delete symbols stand as tall as a capital letter and as dark.
TEST(KeyHintBarTest, KeySymbolsAreAsTallAndDarkAsLetters)
{
    KeyHintBar bar;
    bar.setHints({{u"↩"_qs, u"Paste"_qs}, {u"⌫"_qs, u"Delete"_qs}, {u"E"_qs, u"Letter"_qs}});
    bar.resize(600, KeyHintBar::barHeight);
    const QImage image = bar.grab().toImage();
    const QList<QRect> chips = bar.chipRects();
    ASSERT_EQ(chips.size(), 3);
    const QRgb fill = image.pixel(chips[2].left() + 2, chips[2].top() + 2);
    const Ink letter = inkIn(image, chips[2], fill);
    ASSERT_GT(letter.height, 4);
    for (int i = 0; i < 2; ++i) {
        const Ink symbol = inkIn(image, chips[i], fill);
        EXPECT_GE(symbol.height * 10, letter.height * 9) << i;
        EXPECT_GE(symbol.contrast * 10, letter.contrast * 8) << i;
    }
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
