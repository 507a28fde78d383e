/*
 * Writes documents with RtfWriter::write and checks the result from two sides. Round trips read
 * the RTF back with RtfReader and compare descriptions, while other checks search the bytes for
 * exact control sequences. A round trip cannot reveal a mistake that writer and reader share,
 * which is what the byte checks are for. richDocument builds the large sample that both kinds use,
 * and roundTrip joins writer and reader.
 */
#include "platform/richtext/RtfWriter.h"
#include "platform/richtext/RtfReader.h"

#include "RtfTestSupport.h"

#include <QTextCursor>
#include <QTextList>

#include <gtest/gtest.h>

#include <functional>

namespace sw::richtext {
namespace {

using test::describe;
using test::formatOf;
using test::readFixture;

using Setup = std::function<void(QTextCharFormat &)>;

// Starts from an empty format, so nothing carries over from the run before: without a setup the
// text is plain, even right after bold text.
void add(QTextCursor &cursor, const QString &text, const Setup &setup = {})
{
    QTextCharFormat format;
    if (setup)
        setup(format);
    cursor.insertText(text, format);
}

// The returned function keeps its own copy of href, because it may run after the caller's string
// is gone.
Setup link(const QString &href)
{
    return [href](QTextCharFormat &f) {
        f.setAnchor(true);
        f.setAnchorHref(href);
    };
}

// Passes fresh block and character formats, so the new block takes over neither alignment nor list
// membership from the one before. List items therefore have to be added to their list explicitly.
void newBlock(QTextCursor &cursor, const std::function<void(QTextBlockFormat &)> &setup = {})
{
    QTextBlockFormat format;
    if (setup)
        setup(format);
    cursor.insertBlock(format, QTextCharFormat());
}

// A document with every format the writer supports, made the way the editor makes them.
std::unique_ptr<QTextDocument> richDocument()
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    add(c, QStringLiteral("Plain "));
    add(c, QStringLiteral("bold"), [](auto &f) { f.setFontWeight(QFont::Bold); });
    add(c, QStringLiteral("12"), [](auto &f) { f.setFontItalic(true); }); // digits after a word
    // Begins with a space, so the RTF needs two in a row: the first ends the control word and the
    // second is text.
    add(c, QStringLiteral(" lead"), [](auto &f) { f.setFontStrikeOut(true); });
    // The texts run from "u1" to "u6", after the enum's values, which keeps the neighbouring runs
    // distinguishable in a failure.
    for (auto style : {QTextCharFormat::SingleUnderline, QTextCharFormat::DashUnderline,
                       QTextCharFormat::DotLine, QTextCharFormat::DashDotLine,
                       QTextCharFormat::DashDotDotLine, QTextCharFormat::WaveUnderline})
        add(c, QStringLiteral("u%1").arg(int(style)),
            [style](auto &f) { f.setUnderlineStyle(style); });
    add(c, QStringLiteral("red"), [](auto &f) { f.setForeground(QColor(255, 0, 0)); });
    add(c, QStringLiteral("marked"), [](auto &f) { f.setBackground(QColor(255, 255, 0)); });
    add(c, QStringLiteral("2"),
        [](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    add(c, QStringLiteral("n"),
        [](auto &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    add(c, QStringLiteral("serif"), [](auto &f) {
        f.setFontFamilies({QStringLiteral("DejaVu Serif")});
        // RTF stores half-points, so 17.5 points is the whole number 35 and survives the trip.
        f.setFontPointSize(17.5);
    });
    // Plain text after a run with its own font and size: both have to be dropped again.
    add(c, QStringLiteral("back to nothing"));
    add(c, QStringLiteral("all"), [](auto &f) {
        f.setFontFamilies({QStringLiteral("Menlo")});
        f.setFontPointSize(9);
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
        f.setForeground(QColor(1, 2, 3));
        f.setBackground(QColor(4, 5, 6));
    });

    newBlock(c, [](auto &b) { b.setAlignment(Qt::AlignHCenter); });
    // The braces and the backslash in the address have meaning in RTF and must be escaped inside
    // the field instruction.
    add(c, QStringLiteral("site"), link(QStringLiteral("https://example.com/a{b}\\c?q=1&r=2")));
    // Touches the link before it with no text between, so the two addresses must stay separate
    // links.
    add(c, QStringLiteral("other"), link(QStringLiteral("https://other.org")));
    // Shares its address with the next run and differs in weight, so the format changes while the
    // address stays the same.
    add(c, QStringLiteral(" bold link"), [](auto &f) {
        link(QStringLiteral("mailto:a@b.org"))(f);
        f.setFontWeight(QFont::Bold);
    });
    add(c, QStringLiteral(" plain link"), link(QStringLiteral("mailto:a@b.org")));
    add(c, QStringLiteral(" after"));

    newBlock(c, [](auto &b) { b.setAlignment(Qt::AlignRight); });
    // Mixes characters that Windows-1252 has, characters it lacks, a surrogate pair, characters
    // with a control word or symbol of their own, such as the tab and the no-break space, and the
    // braces and backslash that need escaping.
    add(c,
        QStringLiteral("caf\u00E9 \u20AC5 \u4E2D\u6587 \U0001F600 a\tb\u2028c\u00A0d\u00ADe\u2011f "
                       "{braces} back\\slash ; \"quotes\""));

    // Each value is a multiple of a twentieth of a point, so it converts to whole twips: 36
    // becomes \li720 and -18 becomes \fi-360.
    newBlock(c, [](auto &b) {
        b.setAlignment(Qt::AlignJustify);
        b.setLeftMargin(36);
        b.setRightMargin(18);
        b.setTextIndent(-18);
        b.setTopMargin(6);
        b.setBottomMargin(12);
    });
    add(c, QStringLiteral("indented"));

    const auto listOf = [](QTextListFormat::Style style, int indent) {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(indent);
        return format;
    };
    newBlock(c);
    // createList also puts the cursor's current block into the new list, so just the later items
    // need add().
    QTextList *discs = c.createList(listOf(QTextListFormat::ListDisc, 1));
    add(c, QStringLiteral("one"));
    newBlock(c);
    discs->add(c.block());
    add(c, QStringLiteral("two"));
    newBlock(c);
    QTextList *nested = c.createList(listOf(QTextListFormat::ListDecimal, 2));
    add(c, QStringLiteral("two.one"));
    newBlock(c);
    nested->add(c.block());
    add(c, QStringLiteral("two.two"), [](auto &f) { f.setFontWeight(QFont::Bold); });
    newBlock(c);
    // Returns to the outer list after the nested one, so "three" has to be read back as its third
    // item and not as the start of a new list.
    discs->add(c.block());
    add(c, QStringLiteral("three"));
    // These lists follow each other with no paragraph between them, and each has to start again at
    // 1. The first item is centred and the second is not, so alignment is tested together with
    // list membership.
    for (auto style :
         {QTextListFormat::ListCircle, QTextListFormat::ListSquare, QTextListFormat::ListLowerAlpha,
          QTextListFormat::ListUpperAlpha, QTextListFormat::ListLowerRoman,
          QTextListFormat::ListUpperRoman, QTextListFormat::ListDecimal}) {
        newBlock(c, [](auto &b) { b.setAlignment(Qt::AlignHCenter); });
        QTextList *list = c.createList(listOf(style, 1));
        add(c, QStringLiteral("first"));
        newBlock(c);
        list->add(c.block());
        add(c, QStringLiteral("second"));
    }
    // The first of these two blocks stays empty, to check that an empty paragraph after a list is
    // kept.
    newBlock(c);
    newBlock(c);
    add(c, QStringLiteral("last"));
    return doc;
}

// A failed read is recorded but does not stop the test, so callers assert the returned pointer
// before using it.
std::unique_ptr<QTextDocument> roundTrip(const QTextDocument &doc,
                                         const RtfWriteOptions &options = {})
{
    RtfReadResult result = RtfReader::read(RtfWriter::write(doc, options));
    EXPECT_TRUE(result.ok());
    // Moves ownership out of the local result. A member is not moved implicitly on return, and a
    // unique_ptr cannot be copied.
    return std::move(result.document);
}

TEST(RtfWriter, RoundTripKeepsTextAndEveryFormat)
{
    const auto doc = richDocument();
    const auto back = roundTrip(*doc);
    ASSERT_TRUE(back);
    EXPECT_EQ(test::rawText(*back), test::rawText(*doc));
    EXPECT_EQ(describe(*back), describe(*doc));
}

// Compares the second reading with the first and not with the file, so anything the reader drops
// on the first pass goes unnoticed here.
TEST(RtfWriter, RoundTripKeepsReadDocuments)
{
    for (const char *name :
         {"textedit-styles.rtf", "textedit-lists.rtf", "textedit-link.rtf", "word-document.rtf",
          "wordpad-numbering.rtf", "libreoffice-writer.rtf"}) {
        const RtfReadResult first = RtfReader::read(readFixture(QString::fromLatin1(name)));
        ASSERT_TRUE(first.ok()) << name;
        const auto back = roundTrip(*first.document);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(describe(*back), describe(*first.document)) << name;
    }
}

// A closing brace without a partner fails at once, so "}{" is refused although its counts match.
// It does not know \bin, whose raw bytes could contain braces.
bool bracesBalance(const QByteArray &rtf)
{
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        // Skips the character after a backslash, so \{ and \} are not counted. In "\\}" the two
        // backslashes form the pair and the brace does count.
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

TEST(RtfWriter, WritesPlainAsciiRtfOtherReadersUnderstand)
{
    const auto doc = richDocument();
    const QByteArray rtf = RtfWriter::write(*doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil"));
    EXPECT_TRUE(rtf.endsWith("}"));
    EXPECT_TRUE(bracesBalance(rtf));
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison.
    EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return uchar(c) < 0x80; }));
    for (const char *expected : {
             "\\b bold\\b0\\i 12\\i0\\strike  lead",   // a space ends a word before text
             "caf\\u233\\'e9 \\u8364\\'805 \\u20013?", // 1252 fallback, else '?'
             "\\u-10179?\\u-8704?",                    // surrogates as signed 16-bit units
             "a\\tab b\\line c\\~d\\-e\\_f \\{braces\\} back\\\\slash",
             "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/a\\{b\\}\\\\c?q=1&r=2\"}}"
             "{\\fldrslt",
             "\\red255\\green0\\blue0;",
             "{\\*\\levelmarker \\{disc\\}}",
             "{\\listtext\\tab\\u8226\\'95\\tab}one",
             "{\\listtext\\tab ii.\\tab}second",
             "\\qj\\li720\\ri360\\fi-360\\sb120\\sa240 indented",
         })
        EXPECT_TRUE(rtf.contains(expected)) << expected << "\n" << rtf.constData();
}

// The colour to omit must match exactly: "nearly" differs by one in blue and has to keep its
// colour.
TEST(RtfWriter, OmitsChosenForegroundColours)
{
    const QColor systemText(28, 28, 30);
    QTextDocument doc;
    QTextCursor c(&doc);
    add(c, QStringLiteral("system"), [&](auto &f) { f.setForeground(systemText); });
    add(c, QStringLiteral("chosen"), [](auto &f) { f.setForeground(QColor(255, 0, 0)); });
    add(c, QStringLiteral("nearly"), [](auto &f) { f.setForeground(QColor(28, 28, 31)); });

    const QByteArray rtf = RtfWriter::write(doc, RtfWriteOptions().omitForeground(systemText));
    // The omitted colour must be missing from the colour table too, not merely unused by the text.
    EXPECT_FALSE(rtf.contains("\\red28\\green28\\blue30;"));
    const RtfReadResult back = RtfReader::read(rtf);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(formatOf(*back.document, QStringLiteral("system")), "");
    EXPECT_EQ(formatOf(*back.document, QStringLiteral("chosen")), "fg=#ff0000");
    EXPECT_EQ(formatOf(*back.document, QStringLiteral("nearly")), "fg=#1c1c1f");

    // Without the option every colour is written.
    const RtfReadResult kept = RtfReader::read(RtfWriter::write(doc));
    ASSERT_TRUE(kept.ok());
    // 28, 28, 30 is 1c, 1c, 1e in hexadecimal.
    EXPECT_EQ(formatOf(*kept.document, QStringLiteral("system")), "fg=#1c1c1e");
}

TEST(RtfWriter, WritesAnEmptyDocument)
{
    QTextDocument doc;
    const QByteArray rtf = RtfWriter::write(doc);
    EXPECT_TRUE(bracesBalance(rtf));
    const RtfReadResult back = RtfReader::read(rtf);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(test::rawText(*back.document), "");
    // An empty QTextDocument still has one block. A \par at the end of the output would show up
    // here as a second one.
    EXPECT_EQ(back.document->blockCount(), 1);
}

} // namespace
} // namespace sw::richtext
