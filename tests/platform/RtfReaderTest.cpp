/*
 * Feeds RTF, inline or from fixture files, through RtfReader::read and compares the resulting
 * QTextDocument with expected strings. The table-driven tests hold one short RTF string per row
 * and check its raw text, the format of one run, or a description of the whole document. The
 * fixture tests do the same for complete files. The strings come from the helpers in
 * RtfTestSupport.h, so a change to their notation changes the expectations here. Tests that look
 * into a document hold its RtfReadResult in a local variable, because that result owns the
 * document.
 */
#include "platform/richtext/RtfReader.h"

#include "RtfTestSupport.h"

#include <gtest/gtest.h>

namespace sw::richtext {
namespace {

using test::describe;
using test::formatOf;
using test::plainText;
using test::rawText;
using test::readFixture;

// The result goes into keep, which owns the document, and the caller gets a bare pointer into it.
// That pointer is valid until keep is destroyed or assigned again. EXPECT_TRUE records a failed
// read but lets the test run on, so callers test the pointer before using it.
QTextDocument *readOrFail(const QByteArray &rtf, RtfReadResult &keep)
{
    keep = RtfReader::read(rtf);
    EXPECT_TRUE(keep.ok()) << rtf.constData();
    return keep.document.get();
}

// Lets UTF-16 literals be compared with the UTF-8 std::string the helpers return. Without a length
// argument fromUtf16 stops at the first zero unit, so an expected text cannot contain one.
std::string utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toStdString();
}

// Compares raw text, since toPlainText would turn U+2029 and U+2028 both into newlines and U+00A0
// into a space, and rows that differ in just those characters would look equal.
TEST(RtfReader, ReadsTextControlWordsAndEscapes)
{
    const struct
    {
        const char *rtf;
        const char16_t *text; // raw text: U+2029 between paragraphs
    } rows[] = {
        {R"({\rtf1 one\par two})", u"one\u2029two"},
        {"{\\rtf1 one\\\ntwo}", u"one\u2029two"}, // macOS's backslash-newline
        {"{\\rtf1 one\\\r\ntwo}", u"one\u2029two"},
        {R"({\rtf1 one\line two})", u"one\u2028two"},
        {R"({\rtf1 a\tab b	c})", u"a\tb\tc"},
        {"{\\rtf1 ig\r\nnored\n breaks}", u"ignored breaks"},
        {R"({\rtf1 \{braces\} and \\})", u"{braces} and \\"},
        {R"({\rtf1 a\~b\-c\_d})", u"a\u00A0b\u00ADc\u2011d"},
        {R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {R"({\rtf1 \b0delimited by digits\b  and space})", u"delimited by digits and space"},
        {R"({\rtf1\ansi caf\'e9 \'80 \'93q\'94})", u"caf\u00E9 \u20AC \u201Cq\u201D"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", u"\u041F\u0440\u0438"},
        {R"({\rtf1\mac caf\'8e})", u"caf\u00E9"},
        {R"({\rtf1{\fonttbl{\f1\fcharset204 Cyr;}}\f1 \'cf\f0 \'cf})", u"\u041F\u00CF"},
        {R"({\rtf1 \u233?x})", u"\u00E9x"},
        {R"({\rtf1 \u233\'e9x})", u"\u00E9x"},
        {R"({\rtf1\uc2 \u233 abx})", u"\u00E9x"},
        {R"({\rtf1\uc0 \u233 abx})", u"\u00E9abx"},
        {R"({\rtf1 {\uc0 \u233 a}\u233 ab})", u"\u00E9a\u00E9b"}, // \uc is scoped to its group
        {R"({\rtf1 \u233{b}})", u"\u00E9b"},                      // a brace ends the fallback
        {R"({\rtf1 \u-3913 ?})", u"\uF0B7"},
        {R"({\rtf1\uc0 \u55357 \u56832 !})", u"\U0001F600!"},
        {R"({\rtf1\uc0 \u55357 x})", u"\uFFFDx"}, // a lone surrogate is replaced
        {R"({\rtf1 a\cell b\cell\row c})", u"a\tb\u2029c"},
        {R"({\rtf1 {\v hidden}shown})", u"shown"},
        {R"({\rtf1 {\*\unknowndest skipped}{\unknownword kept}})", u"kept"},
        {R"({\rtf1 {\info{\title T}}{\stylesheet{Normal;}}{\header H}{\footnote N}body})", u"body"},
        {R"({\rtf1 a{\pict\pngblip 89504e47}{\object{\result R}}{\shp{\shptxt S}}b})", u"ab"},
        {R"({\rtf1 a{\pict\bin4 }}{{}b})", u"ab"},
        {R"({\rtf1 a\u0 \u7 b})", u"ab"}, // control characters never reach the text
        {R"({\rtf1 text} after the document)", u"text"},
    };
    // A row that cannot be read yields "(not read)" and so fails as an ordinary mismatch, with its
    // RTF in the message.
    for (const auto &row : rows)
        EXPECT_EQ(rawText(row.rtf), utf8(row.text)) << row.rtf;
}

// Each row looks up one piece of text in a small document and compares the attributes found there.
// The expected string lists all that formatOf reports, so an extra attribute fails the row just as
// a missing one does.
TEST(RtfReader, ReadsCharacterFormats)
{
    // The colour table opens with an empty entry, so index 0 is the automatic colour, 1 is red and
    // 2 is blue. That is why \cf0, \cb0 and \highlight0 give no colour at all. Text that selects
    // no font gets none, although \f0 is defined: the \b row expects "b" and no "font=".
    const char *const tables = R"({\fonttbl{\f0 Helvetica;}{\f1\fnil\fcharset0 Courier New;}})"
                               R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})";
    const struct
    {
        const char *body;
        // Must be part of the text that body produces, and formatOf looks at its first occurrence.
        // Several bodies appear twice with a different text, once for the run that has the
        // attribute and once for the run after it is switched off.
        const char *text;
        const char *format;
    } rows[] = {
        {R"(\f1 mono)", "mono", "font=Courier New"},
        {R"(\f7 unknown font)", "unknown", ""},
        {R"(\fs36 big)", "big", "size=18"},
        {R"(\fs0 default)", "default", ""},
        {R"(\fs99999999999 huge)", "huge", "size=1638"},
        {R"(\b bold\b0 not)", "bold", "b"},
        {R"(\b bold\b0 not)", "not", ""},
        {R"(\i it\i0 not)", "it", "i"},
        {R"(\ul under\ul0 not)", "under", "ul"},
        {R"(\ul under\ulnone not)", "not", ""},
        {R"(\uldb double)", "double", "ul"},
        {R"(\uld dotted)", "dotted", "uldot"},
        {R"(\uldash dashed)", "dashed", "uldash"},
        {R"(\uldashd dd)", "dd", "uldashdot"},
        {R"(\uldashdd ddd)", "ddd", "uldashdotdot"},
        {R"(\ulwave wavy)", "wavy", "ulwave"},
        {R"(\strike gone\strike0 back)", "gone", "strike"},
        {R"(\striked1 twice)", "twice", "strike"},
        {R"(\cf1 red\cf0 auto)", "red", "fg=#ff0000"},
        {R"(\cf1 red\cf0 auto)", "auto", ""},
        {R"(\cf99 outside the table)", "outside", ""},
        {R"(\cb2 back\cb0 none)", "back", "bg=#0000ff"},
        {R"(\highlight1 marked\highlight0 none)", "marked", "bg=#ff0000"},
        {R"(\highlight1 marked\highlight0 none)", "none", ""},
        {R"(\chcbpat2 shaded)", "shaded", "bg=#0000ff"},
        {R"(x\super 2\nosupersub y)", "2", "super"},
        {R"(x\super 2\nosupersub y)", "y", ""},
        {R"(x\sub 2\sub0 y)", "2", "sub"},
        {R"(x\up6 up\up0 level)", "up", "super"},
        {R"(x\dn4 down)", "down", "sub"},
        {R"({\b\i\ul\cf1 all} after)", "all", "b i ul fg=#ff0000"},
        {R"({\b\i\ul\cf1 all} after)", "after", ""},
        {R"(\f1\fs30\b\cf2 styled\plain plain)", "plain", ""},
    };
    for (const auto &row : rows) {
        // The pieces need no space between them: the brace that opens the font table ends \ansi,
        // and the colour table's closing brace comes right before the body.
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi") + tables + row.body + "}";
        RtfReadResult result;
        // A null document has already been reported by readOrFail, so the row is skipped and the
        // remaining rows still run.
        if (QTextDocument *doc = readOrFail(rtf, result)) {
            EXPECT_EQ(formatOf(*doc, QString::fromUtf8(row.text)), row.format) << row.body;
        }
    }
}

// Compares the whole description, block formats included. An empty pair "<>" after a text means
// that the run has no character attributes.
TEST(RtfReader, ReadsParagraphFormats)
{
    // RTF measures in twips, 20 to the point: \li720 becomes left=36, \fi-360 becomes indent=-18
    // and \sb120 becomes before=6. \par does not reset the paragraph properties, so "next" stays
    // centred after "late". They go back to the defaults with \pard, or to the outer values when
    // the group that set them closes.
    const struct
    {
        const char *rtf;
        const char *description;
    } rows[] = {
        {R"({\rtf1\qc centre\par\qr right\par\qj just\par\ql left\par\qc x\par\pard plain})",
         "[center]centre<>\n[right]right<>\n[justify]just<>\n[]left<>\n[center]x<>\n[]plain<>"},
        // The properties at a paragraph's end are the paragraph's.
        {R"({\rtf1\pard late\qc\par next})", "[center]late<>\n[center]next<>"},
        {R"({\rtf1 {\qc grouped\par}after})", "[center]grouped<>\n[]after<>"},
        {R"({\rtf1\li720\ri360\fi-360\sb120\sa240 indented})",
         "[left=36 right=18 indent=-18 before=6 after=12]indented<>"},
    };
    for (const auto &row : rows) {
        RtfReadResult result;
        if (QTextDocument *doc = readOrFail(row.rtf, result)) {
            EXPECT_EQ(describe(*doc), row.description) << row.rtf;
        }
    }
}

// Checks both the link text and its neighbours, so that a link neither gets lost nor spreads past
// the end of its field.
TEST(RtfReader, ReadsLinksFromHyperlinkFieldsOnly)
{
    // In these raw strings "\\o" is an escaped backslash in RTF, so the field instruction itself
    // contains \o. The keyword may be in lower case and the address may stand without quotes, but
    // the keyword has to match as a whole word: HYPERLINKED gives no link. \l names a place inside
    // the document and becomes "#part2". The link belongs to the field and not to the character
    // properties, which is why \plain inside the result does not remove it.
    const struct
    {
        const char *rtf;
        const char *text;
        const char *format;
    } rows[] = {
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK "https://a.org/x"}}{\fldrslt site}} after})",
         "site", "href=https://a.org/x"},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK "https://a.org/x"}}{\fldrslt site}} after})",
         "after", ""},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK https://bare.org }{\fldrslt bare}}})", "bare",
         "href=https://bare.org"},
        {R"({\rtf1 {\field{\*\fldinst{ hyperlink "u" \\o "tip"}}{\fldrslt tip}}})", "tip",
         "href=u"},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK \\l "part2"}}{\fldrslt local}}})", "local",
         "href=#part2"},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINK "u"}}{\fldrslt \plain kept}}})", "kept", "href=u"},
        // Other fields show their last result and are never evaluated.
        {R"({\rtf1 {\field{\*\fldinst{INCLUDETEXT "/etc/passwd"}}{\fldrslt cached}}})", "cached",
         ""},
        {R"({\rtf1 {\field{\*\fldinst{INCLUDEPICTURE "http://evil/x.png" \\d}}{\fldrslt pic}}})",
         "pic", ""},
        {R"({\rtf1 {\field{\*\fldinst{HYPERLINKED "u"}}{\fldrslt near}}})", "near", ""},
    };
    for (const auto &row : rows) {
        RtfReadResult result;
        if (QTextDocument *doc = readOrFail(row.rtf, result)) {
            EXPECT_EQ(formatOf(*doc, QString::fromUtf8(row.text)), row.format) << row.rtf;
            // A field instruction must not turn up as document text. The word occurs in the
            // INCLUDETEXT row alone, so for the other rows this holds trivially.
            EXPECT_FALSE(doc->toPlainText().contains(QLatin1String("passwd"))) << row.rtf;
        }
    }
}

// A document has to begin with a brace and a complete \rtf. The inputs are empty, lack both, stop
// after "\rt", or lack the brace and backslash.
TEST(RtfReader, RejectsBytesThatAreNotRtf)
{
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"), QByteArray("rtf1}")})
        EXPECT_FALSE(RtfReader::read(bytes).ok()) << bytes.constData();
    // White space before the opening brace is accepted.
    EXPECT_TRUE(RtfReader::read("\n {\\rtf1}").ok());
    // Neither the version number nor the closing brace is required. The empty string shows that
    // the read succeeded, because a rejected input would give "(not read)".
    EXPECT_EQ(rawText("{\\rtf"), "");
}

TEST(RtfReader, ReadsTextEditStyles)
{
    RtfReadResult result;
    // An unreadable fixture arrives as an empty array, which the reader rejects, so a missing file
    // shows up here as a failed read. The ASSERT that follows ends the test before the pointer is
    // used.
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("textedit-styles.rtf")), result);
    ASSERT_TRUE(doc);
    EXPECT_EQ(plainText(*doc), "Plain bold and italic and underlined and struck text.\n"
                               "Red and highlighted words.\n"
                               "E = mc2 and H2O.\nCentred\nRight\ncode()\n"
                               "Caf\u00E9 costs 5\u20AC or \u20AC5 \U0001F600");
    // The body font that most runs share. Bold and italic words name a font face of their own, so
    // their expectations are written out in full below.
    const std::string base = "font=Helvetica size=12";
    EXPECT_EQ(formatOf(*doc, QStringLiteral("Plain")), base);
    EXPECT_EQ(formatOf(*doc, QStringLiteral("bold")), "font=Helvetica-Bold size=12 b");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("italic")), "font=Helvetica-Oblique size=12 i");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("underlined")), base + " ul");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("struck")), base + " strike");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("Red")), base + " fg=#ff0000");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("highlighted")), base + " bg=#ffff00");
    // TextEdit ends the highlight with \cb1, its white: that background stays, as written.
    const std::string white = " bg=#ffffff";
    // "c2" starts in normal text and ends in the superscript of "mc2", so formatOf reports the
    // first and last formats joined by " ... ".
    EXPECT_EQ(formatOf(*doc, QStringLiteral("c2")),
              base + white + " ... " + base + white + " super");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("code()")), "font=Menlo-Regular size=11" + white);
    // describe puts each block on its own line, so the index in this list is the paragraph's
    // number from zero: 3 is "Centred". startsWith leaves out the run attributes, which were
    // checked above.
    const QStringList blocks = QString::fromStdString(describe(*doc)).split(QLatin1Char('\n'));
    ASSERT_EQ(blocks.size(), 7);
    EXPECT_TRUE(blocks[3].startsWith(QLatin1String("[center]Centred"))) << blocks[3].toStdString();
    EXPECT_TRUE(blocks[4].startsWith(QLatin1String("[right]Right"))) << blocks[4].toStdString();
    EXPECT_TRUE(blocks[5].startsWith(QLatin1String("[]code()"))) << blocks[5].toStdString();
}

// Expects real QTextList items and no marker characters in the text. The notation is
// style/indent#number, so "Plums" as disc/1#3 shows that the outer list goes on counting after the
// nested one. The list under "Steps:" starts again at 1.
TEST(RtfReader, ReadsTextEditListsAsTextLists)
{
    RtfReadResult result;
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("textedit-lists.rtf")), result);
    ASSERT_TRUE(doc);
    // arg() replaces all the %1 markers in one call. The empty paragraph has no run and therefore
    // no marker.
    const QString f = QStringLiteral("<font=Helvetica size=12>");
    EXPECT_EQ(describe(*doc), QStringLiteral("[list=disc/1#1]Apples%1\n"
                                             "[list=disc/1#2]Pears%1\n"
                                             "[list=decimal/2#1]Conference%1\n"
                                             "[list=decimal/2#2]Williams%1\n"
                                             "[list=disc/1#3]Plums%1\n"
                                             "[]\n"
                                             "[]Steps:%1\n"
                                             "[list=decimal/1#1]First%1\n"
                                             "[list=decimal/1#2]Second%1")
                                  .arg(f)
                                  .toStdString());
}

// Checks that a nested list starts over once an item of the outer list has come between, while the
// outer list counts on.
TEST(RtfReader, RestartsDeeperLevelsAfterAHigherItem)
{
    // \ls1 leads through the override table to list 7, and \ilvl picks the level, whose \levelnfc
    // gives the style: 23 is a bullet and 0 is decimal. "a2" has no \ilvl of its own and stays on
    // level 1, because \par keeps the paragraph properties.
    const QByteArray rtf =
        R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc23}{\listlevel\levelnfc0}\listid7}})"
        R"({\*\listoverridetable{\listoverride\listid7\ls1}})"
        R"(\ls1\ilvl0 a\par\ilvl1 a1\par a2\par\ilvl0 b\par\ilvl1 b1})";
    RtfReadResult result;
    QTextDocument *doc = readOrFail(rtf, result);
    ASSERT_TRUE(doc);
    // Level 0 appears as indent 1 and level 1 as indent 2. "b" is #2 of the disc list, but "b1" is
    // #1 of a new decimal list.
    EXPECT_EQ(describe(*doc), "[list=disc/1#1]a<>\n[list=decimal/2#1]a1<>\n"
                              "[list=decimal/2#2]a2<>\n[list=disc/1#2]b<>\n"
                              "[list=decimal/2#1]b1<>");
}

TEST(RtfReader, KeepsMarkerTextOfListsItCannotResolve)
{
    // \ls without a list table: the written marker is all there is.
    const QByteArray rtf = R"({\rtf1{\listtext 1.\tab}\ls3 one\par{\listtext 2.\tab}two})";
    RtfReadResult result;
    QTextDocument *doc = readOrFail(rtf, result);
    ASSERT_TRUE(doc);
    // The \listtext group gives way to a generated marker when the list is known. Here its "1."
    // and tab have to stay in the text, or the numbering would be lost.
    EXPECT_EQ(test::rawText(*doc), "1.\tone\u20292.\ttwo");
    // No list may be created as well, or the paragraph would show two markers.
    EXPECT_EQ(doc->begin().textList(), nullptr);
}

TEST(RtfReader, ReadsWordDocument)
{
    RtfReadResult result;
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("word-document.rtf")), result);
    ASSERT_TRUE(doc);
    // The picture leaves nothing between "picture: " and the paragraph's end, and a table row
    // becomes one paragraph with a tab between its cells. The text ends with U+2029, so an empty
    // block follows the last words.
    EXPECT_EQ(test::rawText(*doc), "Heading\u2029"
                                   "Justified text with a link and a jump and smart "
                                   "\u201Cquotes\u201D \u2014 dash.\u2029"
                                   "First bullet\u2029Second bullet\u2029"
                                   "\u041F\u0440\u0438\u0432\u0435\u0442 picture: \u2029"
                                   "A1\tB1\u2029visiblecached\u2029");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("Heading")), "font=Arial size=12 b");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("link")),
              "font=Arial size=12 ul fg=#0000ff href=http://www.example.org/");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("jump")), "font=Arial size=12 ul href=#_Toc1");
    const QStringList blocks = QString::fromStdString(describe(*doc)).split(QLatin1Char('\n'));
    // Seven separators in the raw text make eight blocks. The size is asserted first because the
    // indexing below needs it.
    ASSERT_EQ(blocks.size(), 8);
    EXPECT_TRUE(blocks[0].startsWith(QLatin1String("[after=10]Heading")))
        << blocks[0].toStdString();
    EXPECT_TRUE(blocks[1].startsWith(QLatin1String("[justify after=10]Justified")))
        << blocks[1].toStdString();
    EXPECT_TRUE(blocks[2].startsWith(QLatin1String("[list=disc/1#1]First")))
        << blocks[2].toStdString();
    EXPECT_TRUE(blocks[3].startsWith(QLatin1String("[list=disc/1#2]Second")))
        << blocks[3].toStdString();
}

// The bulleted and numbered items follow each other directly, yet have to form two lists, so
// "Number one" is #1 and not #3. The last line describes an empty final block that has its spacing
// but no run.
TEST(RtfReader, ReadsWordPadNumbering)
{
    RtfReadResult result;
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("wordpad-numbering.rtf")), result);
    ASSERT_TRUE(doc);
    const QString f = QStringLiteral("<font=Calibri size=11>");
    EXPECT_EQ(describe(*doc), QStringLiteral("[after=10]Intro%1\n"
                                             "[list=disc/1#1]Dot one%1\n"
                                             "[list=disc/1#2]Dot two%1\n"
                                             "[list=decimal/1#1]Number one%1\n"
                                             "[list=decimal/1#2]Number two%1\n"
                                             "[after=10]End%1\n"
                                             "[after=10]")
                                  .arg(f)
                                  .toStdString());
}

TEST(RtfReader, ReadsTextEditLinks)
{
    RtfReadResult result;
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("textedit-link.rtf")), result);
    ASSERT_TRUE(doc);
    EXPECT_EQ(plainText(*doc), "Example site\nSee mail now.");
    EXPECT_EQ(formatOf(*doc, QStringLiteral("Example site")),
              "font=Helvetica size=12 ul fg=#0000e9 href=https://example.com/a?b=1&c=2");
    // This link has no font or size, unlike the first one, so the link's own underline and colour
    // are all that is reported besides the address.
    EXPECT_EQ(formatOf(*doc, QStringLiteral("mail")),
              "ul fg=#0000e9 href=mailto:someone@example.com");
    // The search text begins with the space right after the link, so this fails if the link's look
    // reaches even one character too far.
    EXPECT_EQ(formatOf(*doc, QStringLiteral(" now")), "");
}

// Written by LibreOffice 7.4 after reading RtfWriter's output: both directions in one file.
TEST(RtfReader, ReadsLibreOfficeDocument)
{
    RtfReadResult result;
    QTextDocument *doc = readOrFail(readFixture(QStringLiteral("libreoffice-writer.rtf")), result);
    ASSERT_TRUE(doc);
    const QString expected =
        QStringLiteral("[]Plain <F>bold<F b> <F>italic<F i> <F>under<F ul> <F>dotted<F uldot> "
                       "<F>struck<F strike> <F>red<F fg=#ff0000> <F>yellowbg<F bg=#ffff00> "
                       "E=mc<F>2<F super> H<F>2<F sub>O <F>serif18<font=DejaVu Serif size=18> "
                       "caf\u00E9 \u20AC \u4E2D\u6587 \U0001F600 {x} a\\b<F>\n"
                       "[center]centred link<F href=https://example.com/a?b=1&c=2>\n"
                       "[right]right<F>\n"
                       "[list=disc/1#1]bullet one<F>\n"
                       "[list=disc/1#2]bullet two<F>\n"
                       "[list=decimal/2#1]nested one<F>\n"
                       "[list=decimal/2#2]nested two<F>\n"
                       "[]line\u2028break\ttab<F>\n"
                       "[]");
    // replace() is case-sensitive, so "<font=DejaVu Serif" in the expected text is left as it is.
    EXPECT_EQ(describe(*doc),
              QString(expected)
                  .replace(QLatin1String("<F"), QLatin1String("<font=Sans Serif size=12"))
                  .toStdString());
}

} // namespace
} // namespace sw::richtext
