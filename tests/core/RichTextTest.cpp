/*
 * Tests when a text document counts as richly formatted and which colours its RTF form keeps. One
 * set of defaults describes plain text, and a table of small documents is checked against it. The
 * second test writes RTF and reads it back, so it depends on the writer and the reader agreeing.
 */
#include "core/RichText.h"
#include "platform/richtext/RtfReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include <functional>

namespace sw {
namespace {

// Both text colours must count as plain: the table below uses the light one and the RTF test the
// dark one.
RichTextDefaults defaults()
{
    RichTextDefaults d;
    d.family = QStringLiteral("DejaVu Sans");
    d.pointSize = 13.0;
    d.textColors = {QColor(10, 10, 10), QColor(245, 245, 245)};
    return d;
}

// A document "plain <styled> tail" where only the middle run gets the format.
std::unique_ptr<QTextDocument>
documentWith(const std::function<void(QTextCharFormat &)> &style,
             const std::function<void(QTextCursor &)> &block = nullptr)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    // Runs before any text is inserted, so an alignment or list applies to the single paragraph
    // that holds all three runs.
    if (block)
        block(cursor);
    cursor.insertText(QStringLiteral("plain "));
    QTextCharFormat f;
    if (style)
        style(f);
    cursor.insertText(QStringLiteral("styled"), f);
    // The empty format is needed: without it insertText would carry on with the format of the run
    // before, and the tail would be styled too.
    cursor.insertText(QStringLiteral(" tail"), QTextCharFormat());
    return doc;
}

TEST(RichText, FormattingThatMakesTextRich)
{
    const struct
    {
        const char *name;
        std::function<void(QTextCharFormat &)> style;
        std::function<void(QTextCursor &)> block;
        bool rich;
    } rows[] = {
        {"nothing", nullptr, nullptr, false},
        {"default font at 13 pt",
         [](QTextCharFormat &f) {
             // A property set to the default's own value must not count as rich, while 14 pt
             // further down must.
             f.setFontPointSize(13.0);
             f.setFontFamilies({QStringLiteral("DejaVu Sans")});
         },
         nullptr, false},
        {"default text colour", [](QTextCharFormat &f) { f.setForeground(QColor(245, 245, 245)); },
         nullptr, false},
        {"bold", [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }, nullptr, true},
        {"italic", [](QTextCharFormat &f) { f.setFontItalic(true); }, nullptr, true},
        {"14 pt", [](QTextCharFormat &f) { f.setFontPointSize(14.0); }, nullptr, true},
        {"other family", [](QTextCharFormat &f) { f.setFontFamilies({QStringLiteral("Serif")}); },
         nullptr, true},
        {"underline", [](QTextCharFormat &f) { f.setFontUnderline(true); }, nullptr, true},
        {"strike", [](QTextCharFormat &f) { f.setFontStrikeOut(true); }, nullptr, true},
        {"link",
         [](QTextCharFormat &f) {
             f.setAnchor(true);
             f.setAnchorHref(QStringLiteral("https://a.example"));
         },
         nullptr, true},
        {"background", [](QTextCharFormat &f) { f.setBackground(Qt::yellow); }, nullptr, true},
        {"superscript",
         [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
         nullptr, true},
        {"red", [](QTextCharFormat &f) { f.setForeground(Qt::red); }, nullptr, true},
        {"centred", nullptr,
         [](QTextCursor &c) {
             QTextBlockFormat b;
             b.setAlignment(Qt::AlignHCenter);
             c.setBlockFormat(b);
         },
         true},
        {"left", nullptr,
         [](QTextCursor &c) {
             // Left is set explicitly, so the expected result depends on the value and not on
             // whether an alignment was set.
             QTextBlockFormat b;
             b.setAlignment(Qt::AlignLeft);
             c.setBlockFormat(b);
         },
         false},
        {"list", nullptr, [](QTextCursor &c) { c.createList(QTextListFormat::ListDisc); }, true},
    };
    for (const auto &row : rows) {
        auto doc = documentWith(row.style, row.block);
        EXPECT_EQ(hasRichFormatting(*doc, defaults()), row.rich) << row.name;
    }
}

TEST(RichText, RTFDataDropsOnlyTheDesktopTextColours)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    QTextCharFormat system;
    system.setForeground(QColor(10, 10, 10));
    cursor.insertText(QStringLiteral("system "), system);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    cursor.insertText(QStringLiteral("red"), red);
    const auto rtf = makeRTFData(*doc, defaults());
    ASSERT_TRUE(rtf.has_value());
    const auto back = richtext::RtfReader::read(*rtf);
    // ASSERT ends the test here, because the lines below dereference the document.
    ASSERT_TRUE(back.ok());
    QTextCursor read(back.document.get());
    // charFormat() describes the character before the cursor. The first run fills indexes 0 to 6
    // and "red" 7 to 9, so position 2 looks at the y of "system" and position 9 at the e of "red".
    read.setPosition(2);
    // Tests the property itself, since foreground() returns a brush even when none was set.
    EXPECT_FALSE(read.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    read.setPosition(9);
    EXPECT_EQ(read.charFormat().foreground().color(), QColor(Qt::red));
}

} // namespace
} // namespace sw
