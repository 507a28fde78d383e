/*
 * Feeds small HTML pages to the parser and checks what it takes from them. parse() gets the raw
 * bytes, the page's address and an optional charset from outside the page, and yields a title, a
 * picture address and a list of icons. The helpers for character references and for the charset in
 * a content type are also tested alone. The last test gives it huge broken pages and checks that
 * the results stay within limits.
 */
#include "platform/LinkPageParser.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

const QUrl pageURL(QStringLiteral("https://site.example/blog/post.html?id=3"));

std::optional<QString> titleOf(const QByteArray &html, const QByteArray &charset = {})
{
    return LinkPageParser::parse(html, pageURL, charset).title;
}

// og:title wins over the title element, which wins over twitter:title, even when the weaker one
// stands first in the page.
TEST(LinkPageParser, Titles)
{
    struct Case
    {
        QByteArray html;
        std::optional<QString> title;
    };
    // Runs of white space become one space and the ends are trimmed. Titles inside comments,
    // scripts, styles and svg don't count. A title cut off by the end of the page is kept, but an
    // attribute whose quote never closes swallows the rest, so the fallback title isn't seen.
    const QList<Case> cases = {
        {"<title>Plain</title><meta property=\"og:title\" content=\"Open &amp; Graph\">",
         QStringLiteral("Open & Graph")},
        {"<head><TITLE lang=en>\n  Spaced\t out\n</TITLE></head>", QStringLiteral("Spaced out")},
        {"<meta name='twitter:title' content='Bird'><title>Tag</title>", QStringLiteral("Tag")},
        {"<meta name='twitter:title' content='Bird'>", QStringLiteral("Bird")},
        {"<meta property=og:title content=''><title>Empty og</title>", QStringLiteral("Empty og")},
        {"<META PROPERTY=og:title CONTENT=Shouty>", QStringLiteral("Shouty")},
        {"<!-- <title>No</title> --><script>var t = '<title>No</title>';</script>"
         "<style>/* <title>No</title> */</style><title>Yes</title>",
         QStringLiteral("Yes")},
        {"<body><svg><title>tooltip</title></svg><title>Real</title>", QStringLiteral("Real")},
        {"<title>Cut off mid-", QStringLiteral("Cut off mid-")},
        {"<meta property=\"og:title\" content=\"never closed><title>Fallback</title>",
         std::nullopt},
        {"<title>   </title>", std::nullopt},
        {"<p>no head at all</p>", std::nullopt},
        {"", std::nullopt},
        {"<title>a</title><title>b</title>", QStringLiteral("a")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titleOf(c.html), c.title) << c.html.constData();
}

TEST(LinkPageParser, CharacterReferences)
{
    struct Case
    {
        const char *in;
        QString out;
    };
    // Decimal 150 is hexadecimal 96, an en dash in windows-1252. Zero, surrogates and numbers past
    // the end of Unicode become U+FFFD. A legacy name without its semicolon is left alone when a
    // letter or an equals sign follows, which keeps query strings whole.
    const QList<Case> cases = {
        {"Tom &amp; Jerry", QStringLiteral("Tom & Jerry")},
        {"&lt;b&gt; &quot;q&quot; &#39;s&#x27;", QStringLiteral("<b> \"q\" 's'")},
        {"&#8212;&#x2014;&mdash;&hellip;", QStringLiteral("———…")},
        {"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"&#150;&#x80;", QStringLiteral("–€")}, // windows-1252 range
        {"&#0;&#xD800;&#99999999999;", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"&amp no semicolon", QStringLiteral("& no semicolon")}, // legacy form
        {"a&ampb=1&copy=2", QStringLiteral("a&ampb=1&copy=2")},  // as browsers leave it
        {"&bogus; &#; &#x; & &", QStringLiteral("&bogus; &#; &#x; & &")},
        {"&nbsp;", QStringLiteral("\u00A0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkPageParser::decodeEntities(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(LinkPageParser, Charsets)
{
    EXPECT_EQ(titleOf("<meta charset=iso-8859-1><title>Caf\xE9</title>"), QStringLiteral("Café"));
    EXPECT_EQ(titleOf("<meta http-equiv=Content-Type content='text/html; charset=windows-1252'>"
                      "<title>\x93quoted\x94</title>"),
              QStringLiteral("“quoted”"));
    EXPECT_EQ(titleOf("<title>Caf\xC3\xA9</title>"), QStringLiteral("Café")); // UTF-8 by default
    // In UTF-8 an E9 byte needs two continuation bytes, but "<" follows, so the page is read in a
    // legacy charset.
    EXPECT_EQ(titleOf("<title>Caf\xE9</title>"), QStringLiteral("Café"));     // undeclared legacy
    // The header outranks the page; a byte-order mark outranks both.
    EXPECT_EQ(titleOf("<meta charset=iso-8859-1><title>Caf\xC3\xA9</title>", "utf-8"),
              QStringLiteral("Café"));
    // Read as iso-8859-1 the last letter would come out as two characters, so the result shows
    // that the mark won.
    EXPECT_EQ(titleOf("\xEF\xBB\xBF<title>Caf\xC3\xA9</title>", "iso-8859-1"),
              QStringLiteral("Café"));
    const QString utf16 = QStringLiteral("\uFEFF<title>Wide ☃</title>");
    // The bytes are in the host's order, two per unit, and the leading FEFF tells the parser which
    // order that is.
    const QByteArray utf16Bytes(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    EXPECT_EQ(titleOf(utf16Bytes), QStringLiteral("Wide ☃"));
    EXPECT_EQ(LinkPageParser::charsetOf("text/html; Charset=\"UTF-8\""), QByteArray("UTF-8"));
    EXPECT_EQ(LinkPageParser::charsetOf("text/html"), QByteArray());
}

TEST(LinkPageParser, PictureAddresses)
{
    struct Case
    {
        QByteArray html;
        QString image;
    };
    // With og:image and twitter:image both there, og:image wins. A base element changes what
    // relative addresses resolve against, so d.png lands in /static/. Addresses with the file,
    // javascript and data schemes give no picture.
    const QList<Case> cases = {
        {"<meta property=og:image content=/a.png><meta name=twitter:image content=/b.png>",
         QStringLiteral("https://site.example/a.png")},
        {"<meta name=twitter:image content=b.png>",
         QStringLiteral("https://site.example/blog/b.png")},
        {"<meta property=og:image:secure_url content='//cdn.example/c.jpg?x=1&amp;y=2'>",
         QStringLiteral("https://cdn.example/c.jpg?x=1&y=2")},
        {"<base href=/static/><meta property=og:image content=d.png>",
         QStringLiteral("https://site.example/static/d.png")},
        {"<meta property=og:image content=' \n http://other.example/e.png '>",
         QStringLiteral("http://other.example/e.png")},
        {"<meta property=og:image content='file:///etc/passwd'>", QString()},
        {"<meta property=og:image content='javascript:alert(1)'>", QString()},
        {"<meta property=og:image content='data:image/png;base64,AAAA'>", QString()},
        {"<meta property=og:image content=''>", QString()},
    };
    for (const Case &c : cases) {
        const LinkPageInfo info = LinkPageParser::parse(c.html, pageURL);
        EXPECT_EQ(info.imageURL.toString(QUrl::FullyEncoded), c.image) << c.html.constData();
    }
}

// The scalable icon comes first, then the touch icon, then the largest size: "32x32 64x64" counts
// as 64 and beats 16. The icon with no size comes last. /favicon.ico is linked twice but listed
// once, and the ftp link and the style sheet are left out.
TEST(LinkPageParser, IconsBestFirst)
{
    const QByteArray html = "<link rel=stylesheet href=/style.css>"
                            "<link rel='shortcut icon' href=/favicon.ico>"
                            "<link rel=icon sizes=16x16 href=/i16.png>"
                            "<link rel=apple-touch-icon href=/touch.png>"
                            "<link rel=icon sizes='32x32 64x64' href=/i64.png>"
                            "<link rel=ICON href=/favicon.ico>"
                            "<link rel=icon href='ftp://site.example/x.ico'>"
                            "<link rel=icon sizes=any href=/logo.svg>";
    const LinkPageInfo info = LinkPageParser::parse(html, pageURL);
    QStringList icons;
    for (const QUrl &url : info.iconURLs)
        icons.append(url.path());
    EXPECT_EQ(icons, (QStringList{QStringLiteral("/logo.svg"), QStringLiteral("/touch.png"),
                                  QStringLiteral("/i64.png"), QStringLiteral("/i16.png"),
                                  QStringLiteral("/favicon.ico")}));
}

TEST(LinkPageParser, HostileInputStaysBounded)
{
    const qsizetype size = 2 * 1024 * 1024;
    // Many of these are openings that nothing closes, such as 524288 comment starts: searching to
    // the end of the page from each would take hundreds of billions of steps. The character
    // references decode to 349525 letters.
    const QList<QByteArray> inputs = {
        QByteArray(size, '<'),
        "<meta " + QByteArray("a ").repeated(size / 2),
        QByteArray("<a ").repeated(size / 3),
        QByteArray("<link rel=icon href=/x").repeated(size / 22),
        "<title>" + QByteArray("&#x41;").repeated(size / 6),
        "<title>" + QByteArray(size, 'x') + "</title>",
        QByteArray("<!--").repeated(size / 4),
        QByteArray("<script>").repeated(size / 8),
    };
    for (const QByteArray &html : inputs) {
        const LinkPageInfo info = LinkPageParser::parse(html, pageURL);
        EXPECT_LE(info.title.value_or(QString()).size(), LinkPageParser::MaxTitleLength);
        EXPECT_LE(info.iconURLs.size(), 16);
    }
}

} // namespace
} // namespace sw
