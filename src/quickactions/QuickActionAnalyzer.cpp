/*
 * Finds out what a clipboard text may be, such as a colour, JSON, an address, a path or code, and
 * supplies the conversions that go with these kinds. detect trims the text, asks a shared cache,
 * and otherwise runs its tests in a fixed order, trying code when nothing else matched.
 * detectColors uses the same patterns and range checks but collects every distinct colour and
 * leaves the cache alone. The other helpers convert colours, rewrite JSON, and handle indentation
 * and paths. Patterns and cache are function-local statics, created on first use.
 */
#include "quickactions/QuickActionAnalyzer.h"

#include "core/ContentDetector.h"
#include "platform/BoundedCache.h"
#include "ui/SyntaxHighlighter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace sw {
namespace {

using Kind = DetectedContentType::Kind;

// The patterns follow Unicode for \d, \s and \b; nothing else is set.
QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // Compiles the pattern now, so the cost falls on the first use of each static and not on a
    // later match.
    expression.optimize();
    return expression;
}

// The # must start the text or follow white space, and the closing \b refuses longer runs such as
// #12345678. The group leaves the leading white space out of the result.
const QRegularExpression &hexPattern()
{
    static const QRegularExpression p = compiled(QStringLiteral("(?:^|\\s)(#[0-9A-Fa-f]{6})\\b"));
    return p;
}

// Ends at the third number, so "rgba(1, 2, 3, 0.5)" matches as "rgba(1, 2, 3". Up to three digits
// pass here, so 999 matches and the range check is left to rgbColor.
const QRegularExpression &rgbPattern()
{
    static const QRegularExpression p =
        compiled(QStringLiteral("rgba?\\(\\s*\\d{1,3}\\s*,\\s*\\d{1,3}\\s*,\\s*\\d{1,3}"));
    return p;
}

const QRegularExpression &hslPattern()
{
    static const QRegularExpression p =
        compiled(QStringLiteral("hsla?\\(\\s*\\d{1,3}\\s*,\\s*\\d{1,3}%?\\s*,\\s*\\d{1,3}%?"));
    return p;
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression p =
        compiled(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    return p;
}

// A match is at most 25 characters long (1 + 1 + 4 + 1 + 18), which is why detect can skip texts
// above 32 without losing one. Keep the two in step when changing either.
const QRegularExpression &phonePattern()
{
    static const QRegularExpression p =
        compiled(QStringLiteral("^[\\+]?[(]?[0-9]{1,4}[)]?[-\\s./0-9()]{6,18}$"));
    return p;
}

// The last component needs at least one character, so "/" and "~" alone do not match; one trailing
// slash is allowed, as in "/usr/".
const QRegularExpression &filePathPattern()
{
    static const QRegularExpression p =
        compiled(QStringLiteral("^[~/](?:[^/\\x00]*/)*[^/\\x00]+/?$"));
    return p;
}

// Shared by all detections, with the trimmed text as the key.
BoundedCache<QString, DetectedContentTypes> &detectionCache()
{
    static BoundedCache<QString, DetectedContentTypes> cache(
        QuickActionAnalyzer::cacheEntryLimit, QuickActionAnalyzer::cacheKeyLengthLimit);
    return cache;
}

// A pattern with a group yields its first group, as for hex colours; one without yields the whole
// match.
QString matchedText(const QRegularExpressionMatch &match)
{
    return match.regularExpression().captureCount() > 0 ? match.captured(1) : match.captured(0);
}

std::optional<QString> firstMatch(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return matchedText(match);
}

// Joins a surrogate pair into one code point and steps over its second half. A lone surrogate is
// visited as it stands.
template <typename Visit> void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        visit(c);
    }
}

// The runs of decimal digits of a match, each read as ASCII base 10; a run holding another
// script's digits does not parse and is dropped.
QList<int> colorNumbers(QStringView text)
{
    QList<int> numbers;
    int value = 0;
    bool inRun = false;
    bool ascii = true;
    // Closes a run and resets the state for the next one. Between runs it changes nothing, so it
    // can be called for every non-digit.
    const auto endRun = [&] {
        if (inRun && ascii)
            numbers.append(value);
        inRun = false;
        ascii = true;
        value = 0;
    };
    forEachCodePoint(text, [&](char32_t c) {
        if (!QChar::isDigit(c)) {
            endRun();
            return;
        }
        inRun = true;
        // The cap keeps the product within int: the largest intermediate value is 10,000,009. It
        // lies far above every accepted range, so a capped number is still refused.
        if (c >= U'0' && c <= U'9' && ascii)
            value = std::min(value * 10 + int(c - U'0'), 1'000'000);
        else
            ascii = false;
    });
    // A match may end in a digit, as "rgb(1, 2, 3" does, and the last number would be lost without
    // this call.
    endRun();
    return numbers;
}

std::optional<ColorChannels> rgbColor(QStringView match)
{
    const QList<int> n = colorNumbers(match);
    // Fewer than three numbers remain when a run was dropped for its script. No lower bound is
    // tested, since the digit runs carry no sign.
    if (n.size() < 3 || n[0] > 255 || n[1] > 255 || n[2] > 255)
        return std::nullopt;
    return ColorChannels{n[0], n[1], n[2]};
}

std::optional<ColorChannels> hslColor(QStringView match)
{
    const QList<int> n = colorNumbers(match);
    if (n.size() < 3 || n[0] > 360 || n[1] > 100 || n[2] > 100)
        return std::nullopt;
    // Hue stays in degrees; the percentages become fractions, so 50 is passed as 0.5.
    return QuickActionAnalyzer::hslToRGB(n[0], n[1] / 100.0, n[2] / 100.0);
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// The lines of a text; CR LF is one break.
std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        lines.push_back(text.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.mid(start));
    return lines;
}

// Spaces, tabs and the other space separators only.
bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

// Leading spaces and tabs, each a character of its own: a space that a combining mark joins
// is no indentation.
qsizetype indentation(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    // Combining marks start at U+0300, so ordinary lines avoid the copy and the boundary search.
    // Two spaces followed by U+0301 count as one.
    if (n > 0 && n < line.size() && line[n].unicode() >= 0x300) {
        const QString copy = line.toString();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, copy);
        graphemes.setPosition(n);
        if (!graphemes.isAtBoundary())
            --n;
    }
    return n;
}

QString homeOf(const QString &user)
{
    if (user.isEmpty())
        return QDir::homePath();
    const QByteArray name = user.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no fixed size to offer; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // An unknown user is not an error for getpwnam_r: it returns 0 and leaves found null, so both
    // are tested.
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        !found || !found->pw_dir)
        return {};
    // pw_dir points into the local buffer, so it is copied into a QString before returning.
    return QString::fromLocal8Bit(found->pw_dir);
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Nearest integer, halves away from zero.
int roundedInt(double value)
{
    return int(std::round(value));
}

// The path without trailing slashes; the root stays "/".
QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

DetectedContentTypes QuickActionAnalyzer::detect(const ClipboardItem &item)
{
    if (item.type != ClipboardItem::ClipboardType::Text)
        return {};
    // A text that cannot be read whole offers no action: none may work on a part of it.
    const WholeText whole = item.content.whole();
    const QString text = whole.text().trimmed();
    if (text.isEmpty() || text.size() > maximumTextLength)
        return {};
    // The lookup needs the trimmed text, so texts that differ in outer white space share one
    // entry.
    if (std::optional<DetectedContentTypes> cached = detectionCache().object(text))
        return *cached;

    DetectedContentTypes types;
    // Each colour notation contributes at most one entry, from its first match, and adds none if
    // that match fails its range check.
    if (const std::optional<QString> hex = firstMatch(hexPattern(), text)) {
        if (const std::optional<ColorChannels> color = parseHex(*hex))
            types.append(DetectedContentType::colorKind(Kind::ColorHex, *hex, *color));
    }
    if (const std::optional<QString> rgb = firstMatch(rgbPattern(), text)) {
        if (const std::optional<ColorChannels> color = rgbColor(*rgb))
            types.append(DetectedContentType::colorKind(Kind::ColorRGB, *rgb, *color));
    }
    if (const std::optional<QString> hsl = firstMatch(hslPattern(), text)) {
        if (const std::optional<ColorChannels> color = hslColor(*hsl))
            types.append(DetectedContentType::colorKind(Kind::ColorHSL, *hsl, *color));
    }
    // Looking at the first character spares other texts the conversion to UTF-8 and the parse.
    if ((text.startsWith(u'{') || text.startsWith(u'[')) &&
        JsonReformatter::isDocument(text.toUtf8()))
        types.append(DetectedContentType::textKind(Kind::Json, text));
    // Addresses and phone numbers hold no white space; the test spares the patterns long texts.
    if (text.contains(u'@') && emailPattern().match(text).hasMatch())
        types.append(DetectedContentType::textKind(Kind::Email, text));
    if (text.size() <= 32 && phonePattern().match(text).hasMatch() &&
        ContentDetector::isLikelyPhoneNumber(text)) {
        QString digits;
        qsizetype count = 0;
        forEachCodePoint(text, [&](char32_t c) {
            if (QChar::isNumber(c) || c == U'+') {
                digits += QString::fromUcs4(&c, 1);
                ++count;
            }
        });
        // Counts code points, with a plus sign included, and asks for at least seven. "12/34/56"
        // fits the pattern but keeps six digits, so it is not offered.
        if (count > 6)
            types.append(DetectedContentType::textKind(Kind::Phone, text, digits));
    }
    // Text starting with two slashes would fit the path pattern, so it is ruled out beforehand.
    if (!text.contains(u'\n') && !text.startsWith(QLatin1String("//")) &&
        filePathPattern().match(text).hasMatch()) {
        // A second slash, as in "/usr/lib", is accepted without touching the disk. A single
        // component such as "/help" must exist, since it could as well be an ordinary word.
        const bool severalComponents = QStringView(text).mid(1).contains(u'/');
        if (severalComponents || QFileInfo::exists(expandTilde(text)))
            types.append(DetectedContentType::textKind(Kind::FilePath, text));
    }
    if (types.isEmpty() && SyntaxHighlighter::looksLikeCode(text))
        types.append(DetectedContentType::textKind(Kind::Code, text));

    // Empty results are stored too, so text of no known kind is not tested again while its entry
    // lasts.
    detectionCache().insert(text, types, text.size());
    return types;
}

// Colours come out grouped by notation, hex first, then rgb, then hsl, not by their position in
// the text.
QList<DetectedColor> QuickActionAnalyzer::detectColors(const QString &content)
{
    const QString text = content.trimmed();
    QList<DetectedColor> colors;
    if (text.isEmpty())
        return colors;
    QSet<QString> seen;
    const auto add = [&](const QString &raw, std::optional<ColorChannels> color) {
        if (!color)
            return;
        // The channels are the key, so "#FF0000" and "rgb(255, 0, 0)" count as one colour and the
        // raw text of the first is kept.
        const QString key = QStringLiteral("%1,%2,%3").arg(color->r).arg(color->g).arg(color->b);
        if (seen.contains(key))
            return;
        seen.insert(key);
        DetectedColor detected;
        detected.raw = raw;
        detected.color = *color;
        colors.append(detected);
    };
    for (const QString &hex : allMatches(hexPattern(), text))
        add(hex, parseHex(hex.startsWith(u'#') ? hex : QLatin1Char('#') + hex));
    for (const QString &rgb : allMatches(rgbPattern(), text))
        add(rgb, rgbColor(rgb));
    for (const QString &hsl : allMatches(hslPattern(), text))
        add(hsl, hslColor(hsl));
    return colors;
}

// Takes exactly six hex digits, with or without the #. "#1E90FF" gives 30, 144, 255.
std::optional<ColorChannels> QuickActionAnalyzer::parseHex(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    if (text.size() != 6)
        return std::nullopt;
    uint value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c.unicode());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint(digit);
    }
    return ColorChannels{int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)};
}

// Takes the hue in degrees, saturation and lightness from 0 to 1. For 210, 1, 0.5: c is 1, x is
// 0.5 and m is 0, the fourth sector sets g to x and b to c, and the result is 0, 128, 255, as
// 127.5 rounds up.
ColorChannels QuickActionAnalyzer::hslToRGB(double h, double s, double l)
{
    // Written as a negation so that NaN takes the grey path along with zero and negative
    // saturation.
    if (!(s > 0)) {
        const int grey = roundedInt(l * 255);
        return {grey, grey, grey};
    }
    const double c = (1 - std::abs(2 * l - 1)) * s;
    const double x = c * (1 - std::abs(std::fmod(h / 60, 2) - 1));
    const double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    if (h >= 0 && h < 60) {
        r = c, g = x;
    } else if (h >= 60 && h < 120) {
        r = x, g = c;
    } else if (h >= 120 && h < 180) {
        g = c, b = x;
    } else if (h >= 180 && h < 240) {
        g = x, b = c;
    } else if (h >= 240 && h < 300) {
        r = x, b = c;
    } else {
        // A hue of exactly 360 lands here, where x is 0, and gives the same red as 0.
        r = c, b = x;
    }
    return {roundedInt((r + m) * 255), roundedInt((g + m) * 255), roundedInt((b + m) * 255)};
}

QStringList QuickActionAnalyzer::allMatches(const QRegularExpression &pattern, const QString &text)
{
    QStringList matches;
    if (!pattern.isValid())
        return matches;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        matches.append(matchedText(it.next()));
    return matches;
}

// Pads each channel to two digits, so 5 becomes "05". Channels must lie in 0 to 255; 256 would
// take three digits.
QString QuickActionAnalyzer::hexString(ColorChannels color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString QuickActionAnalyzer::rgbString(ColorChannels color)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.r).arg(color.g).arg(color.b);
}

// Reverses hslToRGB up to rounding: 0, 128, 255 has a lightness of 0.5, a saturation of 1 and a
// hue of 209.9, written as "hsl(210, 100%, 50%)".
QString QuickActionAnalyzer::hslString(ColorChannels color)
{
    const double r = color.r / 255.0;
    const double g = color.g / 255.0;
    const double b = color.b / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    const double l = (max + min) / 2;
    // Greys leave here, because the hue below divides by delta, and so would the saturation divide
    // by zero for black and white.
    if (!(delta > 0))
        return QStringLiteral("hsl(0, 0%, %1%)").arg(roundedInt(l * 100));
    const double s = l < 0.5 ? delta / (max + min) : delta / (2 - max - min);
    double hue = 0;
    if (r == max)
        hue = std::fmod((g - b) / delta, 6.0);
    else if (g == max)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue *= 60;
    // fmod keeps the sign, so reds leaning to blue start negative: 255, 0, 128 gives about -30,
    // which becomes 330.
    if (hue < 0)
        hue += 360;
    return QStringLiteral("hsl(%1, %2%, %3%)")
        .arg(roundedInt(hue))
        .arg(roundedInt(s * 100))
        .arg(roundedInt(l * 100));
}

std::optional<QString> QuickActionAnalyzer::reserializeJSON(const QString &text,
                                                            JsonReformatter::Style style)
{
    const std::optional<QByteArray> bytes = JsonReformatter::reformat(text.toUtf8(), style);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

// Prepares a JSON document for pasting between double quotes, which it does not add: {"a":1}
// becomes {\"a\":1}. Line feed, carriage return and tab are the raw characters below U+0020 that
// valid JSON can hold, so no others need an escape.
std::optional<QString> QuickActionAnalyzer::escapeForStringLiteral(const QString &text)
{
    if (!JsonReformatter::isDocument(text.toUtf8()))
        return std::nullopt;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'"':
            escaped += QLatin1String("\\\"");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString QuickActionAnalyzer::removeCommonIndentation(const QString &text)
{
    const std::vector<QStringView> lines = splitLines(text);
    // -1 means that no line with content has been seen; blank lines are skipped so that they
    // cannot pull the minimum down.
    qsizetype common = -1;
    for (QStringView line : lines) {
        if (isBlank(line))
            continue;
        const qsizetype n = indentation(line);
        common = common < 0 ? n : std::min(common, n);
    }
    // Returns the text with its own line breaks. Past this point every break is written as a line
    // feed.
    if (common <= 0)
        return text;
    QString result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += u'\n';
        const QStringView line = lines[i];
        // Lines with content are at least this long; a shorter one is blank and stays as it is. "
        // a" above "  b" has a common indentation of 2 and becomes "  a" above "b".
        result += line.size() >= common ? line.mid(common) : line;
    }
    return result;
}

// Unlike trimming, this keeps the indentation of the first kept line and the blank lines in
// between.
QString QuickActionAnalyzer::withoutBlankEdgeLines(const QString &text)
{
    const std::vector<QStringView> lines = splitLines(text);
    std::size_t first = 0;
    while (first < lines.size() && isBlank(lines[first]))
        ++first;
    if (first == lines.size())
        return {};
    std::size_t last = lines.size() - 1;
    // Needs no lower bound, since the line at first is not blank and stops the loop.
    while (isBlank(lines[last]))
        --last;
    // The views point into text: the kept lines with the breaks between them.
    const qsizetype start = lines[first].data() - text.constData();
    const qsizetype end = lines[last].data() - text.constData() + lines[last].size();
    return text.mid(start, end - start);
}

// "~/a" has an empty user name and uses the current home; "~bob/a" looks up bob. Without a slash
// the whole rest is the name. When no home is found, the path comes back unchanged.
QString QuickActionAnalyzer::expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        slash = path.size();
    const QString home = homeOf(path.mid(1, slash - 1));
    if (home.isEmpty())
        return path;
    return home + path.mid(slash);
}

QString QuickActionAnalyzer::lastPathComponent(const QString &path)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    if (trimmed == u"/")
        return QStringLiteral("/");
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and returns the whole name.
    // "/usr/lib/" gives "lib".
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).toString();
}

QString QuickActionAnalyzer::deletingLastPathComponent(const QString &path)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // Keeps at least one character, so the parent of "/usr" is "/" and not empty. The second trim
    // handles doubled slashes: "a//b" gives "a".
    const QStringView parent = withoutTrailingSlashes(trimmed.left(std::max<qsizetype>(slash, 1)));
    return parent.toString();
}

void QuickActionAnalyzer::clearDetectionCache()
{
    detectionCache().clear();
}

qsizetype QuickActionAnalyzer::cachedDetectionCount()
{
    return detectionCache().count();
}

// The cost given on insertion is the text's size in UTF-16 units, so this total is a length, not a
// number of bytes.
qint64 QuickActionAnalyzer::cachedDetectionLength()
{
    return detectionCache().totalCost();
}

} // namespace sw
