/*
 * Turns the raw bytes of a web page into a title, an image address and a ranked list of icon
 * addresses. The parse step settles the encoding as far as a byte-order mark or header allows,
 * then a scanner walks the bytes once and gathers undecoded values. Only after the scan is the
 * charset final, so decoding, entity replacement and address resolution all come after it. Titles
 * and images are then chosen by trying candidates in order of preference, and icons are sorted by
 * declared size. Broken or truncated markup never fails: the scan just ends early and whatever was
 * gathered is used.
 */
#include "platform/LinkPageParser.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string>

namespace sw {

namespace {

// The common named references; pages rarely use others in titles and addresses.
struct NamedEntity
{
    const char *name;
    char32_t codePoint;
};

constexpr NamedEntity namedEntities[] = {
    {"AElig", 0xC6},    {"Aacute", 0xC1},   {"Agrave", 0xC0},   {"Auml", 0xC4},
    {"Ccedil", 0xC7},   {"Eacute", 0xC9},   {"Egrave", 0xC8},   {"Ntilde", 0xD1},
    {"Oacute", 0xD3},   {"Ouml", 0xD6},     {"Oslash", 0xD8},   {"Uacute", 0xDA},
    {"Uuml", 0xDC},     {"aacute", 0xE1},   {"acirc", 0xE2},    {"aelig", 0xE6},
    {"agrave", 0xE0},   {"amp", 0x26},      {"apos", 0x27},     {"aring", 0xE5},
    {"auml", 0xE4},     {"bdquo", 0x201E},  {"brvbar", 0xA6},   {"bull", 0x2022},
    {"ccedil", 0xE7},   {"cent", 0xA2},     {"copy", 0xA9},     {"curren", 0xA4},
    {"dagger", 0x2020}, {"deg", 0xB0},      {"divide", 0xF7},   {"eacute", 0xE9},
    {"ecirc", 0xEA},    {"egrave", 0xE8},   {"emsp", 0x2003},   {"ensp", 0x2002},
    {"euml", 0xEB},     {"euro", 0x20AC},   {"frac12", 0xBD},   {"gt", 0x3E},
    {"hellip", 0x2026}, {"iacute", 0xED},   {"icirc", 0xEE},    {"iexcl", 0xA1},
    {"iquest", 0xBF},   {"iuml", 0xEF},     {"laquo", 0xAB},    {"larr", 0x2190},
    {"ldquo", 0x201C},  {"lsaquo", 0x2039}, {"lsquo", 0x2018},  {"lt", 0x3C},
    {"mdash", 0x2014},  {"middot", 0xB7},   {"nbsp", 0xA0},     {"ndash", 0x2013},
    {"ntilde", 0xF1},   {"oacute", 0xF3},   {"ocirc", 0xF4},    {"ograve", 0xF2},
    {"oslash", 0xF8},   {"ouml", 0xF6},     {"para", 0xB6},     {"plusmn", 0xB1},
    {"pound", 0xA3},    {"quot", 0x22},     {"raquo", 0xBB},    {"rarr", 0x2192},
    {"rdquo", 0x201D},  {"reg", 0xAE},      {"rsaquo", 0x203A}, {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"sect", 0xA7},     {"shy", 0xAD},      {"szlig", 0xDF},
    {"thinsp", 0x2009}, {"times", 0xD7},    {"trade", 0x2122},  {"uacute", 0xFA},
    {"ucirc", 0xFB},    {"ugrave", 0xF9},   {"uuml", 0xFC},     {"yen", 0xA5},
    {"yuml", 0xFF},     {"zwj", 0x200D},    {"zwnj", 0x200C},
};

// Names that browsers also accept without the closing semicolon.
bool isLegacyEntity(const QByteArray &name)
{
    static const char *const legacy[] = {"amp", "lt", "gt", "quot", "nbsp", "copy", "reg"};
    for (const char *n : legacy) {
        if (name == n)
            return true;
    }
    return false;
}

// Compares case-sensitively, because case tells characters apart: "Auml" is 0xC4 and "auml" is
// 0xE4. The search is linear, so the order of the table does not matter. An unknown or empty name
// gives no value, and the caller then leaves the ampersand as text.
std::optional<char32_t> lookupEntity(const QByteArray &name)
{
    for (const NamedEntity &e : namedEntities) {
        if (name == e.name)
            return e.codePoint;
    }
    return std::nullopt;
}

// Numeric references as browsers map them: the C1 range follows windows-1252, invalid values
// become the replacement character.
char32_t sanitizeCodePoint(quint32 value)
{
    // Indexed by value - 0x80, so it needs exactly 32 entries. For example, &#153; is 0x99, index
    // 25, which gives 0x2122, the trade mark sign. Positions that windows-1252 leaves unassigned,
    // such as 0x81, map to themselves.
    static constexpr char16_t c1[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // Zero, surrogates and values beyond Unicode are caught here, so the result can be handed to
    // QString::fromUcs4 as a single code point. This also catches the saturated values that
    // decodeEntities produces for overlong numbers.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return c1[value - 0x80];
    return value;
}

// Changes ASCII letters only and ignores the locale, so bytes of multi-byte characters pass
// through untouched.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Gives -1 for anything that is not an ASCII digit of the chosen base, which is how decodeEntities
// finds the end of a number. Digits of other scripts, which QChar::isDigit would accept, end it
// too.
int digitValue(QChar c, bool hex)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (hex && u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (hex && u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isAsciiAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Raw (still encoded, still escaped) values gathered in one pass.
struct RawPage
{
    // Kept as bytes because the meta tag that declares the charset may come after the title;
    // decoding has to wait until the whole page has been scanned.
    QByteArray title;
    // Set by the first title element even if it is empty, so that later ones cannot replace it.
    bool hasTitle = false;
    QByteArray ogTitle, twitterTitle;
    QByteArray ogImage, twitterImage;
    // The weakest charset source: used only when neither a byte-order mark nor the header gave
    // one.
    QByteArray metaCharset;
    QByteArray baseHref;
    struct Icon
    {
        QByteArray href;
        int rank; // larger is better
    };
    QList<Icon> icons;
};

using Attributes = QList<std::pair<QByteArray, QByteArray>>;

// The name must be given in lower case, since readAttributes stores keys that way. A missing
// attribute and one without a value both come back empty; hasAttribute tells them apart.
QByteArray attribute(const Attributes &attributes, const char *name)
{
    for (const auto &[key, value] : attributes) {
        if (key == name)
            return value;
    }
    return {};
}

bool hasAttribute(const Attributes &attributes, const char *name)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [name](const auto &a) { return a.first == name; });
}

// Finds needle case-insensitively (needle in lower case) from pos; -1 when absent.
qsizetype indexOfNoCase(const QByteArray &haystack, const char *needle, qsizetype pos)
{
    // The needle must not be empty, as its first character is compared before the rest.
    const qsizetype n = qsizetype(std::strlen(needle));
    const char *data = haystack.constData();
    // Negative when the needle is longer than the haystack; the loop then never runs and no byte
    // is read out of range.
    const qsizetype last = haystack.size() - n;
    for (qsizetype i = pos; i <= last; ++i) {
        if (lower(data[i]) != needle[0])
            continue;
        qsizetype k = 1;
        while (k < n && lower(data[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The largest side declared by a sizes attribute ("16x16 32x32"); "any" counts as very large.
int declaredSize(const QByteArray &sizes)
{
    // Only the number before the "x" counts: "16x16 32x32" yields 16, then 32, so 32 is returned.
    // Tokens without a leading number convert to 0, and a missing attribute gives 0 as well. The
    // cap keeps an absurd number from outranking "any".
    int best = 0;
    for (const QByteArray &token : sizes.toLower().simplified().split(' ')) {
        if (token == "any")
            return 100000;
        const qsizetype x = token.indexOf('x');
        if (x > 0)
            best = std::max(best, std::min(token.left(x).toInt(), 100000));
    }
    return best;
}

// Walks the page with a single forward index: each reading method takes a position and returns the
// one where scanning goes on, or the input size to end the scan. It matches ASCII bytes directly,
// which is why parse converts UTF-16 pages beforehand.
class Scanner
{
public:
    static constexpr qsizetype MaxAttributes = 32;

    explicit Scanner(const QByteArray &html)
        : m_html(html)
    {
    }

    RawPage scan()
    {
        const qsizetype size = m_html.size();
        qsizetype i = 0;
        while (i < size) {
            const qsizetype lt = m_html.indexOf('<', i);
            // A "<" as the very last byte starts nothing, and stopping here also keeps the next
            // read in range.
            if (lt < 0 || lt + 1 >= size)
                break;
            i = lt + 1;
            const char c = m_html[i];
            // Comments are tested before other "<!" constructs, because they may contain ">" and
            // tags that must not be read; they end only at "-->". An unclosed one swallows the
            // rest of the page.
            if (QByteArrayView(m_html).sliced(lt).startsWith("<!--")) {
                const qsizetype close = m_html.indexOf("-->", lt + 4);
                i = close < 0 ? size : close + 3;
            } else if (c == '!' || c == '?' || c == '/') {
                const qsizetype close = m_html.indexOf('>', i);
                i = close < 0 ? size : close + 1;
            } else if (isAsciiLetter(c)) {
                i = readTag(i);
            }
        }
        // The result is moved out, so a scanner is good for one scan.
        return std::move(m_page);
    }

private:
    // Reads the tag whose name starts at i; returns where scanning goes on.
    qsizetype readTag(qsizetype i)
    {
        const qsizetype size = m_html.size();
        std::string name; // short names stay off the heap
        while (i < size && !isSpace(m_html[i]) && m_html[i] != '>' && m_html[i] != '/') {
            // Longer names are cut at 16 characters while the index still moves past them. A cut
            // name cannot match by accident, as every name compared below is shorter than 16.
            if (name.size() < 16)
                name.push_back(lower(m_html[i]));
            ++i;
        }
        // Only these tags carry metadata; the attributes of all others are skipped unread.
        const bool wanted = name == "meta" || name == "link" || name == "base";
        Attributes attributes;
        // The end of the tag is needed even when its attributes are not, so the attribute reader
        // runs for every tag and gets a null list for unwanted ones.
        const qsizetype end = readAttributes(i, wanted ? &attributes : nullptr);
        if (end < 0)
            return size; // cut off inside the tag
        // The contents of these elements are not page markup: a script may hold a string such as
        // "<title>", which would otherwise be taken for the real one.
        if (name == "script" || name == "style" || name == "textarea" || name == "template")
            return skipPast(end, name.c_str());
        // Their titles are tooltips, not the page's.
        if (name == "svg" || name == "math")
            return skipPast(end, name.c_str());
        if (name == "title")
            return readTitle(end);
        if (name == "meta")
            readMeta(attributes);
        else if (name == "link")
            readLink(attributes);
        else if (name == "base" && m_page.baseHref.isEmpty())
            m_page.baseHref = attribute(attributes, "href");
        return end;
    }

    // Reads attributes up to the closing '>' (collecting them when asked); returns the index
    // after it, or -1 at the end of the input.
    qsizetype readAttributes(qsizetype i, Attributes *attributes)
    {
        const qsizetype size = m_html.size();
        // Attributes are walked one by one instead of searching for ">", because a quoted value
        // may contain one: the tag <a title="x>y"> ends at the second ">".
        while (true) {
            while (i < size && (isSpace(m_html[i]) || m_html[i] == '/'))
                ++i;
            if (i >= size)
                return -1;
            if (m_html[i] == '>')
                return i + 1;
            const qsizetype keyStart = i;
            // The first character is taken whatever it is, so a stray "=" at the start becomes
            // part of the name.
            do {
                ++i;
            } while (i < size && !isSpace(m_html[i]) && m_html[i] != '/' && m_html[i] != '>' &&
                     m_html[i] != '=');
            const qsizetype keyEnd = i;
            while (i < size && isSpace(m_html[i]))
                ++i;
            // Start and end are equal until a value is found, so an attribute without "=" gets an
            // empty value. Spaces are allowed on both sides of the "=".
            qsizetype valueStart = i, valueEnd = i;
            if (i < size && m_html[i] == '=') {
                ++i;
                while (i < size && isSpace(m_html[i]))
                    ++i;
                if (i >= size)
                    return -1;
                const char quote = m_html[i];
                if (quote == '"' || quote == '\'') {
                    // A quote that never closes counts as the end of the input: the tag is dropped
                    // and the scan stops.
                    const qsizetype close = m_html.indexOf(quote, i + 1);
                    if (close < 0)
                        return -1;
                    valueStart = i + 1;
                    valueEnd = close;
                    i = close + 1;
                } else {
                    valueStart = i;
                    // A slash does not end an unquoted value, so href=/a/b.png is kept whole.
                    while (i < size && !isSpace(m_html[i]) && m_html[i] != '>')
                        ++i;
                    valueEnd = i;
                }
            }
            // The first of repeated attributes counts, as in browsers; a flood of them is ignored.
            if (!attributes || attributes->size() >= MaxAttributes)
                continue;
            const QByteArray key = m_html.mid(keyStart, keyEnd - keyStart).toLower();
            if (!hasAttribute(*attributes, key.constData()))
                attributes->append({key, m_html.mid(valueStart, valueEnd - valueStart)});
        }
    }

    // Looks for the closing tag in any letter case and resumes after its ">". Without a closing
    // tag the rest of the page is skipped.
    qsizetype skipPast(qsizetype from, const QByteArray &name)
    {
        const QByteArray closing = "</" + name;
        const qsizetype close = indexOfNoCase(m_html, closing.constData(), from);
        if (close < 0)
            return m_html.size();
        const qsizetype gt = m_html.indexOf('>', close);
        return gt < 0 ? m_html.size() : gt + 1;
    }

    // Takes everything up to the closing tag as text, so markup inside a title is not read as
    // tags. Later titles are stepped over without being stored.
    qsizetype readTitle(qsizetype from)
    {
        const qsizetype close = indexOfNoCase(m_html, "</title", from);
        // A title cut off by the size cap still names the page.
        const qsizetype stop = close < 0 ? m_html.size() : close;
        if (!m_page.hasTitle) {
            m_page.title = m_html.mid(from, stop - from);
            m_page.hasTitle = true;
        }
        if (close < 0)
            return m_html.size();
        const qsizetype gt = m_html.indexOf('>', close);
        return gt < 0 ? m_html.size() : gt + 1;
    }

    void readMeta(const Attributes &attributes)
    {
        const QByteArray charset = attribute(attributes, "charset");
        // The first charset found wins, whether it comes from this attribute or from the
        // http-equiv form below.
        if (!charset.isEmpty() && m_page.metaCharset.isEmpty())
            m_page.metaCharset = charset.trimmed();
        if (attribute(attributes, "http-equiv").trimmed().toLower() == "content-type" &&
            m_page.metaCharset.isEmpty()) {
            m_page.metaCharset = LinkPageParser::charsetOf(attribute(attributes, "content"));
        }
        // Pages write these keys under either attribute; "property" is preferred and "name" is
        // read only when it is missing or blank.
        QByteArray key = attribute(attributes, "property").trimmed().toLower();
        if (key.isEmpty())
            key = attribute(attributes, "name").trimmed().toLower();
        if (key.isEmpty() || !hasAttribute(attributes, "content"))
            return;
        const QByteArray content = attribute(attributes, "content");
        // The first non-empty value wins. The og:image variants share one slot, so their order in
        // the page decides between them, and an empty tag does not block a later filled one.
        auto setOnce = [&content](QByteArray &slot) {
            if (slot.isEmpty())
                slot = content;
        };
        if (key == "og:title")
            setOnce(m_page.ogTitle);
        else if (key == "twitter:title")
            setOnce(m_page.twitterTitle);
        else if (key == "og:image" || key == "og:image:url" || key == "og:image:secure_url")
            setOnce(m_page.ogImage);
        else if (key == "twitter:image" || key == "twitter:image:src")
            setOnce(m_page.twitterImage);
    }

    void readLink(const Attributes &attributes)
    {
        const QByteArray href = attribute(attributes, "href");
        // The cap bounds the sorting and address work that parse does for a page with a flood of
        // icon links.
        if (href.trimmed().isEmpty() || m_page.icons.size() >= 16)
            return;
        bool icon = false, touch = false;
        // The rel attribute is a list of words, so "shortcut icon" matches through its second
        // word, while "mask-icon" does not match because whole words are compared.
        for (const QByteArray &token :
             attribute(attributes, "rel").toLower().simplified().split(' ')) {
            icon = icon || token == "icon";
            touch = touch || token == "apple-touch-icon" || token == "apple-touch-icon-precomposed";
        }
        if (!icon && !touch)
            return;
        int rank = declaredSize(attribute(attributes, "sizes"));
        // Touch icons default to 180 px, a good source for a small icon.
        if (rank == 0 && touch)
            rank = 180;
        // An ordinary icon without sizes keeps rank 0 and so sorts behind every icon with a
        // declared size.
        m_page.icons.append({href, rank});
    }

    // A reference, not a copy: the bytes must outlive the scanner.
    const QByteArray &m_html;
    RawPage m_page;
};

QString decodeBytes(const QByteArray &bytes, const QByteArray &charset)
{
    // A known declared charset is taken at its word, even if some bytes do not fit it. An unknown
    // one falls through to the guess below: UTF-8 if the bytes are valid, else Latin-1. The guess
    // is made for each value separately.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Stateless: a sequence cut off at the end is an error, not a wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Undeclared legacy pages are mostly Latin-1.
    return QString::fromLatin1(bytes);
}

QString cleanTitle(const QByteArray &raw, const QByteArray &charset)
{
    // Whitespace is collapsed after the entities are decoded, so that spaces written as
    // references, such as &nbsp;, are collapsed too.
    QString title = LinkPageParser::decodeEntities(decodeBytes(raw, charset)).simplified();
    if (title.size() > LinkPageParser::MaxTitleLength) {
        qsizetype cut = LinkPageParser::MaxTitleLength;
        // The limit counts UTF-16 units. If unit 1000 is the first half of a surrogate pair, the
        // cut moves to 999 so that no half character remains.
        if (title.at(cut - 1).isHighSurrogate())
            --cut;
        title.truncate(cut);
    }
    return title;
}

QUrl resolveURL(const QByteArray &raw, const QByteArray &charset, const QUrl &base)
{
    // Entities come first because addresses in attributes are escaped: "?a=1&amp;b=2" has to
    // become "?a=1&b=2" before it is parsed.
    QString text = LinkPageParser::decodeEntities(decodeBytes(raw, charset)).trimmed();
    // Browsers drop tabs and line breaks inside addresses.
    text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (text.isEmpty())
        return {};
    const QUrl reference(text, QUrl::TolerantMode);
    if (!reference.isValid())
        return {};
    const QUrl resolved = base.resolved(reference);
    const QString scheme = resolved.scheme();
    // Checked after resolving, so a relative address passes with the scheme and host of its base,
    // while data: and javascript: addresses come back as an empty URL.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty()) {
        return {};
    }
    return resolved;
}

} // namespace

QByteArray LinkPageParser::charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        // Requiring more than the 8 characters of "charset=" skips a parameter with no value, and
        // the loop goes on to the next part.
        if (trimmed.size() > 8 && trimmed.left(8).toLower() == "charset=") {
            QByteArray value = trimmed.mid(8).trimmed();
            // Quotes are removed only as a matching pair; charset="utf-8" gives utf-8.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return value.trimmed();
        }
    }
    return {};
}

QString LinkPageParser::decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Output is never read again, so references are decoded once: "&amp;lt;" becomes "&lt;", not
    // "<".
    while (i < size) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&') || i + 1 >= size) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (text.at(j) == QLatin1Char('#')) {
            ++j;
            const bool hex =
                j < size && (text.at(j) == QLatin1Char('x') || text.at(j) == QLatin1Char('X'));
            if (hex)
                ++j;
            const qsizetype digitsStart = j;
            quint32 value = 0;
            while (j < size) {
                const int digit = digitValue(text.at(j), hex);
                if (digit < 0)
                    break;
                // Saturate: anything this large is invalid anyway.
                value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + quint32(digit);
                ++j;
            }
            // With no digits, as in "&#;" or "&#x;", only the ampersand is copied and the index
            // moves by one; the following rounds copy the rest as plain text.
            if (j == digitsStart) {
                out.append(c);
                ++i;
                continue;
            }
            if (j < size && text.at(j) == QLatin1Char(';'))
                ++j;
            const char32_t cp = sanitizeCodePoint(value);
            out.append(QString::fromUcs4(&cp, 1));
            i = j;
            continue;
        }
        QByteArray name;
        while (j < size && isAsciiAlnum(text.at(j)) && name.size() < 32)
            name.append(char(text.at(j++).unicode()));
        const bool terminated = j < size && text.at(j) == QLatin1Char(';');
        const std::optional<char32_t> cp = lookupEntity(name);
        const bool nextBlocks =
            j < size && (isAsciiAlnum(text.at(j)) || text.at(j) == QLatin1Char('='));
        // An unterminated name followed by "=" is more likely a query parameter: "?a=1&copy=2"
        // stays as it is, while "&copy 2024" is decoded. With the semicolon present, any known
        // name is accepted.
        if (cp && (terminated || (isLegacyEntity(name) && !nextBlocks))) {
            out.append(QString::fromUcs4(&*cp, 1));
            i = terminated ? j + 1 : j;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

LinkPageInfo LinkPageParser::parse(const QByteArray &html, const QUrl &pageURL,
                                   const QByteArray &headerCharset)
{
    QByteArray bytes = html;
    QByteArray charset = headerCharset;
    // A byte-order mark outranks every declaration; UTF-16 pages are scanned as UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Setting the charset here overrides both the header and any meta tag. After the UTF-16
        // conversion below that is essential, since a meta tag may still name the encoding the
        // bytes no longer have.
        charset = "UTF-8";
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        bytes = QString(utf16.decode(bytes)).toUtf8();
        charset = "UTF-8";
    }
    const RawPage raw = Scanner(bytes).scan();
    if (charset.isEmpty())
        charset = raw.metaCharset;

    LinkPageInfo info;
    // Candidates are judged after cleaning, so an og:title of nothing but spaces gives way to the
    // title element. If all come out empty, the title stays unset.
    for (const QByteArray *candidate : {&raw.ogTitle, &raw.title, &raw.twitterTitle}) {
        if (candidate == &raw.title && !raw.hasTitle)
            continue;
        const QString title = cleanTitle(*candidate, charset);
        if (!title.isEmpty()) {
            info.title = title;
            break;
        }
    }

    // A base element may itself be relative, so it is resolved against the page address. If that
    // gives no usable web address, the page address remains the base.
    QUrl base = pageURL;
    if (!raw.baseHref.isEmpty()) {
        const QUrl declared = resolveURL(raw.baseHref, charset, pageURL);
        if (declared.isValid())
            base = declared;
    }
    for (const QByteArray *candidate : {&raw.ogImage, &raw.twitterImage}) {
        // The twitter image is also tried when og:image was present but did not resolve to a
        // usable address.
        if (info.imageURL.isEmpty() && !candidate->isEmpty())
            info.imageURL = resolveURL(*candidate, charset, base);
    }

    QList<RawPage::Icon> icons = raw.icons;
    // The stable sort keeps page order among icons of equal rank.
    std::stable_sort(
        icons.begin(), icons.end(),
        [](const RawPage::Icon &a, const RawPage::Icon &b) { return a.rank > b.rank; });
    for (const RawPage::Icon &icon : icons) {
        const QUrl url = resolveURL(icon.href, charset, base);
        // Since the list is already sorted, dropping repeats keeps each address at its best rank.
        if (url.isValid() && !info.iconURLs.contains(url))
            info.iconURLs.append(url);
    }
    return info;
}

} // namespace sw
