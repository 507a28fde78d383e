// A grid tile's text preview: the content wrapped onto at most three lines.
#include "pastestack/PasteStackGridTile.h"

#include "platform/memory/ManualScheduler.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace sw {
namespace {

QFont previewFont()
{
    QFont font;
    font.setPixelSize(8);
    return font;
}

TEST(PasteStackGridTileText, WrapsOntoAtMostThreeLines)
{
    constexpr int Width = 80;
    const QString longLine = QStringLiteral(
        "a single long line of words that goes on well past what one line of a tile can hold");
    const struct
    {
        const char *name;
        QString content;
        qsizetype lines;
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("hello"), 1, false},
        {"long single line", longLine, 3, true},
        {"one long word", QString(200, u'x'), 3, true},
        {"own line breaks", QStringLiteral("one\ntwo\nthree\nfour"), 3, false},
        {"a break, then a long line", QStringLiteral("title\n") + longLine, 3, true},
    };
    const QFontMetrics metrics(previewFont());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = PasteStackGridTile::previewLines(c.content, previewFont(), Width);
        ASSERT_EQ(lines.size(), c.lines) << lines.join(u'|').toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), Width) << line.toStdString();
        EXPECT_EQ(lines.last().endsWith(u'\u2026'), c.cut) << lines.last().toStdString();
    }
    // The words run on from one line to the next.
    const QStringList wrapped = PasteStackGridTile::previewLines(longLine, previewFont(), Width);
    EXPECT_TRUE(longLine.startsWith(wrapped.at(0) + u' ' + wrapped.at(1) + u' '));
    EXPECT_EQ(PasteStackGridTile::previewLines(QStringLiteral("one\ntwo\nthree\nfour"),
                                               previewFont(), Width),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

// How many pixel rows the drawn text spans, from its first inked row to its last.
int inkedHeight(const QImage &image)
{
    const QColor background = image.pixelColor(image.width() / 2, image.height() - 2);
    int first = -1, last = -1;
    // Below the symbol (the text block's top lies near the middle), inside the 4 px padding.
    for (int y = image.height() / 2 - 8; y < image.height() - 4; ++y) {
        bool ink = false;
        for (int x = 4; x < image.width() - 4 && !ink; ++x)
            ink = image.pixelColor(x, y) != background;
        if (ink) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

TEST(PasteStackGridTileText, ALongSingleLineIsDrawnOnThreeLines)
{
    ManualScheduler scheduler;
    ClipboardItem item;
    item.type = ClipboardItem::ClipboardType::Text;
    item.content = QStringLiteral(
        "a single long line of words that goes on well past what one line of a tile can hold");
    PasteStackGridTile tile(item, 1, false, StackItemContext{scheduler});
    tile.resize(96, 96);
    QImage image(tile.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    tile.render(&image);
    // Three lines of text, not one.
    EXPECT_GT(inkedHeight(image), 2 * QFontMetrics(previewFont()).height());
}

} // namespace
} // namespace sw
