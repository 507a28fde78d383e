#include "core/ContentDetector.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace sw {
namespace {

constexpr qsizetype sampleCharacters = 20000;
constexpr qsizetype longestColorText = 48;
constexpr int colorCacheEntries = 500;

QRegularExpression compile(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    // Unicode properties make \d \w \s \b Unicode-aware, as the patterns were written for.
    QRegularExpression re(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    // isValid() compiles now, under the static's once-only guard, so that later matches from any
    // thread only read the compiled pattern.
    const bool valid = re.isValid();
    Q_ASSERT(valid);
    Q_UNUSED(valid);
    return re;
}

// For patterns anchored with ^...$: "$" also matches before one final line terminator of any
// kind (CR, LF, CR LF, VT, FF, NEL, LS, PS), not only LF.
QRegularExpression compileWhole(const QString &pattern,
                                QRegularExpression::PatternOptions options = {})
{
    return compile(QStringLiteral("(*ANY)") + pattern, options);
}

const QRegularExpression &hexColorRegex()
{
    static const QRegularExpression re =
        compile(QStringLiteral(R"((?<![\w&])#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})\b)"));
    return re;
}

const QRegularExpression &rgbColorRegex()
{
    static const QRegularExpression re =
        compile(QStringLiteral(R"(rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3})"));
    return re;
}

const QRegularExpression &hslColorRegex()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(hsla?\(\s*\d{1,3})"));
    return re;
}

const QRegularExpression &hexValueRegex()
{
    static const QRegularExpression re =
        compileWhole(QStringLiteral(R"(^#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$)"));
    return re;
}

const QRegularExpression &rgbValueRegex()
{
    static const QRegularExpression re = compileWhole(
        QStringLiteral(
            R"(^rgba?\(\s*(\d{1,3})\s*[,\s]\s*(\d{1,3})\s*[,\s]\s*(\d{1,3})\s*(?:[,/]\s*[\d.]+%?\s*)?\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &hslValueRegex()
{
    static const QRegularExpression re = compileWhole(
        QStringLiteral(
            R"(^hsla?\(\s*(\d{1,3})(?:deg)?\s*[,\s]\s*(\d{1,3})%?\s*[,\s]\s*(\d{1,3})%?\s*(?:[,/]\s*[\d.]+%?\s*)?\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &emailRegex()
{
    static const QRegularExpression re = compile(QStringLiteral(
        R"((?<![A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]{1,64}@[A-Za-z0-9.\-]{1,253}\.[A-Za-z]{2,})"));
    return re;
}

const QRegularExpression &phoneRegex()
{
    static const QRegularExpression re =
        compile(QStringLiteral(R"([\+]?[(]?[0-9]{1,4}[)]?[-\s\./0-9]{7,15})"));
    return re;
}

const QRegularExpression &urlRegex()
{
    static const QRegularExpression re = compile(QStringLiteral(R"(https?://\S+)"));
    return re;
}

const QRegularExpression &dateRegex()
{
    static const QRegularExpression re = compileWhole(
        QStringLiteral(R"(^(?:\d{4}[-/.]\d{1,2}[-/.]\d{1,2}|\d{1,2}[-/.]\d{1,2}[-/.]\d{2,4})$)"));
    return re;
}

const QRegularExpression &ipAddressRegex()
{
    static const QRegularExpression re =
        compileWhole(QStringLiteral(R"(^\d{1,3}(?:\.\d{1,3}){3}$)"));
    return re;
}

const QRegularExpression &decimalRegex()
{
    static const QRegularExpression re = compileWhole(QStringLiteral(R"(^\d+\.\d+$)"));
    return re;
}

const QRegularExpression &addressRegex()
{
    static const QRegularExpression re = compile(QStringLiteral(
        R"((?<![\w])\d{1,5}[ \t]+(?:[A-Z0-9][\w.'\-]{0,30}[ \t]+){1,5}(?:Street|St|Avenue|Ave|Boulevard|Blvd|Drive|Dr|Road|Rd|Lane|Ln|Court|Ct|Way|Place|Pl|Highway|Hwy|Circle|Cir)\b)"));
    return re;
}

// A parse result as the colour cache holds it; an absent value is a remembered failure.
struct RGBBox
{
    std::optional<ContentDetector::RGB> value;
};

struct ColorCache
{
    QMutex mutex;
    QCache<QString, RGBBox> entries{colorCacheEntries};
};

ColorCache &colorCache()
{
    static ColorCache cache;
    return cache;
}

// "Numeric" is the Unicode number categories (Nd, Nl, No): decimal digits of every script,
// Roman numerals, superscripts, fractions. Han numerals, which only carry a numeric value in
// Unihan, count as letters.
bool isNumeric(char32_t c)
{
    return QChar::isNumber(c);
}

// Code points that join the character before them (combining marks, variation selectors, the
// zero-width joiner, emoji modifiers), so that walks go by user-perceived characters.
bool extendsCharacter(char32_t c)
{
    return QChar::isMark(c) || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
}

char32_t codePointBefore(QStringView text, qsizetype &pos)
{
    const char16_t low = text[--pos].unicode();
    if (QChar::isLowSurrogate(low) && pos > 0 && text[pos - 1].isHighSurrogate()) {
        --pos;
        return QChar::surrogateToUcs4(text[pos].unicode(), low);
    }
    return low;
}

char32_t codePointAt(QStringView text, qsizetype &pos)
{
    const char16_t high = text[pos++].unicode();
    if (QChar::isHighSurrogate(high) && pos < text.size() && text[pos].isLowSurrogate())
        return QChar::surrogateToUcs4(high, text[pos++].unicode());
    return high;
}

enum class Walk { FoundLetter, GoOn, Stop };

// One step of touchesLetter's walk over the character starting with `base` and `units` long.
Walk walkStep(char32_t base, qsizetype units)
{
    if (QChar::isLetter(base))
        return Walk::FoundLetter;
    if (isNumeric(base) || (units == 1 && (base == u'-' || base == u'.')))
        return Walk::GoOn;
    return Walk::Stop;
}

// Units covering the first `sampleCharacters` grapheme clusters, found by QTextBoundaryFinder
// over a growing prefix: a boundary before the prefix's end never depends on what follows it.
qsizetype graphemeSampleLength(QStringView text)
{
    qsizetype window = std::min(text.size(), 2 * sampleCharacters + 64);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
        qsizetype characters = 0;
        qsizetype pos = 0;
        while (characters < sampleCharacters && (pos = finder.toNextBoundary()) != -1)
            ++characters;
        if (window == text.size())
            return characters < sampleCharacters ? text.size() : pos;
        if (characters == sampleCharacters && pos < window)
            return pos;
        window = std::min(text.size(), window * 2);
    }
}

// Units of `text` making up its first 20,000 characters. Below U+0300 every code unit is a
// character of its own (CR LF excepted), so most texts never need the boundary finder.
qsizetype sampleLength(QStringView text)
{
    if (text.size() <= sampleCharacters)
        return text.size();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    for (qsizetype characters = 0; characters < sampleCharacters; ++characters) {
        const char16_t c = text[pos].unicode();
        if (c >= 0x300)
            return graphemeSampleLength(text);
        pos += (c == u'\r' && pos + 1 < n && text[pos + 1] == u'\n') ? 2 : 1;
        if (pos == n)
            return n;
    }
    // The next unit could still extend the last character.
    return text[pos].unicode() >= 0x300 ? graphemeSampleLength(text) : pos;
}

// The matcher refuses ill-formed UTF-16 outright; a lone surrogate becomes U+FFFD, which keeps
// every position.
QString withoutLoneSurrogates(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool hasAtLeastAsciiDigits(QStringView text, int wanted)
{
    int count = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9' && ++count >= wanted)
            return true;
    }
    return false;
}

// The value of one to three ASCII decimal digits; \d also matches other scripts' digits, which
// do not read as a number.
std::optional<int> asciiNumber(QStringView digits)
{
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

bool isLineBreak(char16_t c)
{
    return (c >= u'\n' && c <= u'\r') || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool containsCodeKeyword(QStringView text)
{
    static constexpr std::string_view keywords[] = {
        "func ", "function ",  "def ",    "class ",   "import ", "return ", "const ", "let ",
        "var ",  "if ",        "else ",   "for ",     "while ",  "switch ", "case ",  "struct ",
        "enum ", "interface ", "public ", "private ", "async ",  "await ",  "try ",   "catch "};
    // Only ASCII letters lower-case into the keywords' letters (İ gives "i" plus a combining dot,
    // and the Kelvin sign gives "k", which no keyword has), so an ASCII-lowered copy is enough.
    std::string lowered(size_t(text.size()), '\x01');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            lowered[size_t(i)] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    return std::any_of(std::begin(keywords), std::end(keywords), [&](std::string_view keyword) {
        return std::string_view(lowered).find(keyword) != std::string_view::npos;
    });
}

} // namespace

ContentTags ContentDetector::detect(const QString &text)
{
    QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return {};
    QString repaired;
    if (!trimmed.isValidUtf16()) {
        repaired = withoutLoneSurrogates(trimmed);
        trimmed = repaired;
    }
    const QStringView sample = trimmed.first(sampleLength(trimmed));

    ContentTags tags;
    if (containsColor(sample))
        tags.insert(ContentTag::Color);
    if (sample.contains(u'@') && emailRegex().match(sample).hasMatch())
        tags.insert(ContentTag::Email);
    if (containsPhoneNumber(sample))
        tags.insert(ContentTag::Phone);
    if (isJSON(trimmed))
        tags.insert(ContentTag::Json);
    if (looksLikeCode(sample))
        tags.insert(ContentTag::Code);
    if (addressRegex().match(sample).hasMatch())
        tags.insert(ContentTag::Address);
    return tags;
}

bool ContentDetector::containsColor(QStringView text)
{
    if (text.contains(u'#')) {
        auto it = hexColorRegex().globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            const QStringView digits = match.capturedView(1);
            if (digits.size() == 6)
                return true;
            if (std::any_of(digits.begin(), digits.end(), [](QChar c) { return c > u'9'; }))
                return true;
            if (match.capturedStart(0) == 0 && match.capturedEnd(0) == text.size())
                return true;
        }
    }
    if (text.contains(u"rgb") && rgbColorRegex().match(text).hasMatch())
        return true;
    return text.contains(u"hsl") && hslColorRegex().match(text).hasMatch();
}

bool ContentDetector::isLikelyPhoneNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    int numeric = 0;
    // The date, IP-address and decimal patterns hold nothing but \d, "-", "/" and "."; counting
    // those separators rules them out without running them.
    int dots = 0;
    int dashesAndSlashes = 0;
    bool otherAscii = false;
    for (qsizetype pos = 0; pos < trimmed.size() && numeric <= 15;) {
        const char32_t c = codePointAt(trimmed, pos);
        if (isNumeric(c))
            ++numeric;
        if (c == u'.')
            ++dots;
        else if (c == u'-' || c == u'/')
            ++dashesAndSlashes;
        else if (c < 0x80 && (c < u'0' || c > u'9'))
            otherAscii = true;
    }
    if (numeric < 7 || numeric > 15)
        return false;
    if (!otherAscii) {
        if (dots + dashesAndSlashes == 2 && dateRegex().match(trimmed).hasMatch())
            return false;
        if (dashesAndSlashes == 0 && dots == 3 && ipAddressRegex().match(trimmed).hasMatch())
            return false;
        if (dashesAndSlashes == 0 && dots == 1 && decimalRegex().match(trimmed).hasMatch())
            return false;
    }
    if (trimmed.startsWith(u'+'))
        return true;
    return std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c == u' ' || c == u'-' || c == u'.' || c == u'/' || c == u'(' || c == u')';
    });
}

bool ContentDetector::touchesLetter(QStringView text, qsizetype start, qsizetype end)
{
    for (qsizetype pos = start; pos > 0;) {
        const qsizetype characterEnd = pos;
        char32_t c = codePointBefore(text, pos);
        while (extendsCharacter(c) && pos > 0)
            c = codePointBefore(text, pos);
        const Walk step = walkStep(c, characterEnd - pos);
        if (step == Walk::FoundLetter)
            return true;
        if (step == Walk::Stop)
            break;
    }

    qsizetype pos = end;
    // Marks right after the range belong to the range's last character.
    for (qsizetype next = pos; next < text.size() && extendsCharacter(codePointAt(text, next));)
        pos = next;
    while (pos < text.size()) {
        const qsizetype characterStart = pos;
        const char32_t base = codePointAt(text, pos);
        for (qsizetype next = pos; next < text.size() && extendsCharacter(codePointAt(text, next));)
            pos = next;
        const Walk step = walkStep(base, pos - characterStart);
        if (step == Walk::FoundLetter)
            return true;
        if (step == Walk::Stop)
            break;
    }
    return false;
}

bool ContentDetector::containsPhoneNumber(QStringView text)
{
    // A candidate needs seven ASCII digits; without them neither the web-address removal nor
    // the candidate search can change the answer.
    if (!hasAtLeastAsciiDigits(text, 7))
        return false;
    QString withoutUrls;
    QStringView searched = text;
    if (text.contains(u"://")) {
        withoutUrls = text.toString();
        withoutUrls.remove(urlRegex());
        searched = withoutUrls;
    }
    auto it = phoneRegex().globalMatch(searched);
    while (it.hasNext()) {
        const auto match = it.next();
        const qsizetype start = match.capturedStart(0);
        qsizetype end = match.capturedEnd(0);
        while (end > start && searched[end - 1].isSpace())
            --end;
        if (isLikelyPhoneNumber(searched.sliced(start, end - start)) &&
            !touchesLetter(searched, start, end)) {
            return true;
        }
    }
    return false;
}

bool ContentDetector::isJSON(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
        return false;
    const QByteArray utf8 = trimmed.toUtf8();
    // A strict, non-recursive validator: no comments, no trailing commas, no unquoted keys, no
    // control characters in strings, nothing after the value.
    return nlohmann::json::accept(utf8.cbegin(), utf8.cend());
}

bool ContentDetector::looksLikeCode(QStringView text)
{
    // Every line break counts (CR LF once) and empty lines are lines.
    qsizetype lines = 1;
    qsizetype indentedLines = 0;
    bool openBrace = false, closeBrace = false, semicolon = false, arrow = false;
    bool openParen = false, closeParen = false, comment = false;
    const qsizetype n = text.size();
    bool atLineStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (atLineStart) {
            atLineStart = false;
            if (c == u'\t' || (c == u' ' && i + 1 < n && text[i + 1] == u' '))
                ++indentedLines;
        }
        const char16_t next = i + 1 < n ? text[i + 1].unicode() : 0;
        switch (c) {
        case u'{':
            openBrace = true;
            break;
        case u'}':
            closeBrace = true;
            break;
        case u';':
            semicolon = true;
            break;
        case u'(':
            openParen = true;
            break;
        case u')':
            closeParen = true;
            break;
        case u'-':
        case u'=':
            arrow = arrow || next == u'>';
            break;
        case u'/':
            comment = comment || next == u'/' || next == u'*';
            break;
        default:
            if (isLineBreak(c)) {
                if (c == u'\r' && next == u'\n')
                    ++i;
                ++lines;
                atLineStart = true;
            }
        }
    }
    if (lines < 3)
        return false;

    int score = 0;
    if (openBrace && closeBrace)
        score += 2;
    if (semicolon)
        score += 2;
    if (arrow)
        score += 2;
    if (indentedLines > lines / 3)
        score += 2;
    if (score == 0)
        return false;
    if (openParen && closeParen)
        score += 1;
    if (comment)
        score += 1;
    // Keywords add twice their count, at most 6: one keyword is all a score of 2 or 3 needs.
    return score >= 4 || containsCodeKeyword(text);
}

std::optional<ContentDetector::RGB> ContentDetector::parseColor(const QString &text)
{
    if (text.size() > longestColorText)
        return std::nullopt;
    ColorCache &cache = colorCache();
    {
        const QMutexLocker lock(&cache.mutex);
        if (const RGBBox *box = cache.entries.object(text))
            return box->value;
    }
    const std::optional<RGB> value = parseColorUncached(text);
    const QMutexLocker lock(&cache.mutex);
    cache.entries.insert(text, new RGBBox{value});
    return value;
}

std::optional<ContentDetector::RGB> ContentDetector::parseColorUncached(QStringView text)
{
    QStringView value = text.trimmed();
    if (value.endsWith(u';'))
        value.chop(1);

    if (const auto match = hexValueRegex().match(value); match.hasMatch()) {
        const QStringView digits = match.capturedView(1);
        int channels[3];
        for (int i = 0; i < 3; ++i) {
            channels[i] = digits.size() == 3 ? hexDigitValue(digits[i]) * 17
                                             : hexDigitValue(digits[2 * i]) * 16 +
                                                   hexDigitValue(digits[2 * i + 1]);
        }
        return RGB{channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0};
    }
    if (const auto match = rgbValueRegex().match(value); match.hasMatch()) {
        const auto r = asciiNumber(match.capturedView(1));
        const auto g = asciiNumber(match.capturedView(2));
        const auto b = asciiNumber(match.capturedView(3));
        if (!r || !g || !b || *r > 255 || *g > 255 || *b > 255)
            return std::nullopt;
        return RGB{*r / 255.0, *g / 255.0, *b / 255.0};
    }
    if (const auto match = hslValueRegex().match(value); match.hasMatch()) {
        const auto h = asciiNumber(match.capturedView(1));
        const auto s = asciiNumber(match.capturedView(2));
        const auto l = asciiNumber(match.capturedView(3));
        if (!h || !s || !l || *h > 360 || *s > 100 || *l > 100)
            return std::nullopt;
        return hslToRGB(*h, *s / 100.0, *l / 100.0);
    }
    return std::nullopt;
}

ContentDetector::RGB ContentDetector::hslToRGB(double hue, double saturation, double lightness)
{
    if (!(saturation > 0))
        return {lightness, lightness, lightness};
    const double c = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double x = c * (1 - std::abs(std::fmod(hue / 60, 2) - 1));
    const double m = lightness - c / 2;
    const double h = std::fmod(hue, 360);
    RGB rgb;
    if (h >= 0 && h < 60)
        rgb = {c, x, 0};
    else if (h >= 60 && h < 120)
        rgb = {x, c, 0};
    else if (h >= 120 && h < 180)
        rgb = {0, c, x};
    else if (h >= 180 && h < 240)
        rgb = {0, x, c};
    else if (h >= 240 && h < 300)
        rgb = {x, 0, c};
    else
        rgb = {c, 0, x};
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

} // namespace sw
