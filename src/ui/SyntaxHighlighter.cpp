#include "ui/SyntaxHighlighter.h"

#include "platform/BoundedCache.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sw {
namespace {

using Token = HighlightedCode::Token;

constexpr qsizetype resultCacheEntries = 40;
constexpr qsizetype declinedCacheEntries = 400;

// Compared case-sensitively, as whole words.
const char *const keywords[] = {
    "func",   "var",      "let",       "class",      "struct",   "enum",    "protocol", "extension",
    "import", "return",   "if",        "else",       "guard",    "switch",  "case",     "default",
    "for",    "while",    "repeat",    "break",      "continue", "in",      "do",       "try",
    "catch",  "throw",    "throws",    "async",      "await",    "public",  "private",  "internal",
    "open",   "static",   "override",  "init",       "deinit",   "self",    "super",    "nil",
    "true",   "false",    "typealias", "where",      "is",       "as",      "function", "const",
    "new",    "this",     "typeof",    "instanceof", "void",     "export",  "from",     "of",
    "delete", "yield",    "interface", "type",       "def",      "lambda",  "with",     "finally",
    "raise",  "pass",     "assert",    "and",        "or",       "not",     "None",     "True",
    "False",  "nonlocal", "global",    "elif",       "except",   "fn",      "mut",      "pub",
    "impl",   "trait",    "use",       "mod",        "crate",    "int",     "float",    "double",
    "char",   "bool",     "string",    "package",    "fmt",      "println", "printf",
};

// Looked for in the lower-cased text, as plain substrings: "elif " holds "if ".
const char *const codeMarkers[] = {
    "func ", "function ",  "def ",    "class ",   "import ", "return ", "const ", "let ",
    "var ",  "if ",        "else ",   "for ",     "while ",  "switch ", "case ",  "struct ",
    "enum ", "interface ", "public ", "private ", "async ",  "await ",  "try ",   "catch ",
};

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The expression engine refuses a text with a lone surrogate. U+FFFD stands in for each one
// unit for unit, so positions hold, and like the surrogate it is no word character, digit or
// space.
QString withoutLoneSurrogates(const QString &text)
{
    QString clean;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (clean.isNull())
            clean = text;
        clean[i] = QChar::ReplacementCharacter;
    }
    return clean.isNull() ? text : clean;
}

BoundedCache<QString, std::shared_ptr<const HighlightedCode>> &resultCache()
{
    static BoundedCache<QString, std::shared_ptr<const HighlightedCode>> cache(resultCacheEntries,
                                                                               0);
    return cache;
}

// Only presence counts: the text was refused.
BoundedCache<QString, bool> &declinedCache()
{
    static BoundedCache<QString, bool> cache(declinedCacheEntries, 0);
    return cache;
}

QRegularExpression compile(const QString &pattern)
{
    // Unicode properties make \b \d \s Unicode-aware; isValid() compiles now, under the static's
    // once-only guard, so that matches from any thread only read the compiled pattern.
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    (void)re.isValid();
    return re;
}

// One alternation instead of a pattern per keyword: every keyword is a whole word of word
// characters, so both find exactly the words that equal a keyword, and all share one colour.
const QRegularExpression &keywordPattern()
{
    static const QRegularExpression re = [] {
        QStringList words;
        for (const char *word : keywords)
            words.append(QRegularExpression::escape(QLatin1StringView(word)));
        return compile(QStringLiteral("\\b(?:") + words.join(u'|') + QStringLiteral(")\\b"));
    }();
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re = compile(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    return re;
}

const QRegularExpression &lineCommentPattern()
{
    static const QRegularExpression re = compile(QStringLiteral("//[^\n]*"));
    return re;
}

const QRegularExpression &hashCommentPattern()
{
    static const QRegularExpression re = compile(QStringLiteral("(?m)(?:^|(?<=\\s))#[ !][^\n]*"));
    return re;
}

class TokenMap
{
public:
    explicit TokenMap(qsizetype size)
        : m_tokens(size, char(Token::Plain))
    {
    }

    void paint(qsizetype start, qsizetype length, Token token)
    {
        std::memset(m_tokens.data() + start, int(token), size_t(length));
    }

    void paintMatches(const QRegularExpression &re, const QString &text, Token token)
    {
        if (!re.isValid())
            return;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            paint(match.capturedStart(), match.capturedLength(), token);
        }
    }

    // Literals matching `q(?:[^q\\]|\\.)*q`, where "." is any character but a line break of any
    // kind. A literal may span lines; a backslash before a line break ends the attempt. Scanned
    // by hand because the expression engine runs out of stack on literals of tens of thousands of
    // units and then leaves them plain. closing[i] is where a literal whose scan has reached i
    // ends (-1: never); one backward pass keeps the scan linear however many quotes never close.
    void paintQuoted(const QString &text, char16_t quote)
    {
        const qsizetype n = text.size();
        if (!text.contains(QChar(quote)))
            return;
        std::vector<qsizetype> closing(size_t(n) + 2, -1);
        for (qsizetype i = n - 1; i >= 0; --i) {
            const char16_t c = text[i].unicode();
            if (c == quote)
                closing[i] = i;
            else if (c == u'\\')
                closing[i] = i + 1 < n && !isLineBreak(text[i + 1].unicode()) ? closing[i + 2] : -1;
            else
                closing[i] = closing[i + 1];
        }
        for (qsizetype i = 0; i < n;) {
            const qsizetype end = text[i] == quote ? closing[i + 1] : -1;
            if (end < 0) {
                ++i;
                continue;
            }
            paint(i, end + 1 - i, Token::String);
            i = end + 1;
        }
    }

    // Comments matching `/\*[\s\S]*?\*/`. An opening without a later "*/" ends the search: no
    // opening after it can close either.
    void paintBlockComments(const QString &text)
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype open = text.indexOf(u"/*", from);
            if (open < 0)
                return;
            const qsizetype close = text.indexOf(u"*/", open + 2);
            if (close < 0)
                return;
            paint(open, close + 2 - open, Token::Comment);
            from = close + 2;
        }
    }

    QList<HighlightedCode::Run> runs() const
    {
        QList<HighlightedCode::Run> runs;
        const qsizetype n = m_tokens.size();
        for (qsizetype i = 0; i < n;) {
            const char token = m_tokens[i];
            qsizetype end = i + 1;
            while (end < n && m_tokens[end] == token)
                ++end;
            if (token != char(Token::Plain))
                runs.append({i, end - i, Token(token)});
            i = end;
        }
        return runs;
    }

private:
    QByteArray m_tokens;
};

} // namespace

std::shared_ptr<const HighlightedCode> SyntaxHighlighter::highlight(const QString &text)
{
    if (auto cached = resultCache().object(text))
        return *cached;
    if (declinedCache().object(text))
        return nullptr;
    if (text.size() <= maximumLength && looksLikeCode(text)) {
        auto result = std::make_shared<const HighlightedCode>(colorize(text));
        resultCache().insert(text, result);
        return result;
    }
    declinedCache().insert(text, true);
    return nullptr;
}

bool SyntaxHighlighter::looksLikeCode(QStringView text)
{
    // Every line-break character ends a line, so CR LF leaves an empty line between them.
    qsizetype lines = 1;
    qsizetype indentedLines = 0;
    bool atLineStart = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (atLineStart && (c == u'\t' || (c == u' ' && i + 1 < n && text[i + 1] == u' ')))
            ++indentedLines;
        atLineStart = isLineBreak(c);
        if (atLineStart)
            ++lines;
    }
    if (lines < 2)
        return false;

    int score = 0;
    if (text.contains(u'{') && text.contains(u'}'))
        score += 2;
    if (text.contains(u'(') && text.contains(u')'))
        score += 1;
    if (text.contains(u';'))
        score += 2;
    if (text.contains(u"->") || text.contains(u"=>"))
        score += 2;
    if (text.contains(u"//") || text.contains(u"/*") || text.contains(u'#'))
        score += 1;
    if (indentedLines > lines / 3)
        score += 2;
    if (score >= 4)
        return true;

    // Marker words add 2 each, at most 6; stop as soon as the total is reached.
    const QString lower = text.toString().toLower();
    for (const char *marker : codeMarkers) {
        if (lower.contains(QLatin1StringView(marker)) && (score += 2) >= 4)
            return true;
    }
    return false;
}

HighlightedCode SyntaxHighlighter::colorize(const QString &text)
{
    // Later steps overwrite earlier ones: a "//" inside a string turns the rest of the line into
    // a comment.
    const QString subject = withoutLoneSurrogates(text);
    TokenMap map(subject.size());
    map.paintMatches(keywordPattern(), subject, Token::Keyword);
    map.paintMatches(numberPattern(), subject, Token::Number);
    map.paintQuoted(subject, u'"');
    map.paintQuoted(subject, u'\'');
    map.paintMatches(lineCommentPattern(), subject, Token::Comment);
    map.paintMatches(hashCommentPattern(), subject, Token::Comment);
    map.paintBlockComments(subject);
    return HighlightedCode(text, map.runs());
}

QColor SyntaxHighlighter::color(HighlightedCode::Token token, ColorAppearance appearance)
{
    const bool dark = appearance == ColorAppearance::Dark;
    switch (token) {
    case Token::Keyword:
        return dark ? QColor(217, 160, 245) : QColor(142, 36, 170);
    case Token::String:
        return dark ? QColor(255, 138, 128) : QColor(196, 26, 22);
    case Token::Number:
        return dark ? QColor(255, 180, 94) : QColor(168, 74, 0);
    case Token::Comment:
        return dark ? QColor(134, 201, 143) : QColor(46, 125, 50);
    case Token::Plain:
        break;
    }
    return {};
}

QFont SyntaxHighlighter::font()
{
    // Points are device-independent pixels, as everywhere in our views.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

qsizetype SyntaxHighlighter::cachedResultCount()
{
    return resultCache().count();
}

qsizetype SyntaxHighlighter::declinedCount()
{
    return declinedCache().count();
}

} // namespace sw
