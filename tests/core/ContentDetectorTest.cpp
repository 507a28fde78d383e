/*
 * Pins down which tags ContentDetector gives a text and how its helpers judge phone numbers and
 * colours. The detect tests are tables of text and expected tags run through expectDetects, which
 * turns both sides into strings with tagText; the helper tests carry tables of their own. Near
 * misses stand beside the hits, so a rule made looser or tighter shows up as a failing row. The
 * last test holds the cached parseColor against parseColorUncached from several threads.
 */
#include "core/ContentDetector.h"

#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <optional>

namespace sw {
namespace {

using namespace Qt::StringLiterals;
using Tag = ContentTag;
using RGB = ContentDetector::RGB;

std::string tagText(ContentTags tags)
{
    return tags.toStrings().join(QLatin1Char(',')).toStdString();
}

struct DetectRow
{
    QString text;
    ContentTags expected;
};

// Checks with EXPECT, so one wrong row does not hide those after it. The message is cut to 80
// characters, as one row runs to a million.
void expectDetects(const std::vector<DetectRow> &rows)
{
    for (const auto &row : rows) {
        EXPECT_EQ(tagText(ContentDetector::detect(row.text)), tagText(row.expected))
            << "text: " << row.text.left(80).toStdString();
    }
}

// Three decimal digits after a # could be any number, so #123 counts only when it is the whole
// text apart from blanks; the a in #12a makes it a colour within a sentence too. Capitals and
// space-separated values, which parseColor reads, get no tag here.
TEST(ContentDetector, FindsColours)
{
    expectDetects({
        {u"#123"_s, {Tag::Color}},
        {u"  #123\n"_s, {Tag::Color}},
        {u"Use #123 here"_s, {}},
        {u"Use #123 or #456 here"_s, {}},
        {u"Use #12a here"_s, {Tag::Color}},
        {u"Use #123 or #12a here"_s, {Tag::Color}},
        {u"border: #a0b1c2"_s, {Tag::Color}},
        {u"Use #1234 here"_s, {}},
        {u"R&#abc;"_s, {}},
        {u"a#abcdef"_s, {}},
        {u"Use rgb(10, 20, 30) for the border"_s, {Tag::Color}},
        {u"Use rgba(10,20,30,0.5)"_s, {Tag::Color}},
        {u"Use RGB(10, 20, 30) for the border"_s, {}},
        {u"Use rgb(10 20 30) for the border"_s, {}},
        {u"Use hsl(120, 50%, 50%) here"_s, {Tag::Color}},
    });
}

// Ten digits in a row are not enough without separators, and seven (555-1234) pass where six
// (555-123) fail. A letter joined on by a hyphen rules a number out, while a date earlier in the
// text does not stop the search for a later number.
TEST(ContentDetector, FindsPhoneNumbersButNotOtherNumbers)
{
    expectDetects({
        {u"Call +44 20 7946 0958"_s, {Tag::Phone}},
        {u"Call me (555) 123-4567"_s, {Tag::Phone}},
        {u"Tel: 555.123.4567"_s, {Tag::Phone}},
        {u"2024-01-15 or 555 123 4567"_s, {Tag::Phone}},
        {u"2024-01-15"_s, {}},
        {u"192.168.100.200"_s, {}},
        {u"3.14159265"_s, {}},
        {u"5551234567"_s, {}},
        {u"SKU-555-123-4567"_s, {}},
        {u"555-123-4567-B"_s, {}},
        {u"See https://example.com/555-123-4567/page"_s, {}},
        {u"Call 555-1234"_s, {Tag::Phone}},
        {u"Call 555-123"_s, {}},
    });
}

// Neighbouring rows differ in little: braces and a semicolon over three lines are code and over
// two are not. U+2028 and U+2029 break lines as \n does, and RETURN shows that keywords match in
// capitals.
TEST(ContentDetector, ScoresCode)
{
    expectDetects({
        {u"x {\ny;\n}"_s, {Tag::Code}},
        {u"x {\ny; }"_s, {}},
        // CR LF is one line break: two lines.
        {u"x {\r\ny; }"_s, {}},
        {u"x {\u2028y;\u2029}"_s, {Tag::Code}},
        // Braces alone score 2; one keyword makes up the rest.
        {u"x {\ny\n}"_s, {}},
        {u"x {\nRETURN y\n}"_s, {Tag::Code}},
        {u"if a\n  b\n  c"_s, {Tag::Code}},
        {u"so a\n  b\n  c"_s, {}},
        // Keywords and parentheses count only once something else scored.
        {u"if you go (for a walk)\nfor a walk\nwhile the sun\nis out if not else"_s, {}},
        // Empty lines count as lines.
        {u"x {\n\ny; }"_s, {Tag::Code}},
    });
}

TEST(ContentDetector, RecognisesOnlyWellFormedJson)
{
    // 25,012 characters, past the 20,000 where the search for colours ends: cut there it would be
    // an unclosed object, so JSON has to be judged on the whole text.
    const QString longObject = u"{\"text\": \""_s + QString(25000, u'a') + u"\"}"_s;
    expectDetects({
        {u"{\"a\": 1, \"b\": [true, null]}"_s, {Tag::Json}},
        {u"  [1, 2]\n"_s, {Tag::Json}},
        {longObject, {Tag::Json}},
        {u"{a: 1}"_s, {}},
        {u"[1, 2"_s, {}},
        {u"[1, 2] and more"_s, {}},
        {u"[1, 2,]"_s, {}},
        {u"[\"a\tb\"]"_s, {}},
        {u"\"text\""_s, {}},
        {QString(1'000'000, u'['), {}},
    });
}

// An email needs a dot in its domain, and an address needs capitals and a street word that ends
// there, so Streetcar is no Street.
TEST(ContentDetector, FindsEmailAndAddress)
{
    expectDetects({
        {u"Write to jane.doe@example.com today"_s, {Tag::Email}},
        {u"jane@localhost"_s, {}},
        {u"Ship to 1600 Pennsylvania Avenue today"_s, {Tag::Address}},
        {u"12 Main St"_s, {Tag::Address}},
        {u"ship to 1600 pennsylvania avenue today"_s, {}},
        {u"12 Main Streetcar"_s, {}},
        {u"Mail jane@example.com or call +1 555 123 4567, office at 12 Main Street"_s,
         {Tag::Email, Tag::Phone, Tag::Address}},
    });
}

TEST(ContentDetector, BlankTextHasNoTags)
{
    expectDetects({{QString(), {}}, {u" \n\t\u00a0\u2029 "_s, {}}});
}

TEST(ContentDetector, LooksOnlyAtTheFirstTwentyThousandCharacters)
{
    // The space matters: a colour directly after a letter gets no tag. In the 19,990 row the
    // colour then ends at character 19,998, inside the limit.
    const QString colour = u" #abcdef"_s;
    expectDetects({
        {QString(20000, u'a') + colour, {}},
        {QString(19990, u'a') + colour, {Tag::Color}},
        // Characters, not UTF-16 units: an accented letter written with a combining mark is one.
        {u"e\u0301"_s.repeated(10000) + colour, {Tag::Color}},
        {u"e\u0301"_s.repeated(20000) + colour, {}},
        {u"x\r\n"_s.repeated(7000) + colour, {Tag::Color}},
        {u"e\u0301\u0302\u0303"_s.repeated(4999) + colour, {Tag::Color}},
        {u"e\u0301\u0302\u0303"_s.repeated(20000) + colour, {}},
        {u"\U0001F600"_s.repeated(15000) + colour, {Tag::Color}},
        {u"\U0001F600"_s.repeated(20000) + colour, {}},
    });
}

TEST(ContentDetector, SurvivesLoneSurrogates)
{
    QString text = u"x #abcdef"_s;
    text[0] = QChar(0xD800);
    EXPECT_EQ(tagText(ContentDetector::detect(text)), "color");
}

TEST(ContentDetector, JudgesPhoneNumberTexts)
{
    const struct
    {
        QString text;
        bool expected;
    } rows[] = {
        {u"+15551234567"_s, true},
        {u"5551234567"_s, false},
        {u" 555-1234 "_s, true},
        {u"555-123"_s, false},
        {u"1234 5678 9012 3456"_s, false},
        {u"2024/01/15"_s, false},
        {u"15.01.2024"_s, false},
        {u"192.168.100.200"_s, false},
        {u"12.345678"_s, false},
        // Digits of other scripts are numeric too.
        {u"\u0665\u0665\u0665 \u0661\u0662\u0663\u0664"_s, true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ContentDetector::isLikelyPhoneNumber(row.text), row.expected)
            << row.text.toStdString();
}

TEST(ContentDetector, WalksToLettersOverDigitsHyphensAndPeriods)
{
    const struct
    {
        QString text;
        QString number;
        bool expected;
    } rows[] = {
        {u"ABC-555-1234"_s, u"555-1234"_s, true},     {u"555-1234.x"_s, u"555-1234"_s, true},
        {u"A 555-1234"_s, u"555-1234"_s, false},      {u"555-1234"_s, u"555-1234"_s, false},
        {u"e\u0301-555-1234"_s, u"555-1234"_s, true},
    };
    for (const auto &row : rows) {
        // The end is exclusive: in ABC-555-1234 the number runs from 4 to 12, and the walk back
        // from 4 passes the hyphen and meets C. In A 555-1234 the space stops the walk first.
        const qsizetype start = row.text.indexOf(row.number);
        EXPECT_EQ(ContentDetector::touchesLetter(row.text, start, start + row.number.size()),
                  row.expected)
            << row.text.toStdString();
    }
}

void expectColor(const QString &text, std::optional<RGB> expected)
{
    const auto actual = ContentDetector::parseColor(text);
    // ASSERT leaves only this function, so the caller goes on with its next row, and the values
    // below are not read from an empty optional.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << text.toStdString();
    if (!expected)
        return;
    EXPECT_NEAR(actual->r, expected->r, 1e-9) << text.toStdString();
    EXPECT_NEAR(actual->g, expected->g, 1e-9) << text.toStdString();
    EXPECT_NEAR(actual->b, expected->b, 1e-9) << text.toStdString();
}

TEST(ContentDetector, ParsesColourValues)
{
    // A digit of #f0c stands for a doubled one, so c is 0xcc, 204 / 255 = 0.8; the last pair of
    // #11223344 is accepted but does not reach the result. The last two rows set the length limit
    // at 48 characters, leading spaces included: 41 + 7 passes, 42 + 7 does not.
    const struct
    {
        QString text;
        std::optional<RGB> expected;
    } rows[] = {
        {u"#FFF;"_s, RGB{1, 1, 1}},
        {u"  #f0c \n"_s, RGB{1, 0, 0.8}},
        {u"#11223344"_s, RGB{17 / 255.0, 34 / 255.0, 51 / 255.0}},
        {u"#1122334"_s, std::nullopt},
        {u"#ggg"_s, std::nullopt},
        {u"rgb(255, 0, 128)"_s, RGB{1, 0, 128 / 255.0}},
        {u"RGB(10, 20, 30)"_s, RGB{10 / 255.0, 20 / 255.0, 30 / 255.0}},
        {u"rgba(0 255 0 / 50%)"_s, RGB{0, 1, 0}},
        {u"rgb(256, 0, 0)"_s, std::nullopt},
        {u"rgb(1, 2)"_s, std::nullopt},
        {u"rgb(\u0661, 0, 0)"_s, std::nullopt},
        {u"hsl(120deg 100% 25%)"_s, RGB{0, 0.5, 0}},
        {u"HSLA(0, 100%, 50%, 0.3)"_s, RGB{1, 0, 0}},
        {u"hsl(240, 0%, 40%)"_s, RGB{0.4, 0.4, 0.4}},
        {u"hsl(300, 100%, 50%)"_s, RGB{1, 0, 1}},
        {u"hsl(400, 50%, 50%)"_s, std::nullopt},
        {u"hsl(120, 101%, 50%)"_s, std::nullopt},
        {u"blue"_s, std::nullopt},
        {QString(41, u' ') + u"#abcdef"_s, RGB{0xab / 255.0, 0xcd / 255.0, 0xef / 255.0}},
        {QString(42, u' ') + u"#abcdef"_s, std::nullopt},
    };
    for (const auto &row : rows)
        expectColor(row.text, row.expected);
}

TEST(ContentDetector, ColourCacheKeepsAnswersAcrossThreadsAndEviction)
{
    // More distinct texts than the cache holds, asked from several threads twice over: every
    // answer, remembered failures included, must equal the uncached one.
    QStringList texts;
    // Odd i cycle through 150 colour texts, since 1, 301 and 601 all give 1, and from rgb(257, 0,
    // 0) up these are failures too; even i give 350 different failures.
    for (int i = 0; i < 700; ++i)
        texts.append(i % 2 ? u"rgb(%1, 0, 0)"_s.arg(i % 300) : u"nope %1"_s.arg(i));
    texts += texts;
    const int mismatches = QtConcurrent::blockingMappedReduced(
        texts,
        [](const QString &text) {
            // Compared exactly, with no tolerance. The reducing step runs in one thread at a time,
            // so its count needs no lock.
            return ContentDetector::parseColor(text) != ContentDetector::parseColorUncached(text);
        },
        [](int &count, bool mismatch) { count += mismatch ? 1 : 0; }, 0);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace sw
