/*
 * Checks the static text analysis behind the quick actions: finding content kinds, listing and
 * converting colours, stripping indentation, escaping JSON text and splitting paths. Most
 * detection tests wrap a string in a text item and flatten the result with describe(), so an
 * expected value is one short string. Detection results live in a cache that outlasts a single
 * test, so the fixture empties it before and after each one, and the cache tests can count from
 * zero. The helper functions are called directly, mostly with tables of input and expected output.
 */
#include "quickactions/QuickActionAnalyzer.h"
#include "QuickActionsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using Kind = DetectedContentType::Kind;

using test::textItem;

// The kinds as a short text: "hex:#3366CC:51,102,204 json".
std::string describe(const DetectedContentTypes &types)
{
    // Indexed by the numeric value of the kind, so the order must follow the enum's; a kind
    // inserted in the middle would shift the names after it.
    static const char *names[] = {"hex", "rgb", "hsl", "json", "email", "phone", "code", "path"};
    QStringList parts;
    for (const DetectedContentType &t : types) {
        QString part = QString::fromLatin1(names[int(t.kind)]);
        switch (t.kind) {
        case Kind::ColorHex:
        case Kind::ColorRGB:
        case Kind::ColorHSL:
            // Chained arg() calls search the already filled text for the next marker, so a percent
            // sign followed by a digit in t.text would be replaced as well. In "hsl(220, 60%, 50%"
            // the signs are followed by a comma and by the colon, so %2 to %4 remain the only
            // markers.
            part += QStringLiteral(":%1:%2,%3,%4")
                        .arg(t.text)
                        .arg(t.color.r)
                        .arg(t.color.g)
                        .arg(t.color.b);
            break;
        case Kind::Phone:
            part += QLatin1Char(':') + t.digits;
            break;
        default:
            break;
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

class QuickActionAnalyzerTest : public ::testing::Test
{
protected:
    // The cache is static. An entry left by another test would upset the tests that compare
    // cachedDetectionCount() with exact numbers.
    void SetUp() override { QuickActionAnalyzer::clearDetectionCache(); }
    void TearDown() override { QuickActionAnalyzer::clearDetectionCache(); }

    static std::string detect(const QString &text)
    {
        return describe(QuickActionAnalyzer::detect(textItem(text)));
    }
};

TEST_F(QuickActionAnalyzerTest, DetectsTheKindsOfTheWorkedExamples)
{
    // Colour texts end before the closing parenthesis, which lets "rgba(10,20,30,0.5)" match up to
    // its third channel and leaves out the alpha. A hash counts at the start or after a space, but
    // not right after a colon or a quote, hence no hex for the JSON object. Of two hex colours
    // only the first is reported. A channel, hue or percentage out of range drops the match
    // instead of being clamped. Grey at 50% lightness is 127.5, which rounds up to 128.
    const std::pair<const char16_t *, const char *> table[] = {
        {u"#3366CC", "hex:#3366CC:51,102,204"},
        {u"  #3366cc\n", "hex:#3366cc:51,102,204"},
        {u"#3366ccff", ""},
        {u"#36c", ""},
        {u"color:#3366CC", ""},
        {u"#3366CC\u00E9", ""},
        {u"rgb(300, 0, 0)", ""},
        {u"rgba(10,20,30,0.5)", "rgb:rgba(10,20,30:10,20,30"},
        {u"rgb(\u0661\u0662, 0, 0)", ""},
        {u"hsl(220, 60%, 50%)", "hsl:hsl(220, 60%, 50%:51,102,204"},
        {u"hsl(0, 0%, 50%)", "hsl:hsl(0, 0%, 50%:128,128,128"},
        {u"hsl(0, 0%, 30%)", "hsl:hsl(0, 0%, 30%:77,77,77"},
        {u"hsl(361, 50%, 50%)", ""},
        {u"hsl(360, 101%, 50%)", ""},
        {u"#112233 and #445566", "hex:#112233:17,34,51"},
        {u"#FF0000 rgb(255, 0, 0)", "hex:#FF0000:255,0,0 rgb:rgb(255, 0, 0:255,0,0"},
        {u"[1, 2]", "json"},
        {u"[1, 2", ""},
        {u"{\"a\": {\"b\": [true, null]}}", "json"},
        {u"\"just a string\"", ""},
        {u"{\"color\": \"#3366CC\"}", "json"},
        {u"ada@example.io", "email"},
        {u"write ada@example.io", ""},
        {u"ada@example.c", ""},
        {u"+1 (555) 123-4567", "phone:+15551234567"},
        {u"5551234567", ""},
        {u"2024-01-15", ""},
        {u"~/Documents/report.pdf", "path"},
        {u"/Applications/", "path"},
        {u"//server/share", ""},
        {u"/usr/bin\n/usr/lib", ""},
        {u"/nowhere-here-at-all", ""},
        {u"plain words, nothing to do", ""},
        {u"", ""},
        {u" \n\t ", ""},
    };
    for (const auto &[text, expected] : table)
        EXPECT_EQ(detect(QString::fromUtf16(text)), expected)
            << QString::fromUtf16(text).toStdString();
}

TEST_F(QuickActionAnalyzerTest, CodeOnlyWhenNothingElseIsFound)
{
    const QString code = QStringLiteral("int main() {\n    return 0;\n}\n");
    EXPECT_EQ(detect(code), "code");
    // The braces and semicolons would suit code here too, but code is a fallback: once the colour
    // is found, no code is reported beside it.
    const QString codeWithColor = QStringLiteral("body {\n    color: #3366CC;\n    margin: 0;\n}");
    EXPECT_EQ(detect(codeWithColor), "hex:#3366CC:51,102,204");
}

TEST_F(QuickActionAnalyzerTest, OnlyTextItemsAreAnalysed)
{
    // The same text gives a hex colour for a text item, so an empty result here comes from the
    // item type alone.
    for (auto type : {ClipboardItem::ClipboardType::Url, ClipboardItem::ClipboardType::Image,
                      ClipboardItem::ClipboardType::File})
        EXPECT_TRUE(
            QuickActionAnalyzer::detect(textItem(QStringLiteral("#3366CC"), type)).isEmpty());
}

TEST_F(QuickActionAnalyzerTest, OnlySingleComponentPathsAreCheckedOnDisk)
{
    // A single component counts as a path only if it exists, so /tmp has to be there before the
    // next line can say anything about the analyzer.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/tmp")));
    EXPECT_EQ(detect(QStringLiteral("/tmp")), "path");
    EXPECT_EQ(detect(QStringLiteral("/no-such-folder-for-quick-actions")), "");
    // A closing slash or a second component is enough to be taken as a path, even though nothing
    // of that name is expected on disk.
    EXPECT_EQ(detect(QStringLiteral("/no-such-folder-for-quick-actions/")), "path");
    EXPECT_EQ(detect(QStringLiteral("/no-such-folder-for-quick-actions/x")), "path");
    // "~name" is that user's home folder.
    if (QFileInfo::exists(QuickActionAnalyzer::expandTilde(QStringLiteral("~root")))) {
        // Whether root has a reachable home depends on the machine. Where the name can't be
        // expanded, expandTilde() hands back "~root" unchanged, exists() looks for a file of that
        // name, and the check is normally skipped.
        EXPECT_EQ(detect(QStringLiteral("~root")), "path");
    }
    EXPECT_EQ(detect(QStringLiteral("~no-such-user-for-quick-actions")), "");
}

TEST_F(QuickActionAnalyzerTest, ResultsAreCachedByTrimmedTextForAnyItem)
{
    const DetectedContentTypes first =
        QuickActionAnalyzer::detect(textItem(QStringLiteral("#112233")));
    // Both texts trim to "#112233", so this call finds the entry of the first one although its
    // item is another, and the count stays at 1.
    const DetectedContentTypes second =
        QuickActionAnalyzer::detect(textItem(QStringLiteral("\n  #112233 \t")));
    EXPECT_EQ(describe(second), describe(first));
    EXPECT_EQ(QuickActionAnalyzer::cachedDetectionCount(), 1);
    // Nothing found is remembered too; blank text is not.
    QuickActionAnalyzer::detect(textItem(QStringLiteral("nothing here")));
    // Blank text trims to nothing and adds no entry, so the count is 2: one for the colour and one
    // for the empty result of "nothing here".
    QuickActionAnalyzer::detect(textItem(QStringLiteral("   ")));
    EXPECT_EQ(QuickActionAnalyzer::cachedDetectionCount(), 2);
}

TEST_F(QuickActionAnalyzerTest, CacheIsBoundedByEntriesAndKeyLength)
{
    // The 150 different keys must fill the cache for the count to equal its limit, so raising
    // cacheEntryLimit above 150 needs a longer loop.
    for (int i = 0; i < 150; ++i)
        QuickActionAnalyzer::detect(textItem(QStringLiteral("text %1").arg(i)));
    EXPECT_EQ(QuickActionAnalyzer::cachedDetectionCount(), QuickActionAnalyzer::cacheEntryLimit);

    QuickActionAnalyzer::clearDetectionCache();
    const QString big(QuickActionAnalyzer::maximumTextLength, u'x');
    // Each text starts with its own digit, and mid(1) drops one filler character in exchange, so
    // all six are distinct and exactly maximumTextLength long. The loop must stay within one-digit
    // numbers, or the texts would go over the analysis limit.
    for (int i = 0; i < 6; ++i)
        QuickActionAnalyzer::detect(textItem(QString::number(i) + big.mid(1)));
    EXPECT_LE(QuickActionAnalyzer::cachedDetectionLength(),
              QuickActionAnalyzer::cacheKeyLengthLimit);
    // Four of the six remain, so cacheKeyLengthLimit must have room for four keys of full length
    // but not for all six.
    EXPECT_EQ(QuickActionAnalyzer::cachedDetectionCount(), 4);
}

TEST_F(QuickActionAnalyzerTest, TextsOverTheLimitAreNotAnalysed)
{
    // The opening is 10 characters long, which makes the whole text maximumTextLength + 11. The
    // filler sits inside the brackets, where trimming can't shorten it.
    QString json = QStringLiteral("[\"#3366CC\"");
    json += QString(QuickActionAnalyzer::maximumTextLength, u' ');
    json += u']';
    EXPECT_EQ(detect(json), "");
    // An overlong text leaves no entry, unlike an analysed text in which nothing was found.
    EXPECT_EQ(QuickActionAnalyzer::cachedDetectionCount(), 0);
    // At the limit it still counts.
    QString atLimit = QStringLiteral("[\"#3366CC\"");
    // The 10 characters of the opening, this filler and the closing bracket add up to exactly
    // maximumTextLength.
    atLimit += QString(QuickActionAnalyzer::maximumTextLength - atLimit.size() - 1, u' ');
    atLimit += u']';
    EXPECT_EQ(detect(atLimit), "json");
}

TEST_F(QuickActionAnalyzerTest, DetectColorsListsEachColourOnceHexThenRgbThenHsl)
{
    // Several colours appear in two forms: rgb(255, 0, 0) repeats #FF0000, rgb(17,34,51) repeats
    // #112233 and hsl(220, 60%, 50%) repeats #3366CC. Duplicates are judged by channels, not by
    // text, and hex forms go first, so they win even over the hsl form at the very start. Only the
    // grey hsl form adds a colour; rgb(400, 0, 0) is out of range.
    const QString text = QStringLiteral(
        "hsl(220, 60%, 50%) rgb(255, 0, 0) #FF0000 #112233 rgb(17,34,51) hsl(0, 0%, 50%) "
        "#3366CC rgb(400, 0, 0)");
    QStringList found;
    for (const DetectedColor &c : QuickActionAnalyzer::detectColors(text))
        found.append(
            QStringLiteral("%1=%2,%3,%4").arg(c.raw).arg(c.color.r).arg(c.color.g).arg(c.color.b));
    EXPECT_EQ(found,
              (QStringList{QStringLiteral("#FF0000=255,0,0"), QStringLiteral("#112233=17,34,51"),
                           QStringLiteral("#3366CC=51,102,204"),
                           QStringLiteral("hsl(0, 0%, 50%=128,128,128")}));
    const QList<DetectedColor> twice =
        QuickActionAnalyzer::detectColors(QStringLiteral("#112233 #445566"));
    ASSERT_EQ(twice.size(), 2);
    EXPECT_NE(twice[0].id, twice[1].id);
    EXPECT_TRUE(QuickActionAnalyzer::detectColors(QStringLiteral("  ")).isEmpty());
}

TEST_F(QuickActionAnalyzerTest, AllMatchesTakesTheFirstGroupOrTheWholeMatch)
{
    const QRegularExpression grouped(QStringLiteral("a(b+)"));
    const QRegularExpression plain(QStringLiteral("ab+"));
    EXPECT_EQ(QuickActionAnalyzer::allMatches(grouped, QStringLiteral("ab abb x abbb")),
              (QStringList{QStringLiteral("b"), QStringLiteral("bb"), QStringLiteral("bbb")}));
    EXPECT_EQ(QuickActionAnalyzer::allMatches(plain, QStringLiteral("ab abb")),
              (QStringList{QStringLiteral("ab"), QStringLiteral("abb")}));
    // An unclosed group makes the pattern invalid, which gives an empty list.
    EXPECT_TRUE(QuickActionAnalyzer::allMatches(QRegularExpression(QStringLiteral("(")),
                                                QStringLiteral("("))
                    .isEmpty());
}

TEST_F(QuickActionAnalyzerTest, ParseHexTakesSixDigitsWithOrWithoutHash)
{
    EXPECT_EQ(QuickActionAnalyzer::parseHex(u"#3366CC"), (ColorChannels{51, 102, 204}));
    EXPECT_EQ(QuickActionAnalyzer::parseHex(u"ff8800"), (ColorChannels{255, 136, 0}));
    // "+33366" and "0x3366" are six characters long and would pass a lenient number parser that
    // takes a sign or a prefix. The last text holds a full-width digit one, a digit in Unicode but
    // not accepted as a hex digit.
    for (const char16_t *bad :
         {u"#36c", u"#3366CCFF", u"+33366", u"0x3366", u"#33 66C", u"##3366C", u"#33\uFF1166"})
        EXPECT_FALSE(QuickActionAnalyzer::parseHex(bad)) << QString::fromUtf16(bad).toStdString();
}

TEST_F(QuickActionAnalyzerTest, ColourTextsRoundHalvesAwayFromZero)
{
    struct Row
    {
        ColorChannels color;
        const char *hex;
        const char *rgb;
        const char *hsl;
    };
    // For 255, 0, 1 the hue is 360 - 60 / 255, about 359.76, and rounds to 360 without wrapping
    // back to 0. For 10, 20, 200 the hue is 240 - 60 * 10 / 190, about 236.8, the saturation 190 /
    // 210 and the lightness 210 / 510, which gives 237, 90% and 41%. Greys print 0 for both hue
    // and saturation.
    const Row table[] = {
        {{51, 102, 204}, "#3366CC", "rgb(51, 102, 204)", "hsl(220, 60%, 50%)"},
        {{255, 0, 0}, "#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)"},
        {{255, 0, 1}, "#FF0001", "rgb(255, 0, 1)", "hsl(360, 100%, 50%)"},
        {{128, 128, 128}, "#808080", "rgb(128, 128, 128)", "hsl(0, 0%, 50%)"},
        {{0, 0, 0}, "#000000", "rgb(0, 0, 0)", "hsl(0, 0%, 0%)"},
        {{255, 255, 255}, "#FFFFFF", "rgb(255, 255, 255)", "hsl(0, 0%, 100%)"},
        {{0, 255, 0}, "#00FF00", "rgb(0, 255, 0)", "hsl(120, 100%, 50%)"},
        {{10, 20, 200}, "#0A14C8", "rgb(10, 20, 200)", "hsl(237, 90%, 41%)"},
    };
    for (const Row &row : table) {
        EXPECT_EQ(QuickActionAnalyzer::hexString(row.color), QLatin1String(row.hex));
        EXPECT_EQ(QuickActionAnalyzer::rgbString(row.color), QLatin1String(row.rgb));
        EXPECT_EQ(QuickActionAnalyzer::hslString(row.color), QLatin1String(row.hsl));
    }
    // 30 % lightness is 76.5 × … which rounds up to 77.
    EXPECT_EQ(QuickActionAnalyzer::hslToRGB(0, 0, 0.3), (ColorChannels{77, 77, 77}));
    // Hue is in degrees, saturation and lightness are fractions from 0 to 1. Hue 360 gives the
    // same red as 0 would.
    EXPECT_EQ(QuickActionAnalyzer::hslToRGB(360, 1, 0.5), (ColorChannels{255, 0, 0}));
    EXPECT_EQ(QuickActionAnalyzer::hslToRGB(300, 1, 0.5), (ColorChannels{255, 0, 255}));
    // The channels lie 0.125 below and above the lightness: red is 0.125 * 255 = 31.875, green and
    // blue are 0.375 * 255 = 95.625, rounded to 32 and 96.
    EXPECT_EQ(QuickActionAnalyzer::hslToRGB(180, 0.5, 0.25), (ColorChannels{32, 96, 96}));
}

TEST_F(QuickActionAnalyzerTest, RemovingCommonIndentation)
{
    // The smallest indentation among the lines that aren't blank is taken off each line, with a
    // tab counting as one character. Blank lines don't lower it: under an indentation of 4, the
    // line of two spaces stays as it is and the one of nine keeps five. An accent joined to the
    // second space takes that space out of the count, so only one is removed. An ideographic space
    // is no indentation. CRLF and a lone CR come out as a line feed.
    const std::pair<const char16_t *, const char16_t *> table[] = {
        {u"    a\n      b\n    c", u"a\n  b\nc"},
        {u"\tif (x)\n\t\ty();", u"if (x)\n\ty();"},
        {u"  a\r\n    b\r\n  c", u"a\n  b\nc"},
        {u"    a\n\n  \n      b", u"a\n\n  \n  b"},
        {u"  \u0301a\n  b", u" \u0301a\n b"},
        {u"    a\n         \n    b", u"a\n     \nb"},
        {u"a\n    b", u"a\n    b"},
        {u"  a\r  b", u"a\nb"},
        {u"\u3000  a\n  b", u"\u3000  a\n  b"},
        {u"   ", u"   "},
        {u"", u""},
    };
    for (const auto &[in, out] : table)
        EXPECT_EQ(QuickActionAnalyzer::removeCommonIndentation(QString::fromUtf16(in)),
                  QString::fromUtf16(out))
            << QString::fromUtf16(in).toStdString();
}

TEST_F(QuickActionAnalyzerTest, BlankEdgeLinesGoIndentationStays)
{
    // The first line kept holds on to its indentation and the last to its trailing spaces. A plain
    // trim would take both, and the common indentation could no longer be measured.
    EXPECT_EQ(
        QuickActionAnalyzer::withoutBlankEdgeLines(QStringLiteral("\n  \n    a\n  b  \n\t\n")),
        QStringLiteral("    a\n  b  "));
    EXPECT_EQ(QuickActionAnalyzer::withoutBlankEdgeLines(QStringLiteral("\r\n  x\r\n")),
              QStringLiteral("  x"));
    EXPECT_EQ(QuickActionAnalyzer::withoutBlankEdgeLines(QStringLiteral(" \n ")), QString());
}

TEST_F(QuickActionAnalyzerTest, StringLiteralEscapesOnlyFiveCharacters)
{
    // Quote, backslash, newline, carriage return and tab are escaped; the slash and the accented
    // letter stay. The two backslashes between x and y become four, while those added in front of
    // quotes aren't escaped again.
    EXPECT_EQ(
        QuickActionAnalyzer::escapeForStringLiteral(
            QStringLiteral("{\"a\": \"x\\\\y\",\n\t\"b\": \"/\u00E9\"}\r")),
        QStringLiteral("{\\\"a\\\": \\\"x\\\\\\\\y\\\",\\n\\t\\\"b\\\": \\\"/\u00E9\\\"}\\r"));
    // Incomplete JSON gives no value at all, which a caller can tell apart from an empty text.
    EXPECT_FALSE(QuickActionAnalyzer::escapeForStringLiteral(QStringLiteral("{\"a\":")));
}

TEST_F(QuickActionAnalyzerTest, PathPartsFollowPathTextRules)
{
    // A closing slash is ignored and a doubled one counts as one. The root is its own last
    // component and its own parent, and a bare name has an empty parent.
    const std::tuple<const char *, const char *, const char *> table[] = {
        {"/Users/me/report.pdf", "report.pdf", "/Users/me"},
        {"/Applications", "Applications", "/"},
        {"/Applications/", "Applications", "/"},
        {"/a//b", "b", "/a"},
        {"/", "/", "/"},
        {"name", "name", ""},
    };
    for (const auto &[path, last, parent] : table) {
        EXPECT_EQ(QuickActionAnalyzer::lastPathComponent(QLatin1String(path)), QLatin1String(last));
        EXPECT_EQ(QuickActionAnalyzer::deletingLastPathComponent(QLatin1String(path)),
                  QLatin1String(parent))
            << path;
    }
}

TEST_F(QuickActionAnalyzerTest, TildeExpandsToHomeOrAKnownUsersHome)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(QuickActionAnalyzer::expandTilde(QStringLiteral("~")), home);
    EXPECT_EQ(QuickActionAnalyzer::expandTilde(QStringLiteral("~/a/b")),
              home + QStringLiteral("/a/b"));
    // The expected text is written out, so this holds where root's home is /root.
    EXPECT_EQ(QuickActionAnalyzer::expandTilde(QStringLiteral("~root/x")),
              QStringLiteral("/root/x"));
    // An unknown user name leaves the path as it was, tilde included.
    EXPECT_EQ(QuickActionAnalyzer::expandTilde(QStringLiteral("~no-such-user-here/x")),
              QStringLiteral("~no-such-user-here/x"));
    EXPECT_EQ(QuickActionAnalyzer::expandTilde(QStringLiteral("/a/~")), QStringLiteral("/a/~"));
}

} // namespace
} // namespace sw
