// RTF reaches the reader from other devices, archives and the clipboard: none of it is
// trusted. These tests feed it broken and hostile bytes; each must read without crashing and
// (the CTest timeout watches) without taking long.
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include "RtfTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace sw::richtext {
namespace {

using test::describe;
using test::rawText;
using test::readFixture;

// Groups nested beyond the reader's limit lose their content, but their braces are still counted,
// so reading picks up at the right level afterwards.
TEST(RtfHostileInput, DeepNestingIsDroppedAndReadingGoesOn)
{
    const int depth = 100000;
    const QByteArray nested =
        QByteArray("{\\rtf1 a") + QByteArray(depth, '{') + "\\b b" + QByteArray(depth, '}') + "c}";
    // The b sits 100,000 groups deep and is dropped; the c comes after all of them have closed and
    // is kept.
    EXPECT_EQ(rawText(nested), "ac");
    // Groups that are never closed still leave the text before them.
    EXPECT_EQ(rawText(QByteArray("{\\rtf1 a") + QByteArray(depth, '{')), "a");
    // The first closing brace ends the document, so the other braces and the b after them are
    // ignored.
    EXPECT_EQ(rawText(QByteArray("{\\rtf1 a") + QByteArray(depth, '}') + "b"), "a");

    // Within the limit, groups still nest and restore their state.
    const QByteArray fine =
        QByteArray("{\\rtf1 ") + QByteArray(200, '{') + "\\b x" + QByteArray(200, '}') + "y}";
    const RtfReadResult result = RtfReader::read(fine);
    ASSERT_TRUE(result.ok());
    // Two hundred groups are within the limit: x is bold, and y, after the groups have closed, is
    // back to no formatting.
    EXPECT_EQ(describe(*result.document), "[]x<b>y<>");
}

TEST(RtfHostileInput, OversizedWordsAndNumbersAreCutAndClamped)
{
    const struct
    {
        QByteArray rtf;
        const char16_t *text;
    } rows[] = {
        {"{\\rtf1 a\\" + QByteArray(100000, 'x') + " b}", u"ab"},
        {"{\\rtf1 a\\b" + QByteArray(100000, '9') + " b}", u"ab"},
        {"{\\rtf1 a\\fs-" + QByteArray(64, '9') + " b}", u"ab"},
        {"{\\rtf1\\uc2147483647 \\u233 " + QByteArray(20, 'z') + "}", u"\u00E9zzzz"},
        {"{\\rtf1\\u2147483647 xy}", u"y"},
        {"{\\rtf1\\u-2147483647 xy}", u"y"},
        {"{\\rtf1 a\\bin99999999999999 never}", u"a"},
        {"{\\rtf1 a\\bin-5 b}", u"ab"},
        {"{\\rtf1\\ansicpg99999 \\'e9}", u"\u00E9"},
        {"{\\rtf1\\ansicpg65001 \xc3\xa9}", u"\u00E9"},
        {"{\\rtf1 a\\'", u"a"},
        {"{\\rtf1 a\\'4", u"a"},
        {"{\\rtf1 a\\'zz b}", u"azz b"},
        {"{\\rtf1 a\\", u"a"},
        {"{\\rtf1 a\\-", u"a\u00AD"},
        {QByteArray("{\\rtf1 a\0b}", 11), u"ab"},
    };
    // Some rows are 100,000 bytes long, so a failure prints only the first 60.
    for (const auto &row : rows)
        EXPECT_EQ(rawText(row.rtf), QString::fromUtf16(row.text).toStdString())
            << row.rtf.left(60).constData();

    const RtfReadResult indents = RtfReader::read("{\\rtf1\\li99999999999\\fi-99999999999 x}");
    ASSERT_TRUE(indents.ok());
    // Both indents stop at 1584 in their own direction, which at 20 twips to a point is 31,680
    // twips; the sign survives the clamping.
    EXPECT_EQ(indents.document->begin().blockFormat().leftMargin(), 1584);
    EXPECT_EQ(indents.document->begin().blockFormat().textIndent(), -1584);
}

// Entries beyond the cap are dropped, and a reference to a dropped entry leaves the text
// unformatted instead of picking some other entry.
TEST(RtfHostileInput, TablesAreCapped)
{
    QByteArray fonts = "{\\rtf1{\\fonttbl";
    // The lone semicolon is entry 0, the automatic colour, so the first real colour is number 1.
    QByteArray colors = "{\\colortbl;";
    for (int i = 0; i < 100000; ++i) {
        fonts += "\\f" + QByteArray::number(i) + " F" + QByteArray::number(i) + ";";
        colors += "\\red1\\green2\\blue3;";
    }
    const QByteArray rtf = fonts + "}" + colors + "}\\f99999\\cf99999 x\\f1\\cf1 y}";
    const RtfReadResult result = RtfReader::read(rtf);
    ASSERT_TRUE(result.ok());
    // Entry 99999 lies past both caps, so x has neither font nor colour, while entry 1 used by y
    // was kept.
    EXPECT_EQ(test::formatOf(*result.document, QStringLiteral("x")), "");
    EXPECT_EQ(test::formatOf(*result.document, QStringLiteral("y")), "font=F1 fg=#010203");

    // A font name longer than any real one is cut.
    const QByteArray longName = "{\\rtf1{\\fonttbl\\f0 " + QByteArray(100000, 'N') + ";}\\f0 x}";
    const RtfReadResult named = RtfReader::read(longName);
    ASSERT_TRUE(named.ok());
    // Five characters for "font=" and 256 for what is left of the name.
    EXPECT_EQ(test::formatOf(*named.document, QStringLiteral("x")).size(), 5 + 256);
}

TEST(RtfHostileInput, HugeListsKeepTheirTextAndStayFast)
{
    // Sets up one numbered list and selects it once; all the items below belong to it.
    QByteArray rtf = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid1}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 ";
    const int items = 50000;
    for (int i = 0; i < items; ++i)
        rtf += "{\\listtext " + QByteArray::number(i + 1) + ".\\tab}x\\par ";
    rtf += "}";
    const RtfReadResult result = RtfReader::read(rtf);
    ASSERT_TRUE(result.ok());
    const QTextDocument &doc = *result.document;
    // The \par after the last item opens one more, empty paragraph.
    EXPECT_EQ(doc.blockCount(), items + 1);
    // The first item is in a real QTextList, which draws its own number, so the written "1." must
    // not show up in the text as well.
    EXPECT_EQ(doc.begin().text().toStdString(), "x");
    ASSERT_NE(doc.begin().textList(), nullptr);
    // Past what a QTextList can take in linear time, items keep their written numbers.
    const QTextBlock last = doc.findBlockByNumber(items - 1);
    EXPECT_EQ(last.textList(), nullptr);
    EXPECT_EQ(last.text().toStdString(), std::to_string(items) + ".\tx");
}

TEST(RtfHostileInput, FloodsOfParagraphsAndLooksAreBounded)
{
    QByteArray paragraphs = "{\\rtf1 ";
    // A backslash before a line break counts as a paragraph break, so this asks for 150,000 of
    // them.
    for (int i = 0; i < 150000; ++i)
        paragraphs += "\\\n";
    const RtfReadResult cut = RtfReader::read(paragraphs + "}");
    ASSERT_TRUE(cut.ok());
    EXPECT_TRUE(cut.truncated);
    // Reading stops adding paragraphs at 131,072 breaks, which makes 131,073 blocks. The result is
    // still usable and only marked as truncated.
    EXPECT_EQ(cut.document->blockCount(), 128 * 1024 + 1);

    // A change of look on every character: the text is all there, later looks are dropped.
    QByteArray looks = "{\\rtf1 ";
    const int pairs = 150000;
    for (int i = 0; i < pairs; ++i)
        looks += "\\b x\\b0 y";
    const RtfReadResult frozen = RtfReader::read(looks + "}");
    ASSERT_TRUE(frozen.ok());
    EXPECT_TRUE(frozen.truncated);
    // All 300,000 letters are there; the one extra is the paragraph end that QTextDocument counts.
    EXPECT_EQ(frozen.document->characterCount(), 2 * pairs + 1);
    int fragments = 0;
    for (auto it = frozen.document->begin().begin(); !it.atEnd(); ++it)
        ++fragments;
    // The upper limit is 262,144 changes of look, fewer than the 300,000 asked for. The lower one
    // makes sure that the reader kept a good part of the formatting and did not simply drop it
    // all.
    EXPECT_LE(fragments, 256 * 1024 + 1);
    EXPECT_GT(fragments, 1000);
}

TEST(RtfHostileInput, EveryPrefixOfADocumentReads)
{
    for (const char *name : {"textedit-styles.rtf", "textedit-lists.rtf", "word-document.rtf"}) {
        const QByteArray whole = readFixture(QString::fromLatin1(name));
        ASSERT_FALSE(whole.isEmpty()) << name;
        // Starts at five bytes, which is just "{\rtf", and from there on every cut must still read
        // as a document, even in the middle of a control word or an escape.
        for (qsizetype n = 5; n <= whole.size(); ++n)
            ASSERT_TRUE(RtfReader::read(whole.first(n)).ok()) << name << " cut at " << n;
    }
}

// Random bytes and mutated real documents, with a fixed seed so failures repeat. Each one
// that reads is written and read again: the text and its formats must survive.
TEST(RtfHostileInput, RandomAndMutatedInputsReadAndRoundTrip)
{
    const QList<QByteArray> seeds = {readFixture(QStringLiteral("textedit-styles.rtf")),
                                     readFixture(QStringLiteral("textedit-lists.rtf")),
                                     readFixture(QStringLiteral("textedit-link.rtf")),
                                     readFixture(QStringLiteral("word-document.rtf")),
                                     readFixture(QStringLiteral("wordpad-numbering.rtf")),
                                     readFixture(QStringLiteral("libreoffice-writer.rtf"))};
    const QList<QByteArray> pieces = {"{",
                                      "}",
                                      "\\",
                                      "\\'",
                                      "\\'e9",
                                      "\\*",
                                      "\\u-1 ",
                                      "\\u55357 ",
                                      "\\uc3 ",
                                      "\\bin3 ",
                                      "\\par ",
                                      "\\\n",
                                      "\\line ",
                                      "\\tab ",
                                      "\\ls1 ",
                                      "\\ilvl5 ",
                                      "\\pard ",
                                      "\\plain ",
                                      "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt ",
                                      "{\\listtext 1.}",
                                      "\\f1 ",
                                      "\\fs999 ",
                                      "\\cf2 ",
                                      "\\cb3 ",
                                      "\\b ",
                                      "\\ul ",
                                      "\\super ",
                                      "\\qc ",
                                      "\\li-720 ",
                                      "{\\*\\pn\\pnlvlblt}",
                                      "{\\pict ",
                                      "\\v ",
                                      "\\cell ",
                                      "\xff",
                                      "\xc3",
                                      ";",
                                      "\""};
    std::mt19937 random(20240601);
    // Gives a number from 0 to n - 1, so n must be at least 1.
    const auto below = [&random](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };

    for (int round = 0; round < 2000; ++round) {
        QByteArray input;
        // Every fourth round, 500 in all, is random bytes behind a valid opening; the other 1,500
        // take a real document and make one to eight edits.
        if (round % 4 == 0) {
            input = "{\\rtf1 ";
            const qsizetype length = below(400);
            for (qsizetype i = 0; i < length; ++i)
                input += char(below(256));
        } else {
            input = seeds[below(seeds.size())];
            const qsizetype edits = 1 + below(8);
            for (qsizetype e = 0; e < edits; ++e) {
                // Drawn afresh for each edit, because the previous one may have changed the
                // length.
                const qsizetype at = below(input.size());
                switch (below(3)) {
                case 0:
                    input[at] = char(below(256));
                    break;
                case 1:
                    input.insert(at, pieces[below(pieces.size())]);
                    break;
                default:
                    input.remove(at, below(16));
                    break;
                }
            }
        }
        const RtfReadResult first = RtfReader::read(input);
        // A mutation may destroy the opening, and refusing such input is fine. Only what reads can
        // be checked for the round trip.
        if (!first.ok())
            continue;
        const QByteArray written = RtfWriter::write(*first.document);
        const RtfReadResult second = RtfReader::read(written);
        ASSERT_TRUE(second.ok()) << "round " << round;
        // The first reading is compared with the second and not with the input, because the writer
        // need not reproduce damaged source. On failure the input is printed as base64, as it may
        // hold any byte.
        ASSERT_EQ(describe(*second.document), describe(*first.document))
            << "round " << round << "\n"
            << input.toBase64().constData();
    }
}

} // namespace
} // namespace sw::richtext
