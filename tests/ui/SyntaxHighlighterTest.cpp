#include "ui/SyntaxHighlighter.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentMap>
#include <gtest/gtest.h>

#include <memory>
#include <random>

using sw::ColorAppearance;
using sw::HighlightedCode;
using sw::SyntaxHighlighter;
using Token = HighlightedCode::Token;

namespace {

const char *tokenName(Token token)
{
    switch (token) {
    case Token::Plain:
        return "plain";
    case Token::Keyword:
        return "keyword";
    case Token::Number:
        return "number";
    case Token::String:
        return "string";
    case Token::Comment:
        return "comment";
    }
    return "?";
}

struct CodeTestCase
{
    const char *name;
    QString text;
    bool code;
};

TEST(SyntaxHighlighterTest, CodeTestScoresSignsLinesAndMarkers)
{
    const CodeTestCase cases[] = {
        {"one line is never code", u"int main() { return 0; } // let const"_qs, false},
        {"empty", QString(), false},
        {"semicolons and one marker", u"let a = 1;\nlet b = 2;"_qs, true},
        {"one marker without semicolons", u"let a = 1\nlet b = 2"_qs, false},
        {"a repeated marker counts once", u"if a if b if c\nif d"_qs, false},
        {"two different markers", u"if a\nfor b"_qs, true},
        {"markers are found in lower case", u"LET a = 1;\nLET b = 2;"_qs, true},
        {"elif holds the marker if", u"elif a\nb;"_qs, true},
        {"without a marker", u"elix a\nb;"_qs, false},
        {"a word ending in class", u"MyClass x\ny;"_qs, true},
        {"arrow", u"a -> b\nc;"_qs, true},
        {"fat arrow", u"a => b\nc;"_qs, true},
        {"comment sign and brackets add one each", u"# if (x)\ny"_qs, true},
        {"brackets alone add one", u"if (x)\ny"_qs, false},
        {"indented lines", u"x {\n  a }"_qs, true},
        {"CR LF adds an empty line", u"x {\r\n  a }"_qs, false},
        {"tab indents", u"x\n\ty\n\tz;"_qs, true},
        {"one space does not indent", u"x\n y\n z;"_qs, false},
        {"CR alone ends a line", u"let a;\rlet b;"_qs, true},
        {"line separator ends a line", u"let a;\u2028let b;"_qs, true},
        {"prose with two markers passes by design", u"for the record, if you want\nwe talk"_qs,
         true},
    };
    for (const CodeTestCase &c : cases)
        EXPECT_EQ(SyntaxHighlighter::looksLikeCode(c.text), c.code) << c.name;
}

struct ColorCase
{
    const char *sample;
    QString fragment;
    int occurrence;
    Token token;
};

const QString swiftSample = uR"x(func greet(name: String) -> String {
    let count = 42
    return "Hello, \(name)" // greet
})x"_qs;
const QString scriptSample = uR"x(const pi = 3.14;
function area(r) { return typeof r === 'number' ? pi * r * r : null; }
/* multi
   line */ let done = true;)x"_qs;
const QString pythonSample = uR"x(#!/usr/bin/env python3
def f(a):
    return None  # done
#include <x>
x = a#b)x"_qs;
const QString rustSample = uR"x(fn main() {
    let mut v = 0x1F;
    println!("{}", v);
})x"_qs;
const QString cSample = u"package main\nint n = 10; Int m; NONE none; string s; String t;"_qs;
const QString edgeSample = uR"x(u = "http://x.org" + y;
it's here
that's all
/*/ closed */ 1.5.2 v2 = 7 format self_x äif ä if ٣٤
"a\"b" "c\
d" /* unclosed
int)x"_qs;

const std::map<QString, const QString *> samples = {
    {"swift", &swiftSample}, {"script", &scriptSample}, {"python", &pythonSample},
    {"rust", &rustSample},   {"c", &cSample},           {"edge", &edgeSample},
};

TEST(SyntaxHighlighterTest, ColoursTokensOfEachLanguageFamily)
{
    const ColorCase cases[] = {
        {"swift", u"func"_qs, 0, Token::Keyword},
        {"swift", u"greet"_qs, 0, Token::Plain},
        {"swift", u"String"_qs, 0, Token::Plain},
        {"swift", u"let"_qs, 0, Token::Keyword},
        {"swift", u"42"_qs, 0, Token::Number},
        {"swift", uR"x("Hello, \(name)")x"_qs, 0, Token::String},
        {"swift", u"// greet"_qs, 0, Token::Comment},
        {"script", u"3.14"_qs, 0, Token::Number},
        {"script", u"typeof"_qs, 0, Token::Keyword},
        {"script", u"'number'"_qs, 0, Token::String},
        {"script", u"null"_qs, 0, Token::Plain},
        {"script", u"/* multi\n   line */"_qs, 0, Token::Comment},
        {"script", u"let"_qs, 0, Token::Keyword},
        {"script", u"true"_qs, 0, Token::Keyword},
        {"python", u"#!/usr/bin/env python3"_qs, 0, Token::Comment},
        {"python", u"def"_qs, 0, Token::Keyword},
        {"python", u"None"_qs, 0, Token::Keyword},
        {"python", u"# done"_qs, 0, Token::Comment},
        {"python", u"#include <x>"_qs, 0, Token::Plain},
        {"python", u"#b"_qs, 0, Token::Plain},
        {"rust", u"fn"_qs, 0, Token::Keyword},
        {"rust", u"mut"_qs, 0, Token::Keyword},
        {"rust", u"println"_qs, 0, Token::Keyword},
        {"rust", u"0x1F"_qs, 0, Token::Plain},
        {"rust", u"\"{}\""_qs, 0, Token::String},
        {"c", u"package"_qs, 0, Token::Keyword},
        {"c", u"int"_qs, 0, Token::Keyword},
        {"c", u"Int"_qs, 0, Token::Plain},
        {"c", u"NONE"_qs, 0, Token::Plain},
        {"c", u"none"_qs, 0, Token::Plain},
        {"c", u"string"_qs, 0, Token::Keyword},
        {"c", u"String"_qs, 0, Token::Plain},
        {"c", u"10"_qs, 0, Token::Number},
        // A comment sign inside a string wins over the string.
        {"edge", u"\"http:"_qs, 0, Token::String},
        {"edge", u"//x.org\" + y;"_qs, 0, Token::Comment},
        // Apostrophes in prose make one string across the line end.
        {"edge", u"'s here\nthat'"_qs, 0, Token::String},
        {"edge", u"s all"_qs, 0, Token::Plain},
        {"edge", u"/*/ closed */"_qs, 0, Token::Comment},
        {"edge", u"1.5"_qs, 0, Token::Number},
        {"edge", u"2 "_qs, 1, Token::Plain}, // in "v2"
        {"edge", u"7"_qs, 0, Token::Number},
        {"edge", u"format self_x äif"_qs, 0, Token::Plain},
        {"edge", u"if"_qs, 1, Token::Keyword}, // after "ä "
        {"edge", u"٣٤"_qs, 0, Token::Number},
        {"edge", uR"x("a\"b")x"_qs, 0, Token::String},
        // A backslash before a line break ends the literal.
        {"edge", u"\"c\\\nd\""_qs, 0, Token::Plain},
        // An unclosed block comment colours nothing.
        {"edge", u"/* unclosed\n"_qs, 0, Token::Plain},
        {"edge", u"int"_qs, 0, Token::Keyword},
    };
    std::map<QString, HighlightedCode> coloured;
    for (const auto &[name, text] : samples)
        coloured[name] = SyntaxHighlighter::colorize(*text);

    for (const ColorCase &c : cases) {
        const HighlightedCode &code = coloured.at(QString::fromLatin1(c.sample));
        qsizetype at = -1;
        for (int i = 0; i <= c.occurrence; ++i)
            at = code.text().indexOf(c.fragment, at + 1);
        ASSERT_GE(at, 0) << c.sample << ": " << c.fragment.toStdString();
        for (qsizetype i = at; i < at + c.fragment.size(); ++i) {
            EXPECT_STREQ(tokenName(code.tokenAt(i)), tokenName(c.token))
                << c.sample << ": \"" << c.fragment.toStdString() << "\" at unit " << i - at;
        }
    }
}

// The same colouring by the literal per-step expressions, with "." limited as in the
// expressions the rules were written for (no line terminator of any kind).
class ReferenceColouring
{
public:
    explicit ReferenceColouring(const QStringList &keywords)
    {
        for (const QString &word : keywords)
            add(u"\\b"_qs + QRegularExpression::escape(word) + u"\\b"_qs, Token::Keyword);
        add(uR"x(\b\d+(\.\d+)?\b)x"_qs, Token::Number);
        const QString dot = uR"x([^\n\x{0B}\f\r\x{85}\x{2028}\x{2029}])x"_qs;
        add(uR"x("(?:[^"\\]|\\)x"_qs + dot + u")*\""_qs, Token::String);
        add(uR"x('(?:[^'\\]|\\)x"_qs + dot + u")*'"_qs, Token::String);
        add(u"//[^\n]*"_qs, Token::Comment);
        add(u"(?m)(?:^|(?<=\\s))#[ !][^\n]*"_qs, Token::Comment);
        add(uR"x(/\*[\s\S]*?\*/)x"_qs, Token::Comment);
    }

    QList<HighlightedCode::Run> runs(const QString &text) const
    {
        QByteArray tokens(text.size(), char(Token::Plain));
        for (const auto &[re, token] : m_steps) {
            auto it = re.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i)
                    tokens[i] = char(token);
            }
        }
        QList<HighlightedCode::Run> runs;
        for (qsizetype i = 0; i < tokens.size();) {
            qsizetype end = i + 1;
            while (end < tokens.size() && tokens[end] == tokens[i])
                ++end;
            if (tokens[i] != char(Token::Plain))
                runs.append({i, end - i, Token(tokens[i])});
            i = end;
        }
        return runs;
    }

private:
    void add(const QString &pattern, Token token)
    {
        m_steps.emplace_back(
            QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption), token);
    }

    std::vector<std::pair<QRegularExpression, Token>> m_steps;
};

TEST(SyntaxHighlighterTest, ColouringMatchesTheStepByStepExpressions)
{
    const QStringList keywordList = {u"if"_qs,   u"in"_qs,     u"int"_qs, u"None"_qs, u"elif"_qs,
                                     u"self"_qs, u"return"_qs, u"fmt"_qs, u"is"_qs};
    const QStringList pieces = {
        u"\""_qs, u"'"_qs,  u"\\"_qs, u"\n"_qs,   u"\r\n"_qs, u"\u2028"_qs, u" "_qs,
        u"  "_qs, u"\t"_qs, u"#"_qs,  u"# "_qs,   u"#!"_qs,   u"//"_qs,     u"/*"_qs,
        u"*/"_qs, u"*"_qs,  u"/"_qs,  u"12"_qs,   u"3.5"_qs,  u"."_qs,      u"x"_qs,
        u"ä"_qs,  u"_"_qs,  u"٣"_qs,  u"0x1F"_qs, u"a1"_qs,   u"("_qs,      u";"_qs,
    };
    const QStringList words = keywordList + QStringList{u"If"_qs, u"inner"_qs, u"self_x"_qs};
    const ReferenceColouring reference(keywordList);
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i) {
            if (random() % 4 == 0)
                text += words[random() % words.size()];
            else
                text += pieces[random() % pieces.size()];
        }
        // Only the listed keywords appear, so the reference needs no others.
        const QList<HighlightedCode::Run> expected = reference.runs(text);
        ASSERT_EQ(SyntaxHighlighter::colorize(text).runs(), expected)
            << "text: " << text.toStdString();
    }
}

TEST(SyntaxHighlighterTest, ColoursFollowTheAppearance)
{
    const QString text = u"let x = 1 // c\n\"s\""_qs;
    const HighlightedCode code = SyntaxHighlighter::colorize(text);
    struct Expected
    {
        Token token;
        QColor light;
        QColor dark;
    };
    const Expected table[] = {
        {Token::Keyword, QColor(142, 36, 170), QColor(217, 160, 245)},
        {Token::Number, QColor(168, 74, 0), QColor(255, 180, 94)},
        {Token::Comment, QColor(46, 125, 50), QColor(134, 201, 143)},
        {Token::String, QColor(196, 26, 22), QColor(255, 138, 128)},
    };
    for (ColorAppearance appearance : {ColorAppearance::Light, ColorAppearance::Dark}) {
        const auto formats = code.formats(appearance);
        ASSERT_EQ(formats.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QColor want =
                appearance == ColorAppearance::Dark ? table[i].dark : table[i].light;
            EXPECT_EQ(code.tokenAt(formats[i].start), table[i].token);
            EXPECT_EQ(formats[i].format.foreground().color(), want) << tokenName(table[i].token);
        }
    }
}

// Colours stay on their characters although the document folds CR LF into one break.
TEST(SyntaxHighlighterTest, DocumentKeepsColoursOnTheirText)
{
    const HighlightedCode code = SyntaxHighlighter::colorize(u"\"a\"\r\nint x\r\n42"_qs);
    std::unique_ptr<QTextDocument> document(code.toDocument(ColorAppearance::Light));
    QMap<QString, QColor> colours;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            colours[it.fragment().text()] = it.fragment().charFormat().foreground().color();
    }
    EXPECT_EQ(colours.value(u"int"_qs),
              SyntaxHighlighter::color(Token::Keyword, ColorAppearance::Light));
    EXPECT_EQ(colours.value(u"42"_qs),
              SyntaxHighlighter::color(Token::Number, ColorAppearance::Light));
    EXPECT_EQ(colours.value(u"\"a\""_qs),
              SyntaxHighlighter::color(Token::String, ColorAppearance::Light));
    EXPECT_EQ(document->defaultFont().pixelSize(), 11);
}

// A backtracking matcher runs out of stack on literals this long and would leave them plain.
TEST(SyntaxHighlighterTest, LongLiteralsAreColouredWhole)
{
    const QString text =
        u"let s = \""_qs + QString(49000, u'a') + u"\";\n/*"_qs + QString(500, u'b') + u"*/"_qs;
    const HighlightedCode code = SyntaxHighlighter::colorize(text);
    ASSERT_EQ(code.runs().size(), 3);
    EXPECT_EQ(code.runs()[1], (HighlightedCode::Run{8, 49002, Token::String}));
    EXPECT_EQ(code.runs()[2].token, Token::Comment);
    EXPECT_EQ(code.runs()[2].length, 504);
}

TEST(SyntaxHighlighterTest, BrokenSurrogatesStillColour)
{
    const QString text = u"int a"_qs + QChar(0xD800) + u" return 5;\n\"x\""_qs;
    const HighlightedCode code = SyntaxHighlighter::colorize(text);
    EXPECT_EQ(code.tokenAt(0), Token::Keyword);
    EXPECT_EQ(code.tokenAt(text.indexOf(u"return")), Token::Keyword);
    EXPECT_EQ(code.tokenAt(text.indexOf(u'5')), Token::Number);
}

TEST(SyntaxHighlighterTest, ColouredTextIsRememberedAsOneObject)
{
    const QString text = u"let remembered = 1;\nlet other = 2;"_qs;
    const auto first = SyntaxHighlighter::highlight(text);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), text);
    EXPECT_EQ(first->tokenAt(0), Token::Keyword);
    EXPECT_EQ(SyntaxHighlighter::highlight(QString(text)), first);
}

TEST(SyntaxHighlighterTest, RefusedTextIsRemembered)
{
    const QString prose = u"Dear Anna,\nthe slides are ready."_qs;
    const qsizetype before = SyntaxHighlighter::declinedCount();
    EXPECT_EQ(SyntaxHighlighter::highlight(prose), nullptr);
    EXPECT_EQ(SyntaxHighlighter::declinedCount(), before + 1);
    EXPECT_EQ(SyntaxHighlighter::highlight(prose), nullptr);
    EXPECT_EQ(SyntaxHighlighter::declinedCount(), before + 1);
    EXPECT_EQ(SyntaxHighlighter::highlight(u"let a = 1; let b = 2;"_qs), nullptr);
}

TEST(SyntaxHighlighterTest, LengthLimitIsFiftyThousandUnits)
{
    const QString code = u"let limit = 1;\n"_qs.repeated(3400);
    const QString longest = code.left(SyntaxHighlighter::maximumLength);
    EXPECT_NE(SyntaxHighlighter::highlight(longest), nullptr);

    const QString tooLong = code.left(SyntaxHighlighter::maximumLength + 1);
    ASSERT_TRUE(SyntaxHighlighter::looksLikeCode(tooLong));
    const qsizetype before = SyntaxHighlighter::declinedCount();
    EXPECT_EQ(SyntaxHighlighter::highlight(tooLong), nullptr);
    EXPECT_EQ(SyntaxHighlighter::declinedCount(), std::min<qsizetype>(before + 1, 400));
}

TEST(SyntaxHighlighterTest, CachesAreBounded)
{
    std::vector<std::shared_ptr<const HighlightedCode>> results;
    for (int i = 0; i <= 40; ++i)
        results.push_back(
            SyntaxHighlighter::highlight(u"let bounded%1 = 1;\nlet b = 2;"_qs.arg(i)));
    EXPECT_EQ(SyntaxHighlighter::cachedResultCount(), 40);
    EXPECT_EQ(SyntaxHighlighter::highlight(u"let bounded40 = 1;\nlet b = 2;"_qs), results[40]);
    const auto again = SyntaxHighlighter::highlight(u"let bounded0 = 1;\nlet b = 2;"_qs);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, results[0]);

    for (int i = 0; i < 450; ++i)
        SyntaxHighlighter::highlight(u"refused %1"_qs.arg(i));
    EXPECT_EQ(SyntaxHighlighter::declinedCount(), 400);
}

TEST(SyntaxHighlighterTest, HighlightsFromManyThreads)
{
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        texts.append(i % 2 ? u"let threads%1 = %1;\nlet b = 2;"_qs.arg(i % 60)
                           : u"plain words %1\nmore words"_qs.arg(i % 60));
    }
    const QList<bool> coloured = QtConcurrent::blockingMapped<QList<bool>>(
        texts, [](const QString &text) { return SyntaxHighlighter::highlight(text) != nullptr; });
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(coloured[i], i % 2 == 1) << texts[i].toStdString();
}

} // namespace
