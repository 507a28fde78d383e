// The small rules of the preview: browser names, file kinds, media times, the arrow, which
// addresses a link preview may open and which ones a page on the web may not reach.
#include "platform/memory/ManualScheduler.h"
#include "preview/ArrowShape.h"
#include "preview/AudioPlayerView.h"
#include "preview/DefaultBrowser.h"
#include "preview/FilePreviewRow.h"
#include "preview/LocalNetworkAddress.h"
#include "preview/WebAddress.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace sw {
namespace {

// The identifier is looked up first, then the desktop's own name is used, then the bare
// identifier; names not taken from the table are tidied up before they are shown.
TEST(DefaultBrowserTest, KnownIdentifiersByTableOthersByName)
{
    using Entry = DefaultBrowser::Entry;
    // No entry at all and an entry with both fields empty give the same general word, so a caller
    // has a name to show either way.
    EXPECT_EQ(DefaultBrowser::nameFor(std::nullopt), QStringLiteral("Browser"));
    EXPECT_EQ(DefaultBrowser::nameFor(Entry{}), QStringLiteral("Browser"));
    // The table wins over the name the desktop gives: "Firefox Web Browser" is shortened to
    // "Firefox".
    EXPECT_EQ(DefaultBrowser::nameFor(Entry{QStringLiteral("org.mozilla.firefox"),
                                            QStringLiteral("Firefox Web Browser")}),
              QStringLiteral("Firefox"));
    EXPECT_EQ(DefaultBrowser::nameFor(Entry{QStringLiteral("company.thebrowser.Browser"), {}}),
              QStringLiteral("Arc"));
    EXPECT_EQ(
        DefaultBrowser::nameFor(Entry{QStringLiteral("chromium"), QStringLiteral("Chromium")}),
        QStringLiteral("Chromium"));
    // Both trailing "Helper" words go, not only the last one, and the first letter is raised.
    EXPECT_EQ(
        DefaultBrowser::nameFor(Entry{QStringLiteral("x"), QStringLiteral("webby Helper Helper")}),
        QStringLiteral("Webby"));
    // The table wants the whole identifier: "firefox-esr" is not taken for Firefox, and without a
    // name of its own it is shown capitalised.
    EXPECT_EQ(DefaultBrowser::nameFor(Entry{QStringLiteral("firefox-esr"), {}}),
              QStringLiteral("Firefox-esr"));
    // The extension has to go before " Helper" can be seen as the end of the name: "surf
    // Helper.app", "surf Helper", "surf", "Surf".
    EXPECT_EQ(DefaultBrowser::nameFromFile(QStringLiteral("surf Helper.app")),
              QStringLiteral("Surf"));
    EXPECT_EQ(DefaultBrowser::nameFromFile(QStringLiteral("qutebrowser.desktop")),
              QStringLiteral("Qutebrowser"));
}

TEST(DefaultBrowserTest, AsksOnceOnAWorkerAndAnswersEveryoneWhoAsked)
{
    int lookups = 0;
    // The lookup is shared by the whole process and this one holds a reference to a local counter,
    // so it must be replaced before the test returns.
    DefaultBrowser::setLookup([&lookups] {
        ++lookups;
        return std::optional<DefaultBrowser::Entry>({QStringLiteral("com.brave.Browser"), {}});
    });
    ManualScheduler scheduler;
    QObject first;
    auto gone = std::make_unique<QObject>();
    QStringList answers;
    const auto record = [&answers](const QString &name) { answers.append(name); };
    // Nothing is known and nothing answers before the lookup's turn: no one waits for it.
    EXPECT_EQ(DefaultBrowser::knownName(), std::nullopt);
    DefaultBrowser::ask(scheduler, &first, record);
    DefaultBrowser::ask(scheduler, gone.get(), record);
    // This receiver dies between asking and the answer. Its callback must be dropped, which is why
    // the list below holds one "Brave" although two had asked.
    gone.reset();
    EXPECT_TRUE(answers.isEmpty());
    scheduler.runPending();
    EXPECT_EQ(answers, QStringList{QStringLiteral("Brave")});
    EXPECT_EQ(DefaultBrowser::knownName(), QStringLiteral("Brave"));
    // Once known, the name is answered at once, without another lookup.
    DefaultBrowser::ask(scheduler, &first, record);
    // The second "Brave" is there without another runPending(): a known name is answered within
    // ask() itself.
    EXPECT_EQ(answers, (QStringList{QStringLiteral("Brave"), QStringLiteral("Brave")}));
    EXPECT_EQ(lookups, 1);
    // Takes the lookup that refers to this test's counter out of the shared state.
    DefaultBrowser::setLookup([] { return std::optional<DefaultBrowser::Entry>(); });
}

TEST(FilePreviewRowTest, KindAndLabelFromTheExtensionAlone)
{
    using Kind = FilePreviewRow::Kind;
    // Case is ignored when the extension is matched and raised in the label. Only the last
    // extension counts, so "archive.tar.gz" is judged as "gz", and a kind of Other has an empty
    // label. The closing slash of "folder.mp4/" is passed over, so even a folder's path is judged
    // by its name.
    const struct
    {
        const char *path;
        Kind kind;
        const char *label;
    } cases[] = {
        {"/p/IMG_0042.JPG", Kind::Image, "Image • JPG"},
        {"/p/Song.Mp3", Kind::Audio, "Audio • MP3"},
        {"/p/clip.mov", Kind::Video, "Video • MOV"},
        {"/p/clip.MKV", Kind::Video, "Video • MKV"},
        {"/p/shot.heic", Kind::Image, "Image • HEIC"},
        {"/p/film.mpeg", Kind::Other, ""},
        {"/p/report.pdf", Kind::Other, ""},
        {"/p/archive.tar.gz", Kind::Other, ""},
        {"/p/README", Kind::Other, ""},
        {"/p/folder.mp4/", Kind::Video, "Video • MP4"},
    };
    for (const auto &c : cases) {
        const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(c.path));
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilePreviewRow::kindOf(url), c.kind);
        EXPECT_EQ(FilePreviewRow::kindLabel(url), QString::fromUtf8(c.label));
    }
}

TEST(AudioPlayerViewTest, FormatsTimesAndRefusesBadValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut, not rounded: 75.9 gives 1:15 and 59.99 stays at 0:59. There is no hour
    // field, so 3600 reads 60:00. Negative, infinite, NaN and absurdly long times read 0:00;
    // turning a double that does not fit into an integer is undefined in C++, so such values must
    // be caught before the conversion.
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {{0, "0:00"},     {75.9, "1:15"},  {59.99, "0:59"}, {60, "1:00"},
                 {3599, "59:59"}, {3600, "60:00"}, {nan, "0:00"},   {inf, "0:00"},
                 {-inf, "0:00"},  {-5, "0:00"},    {1e300, "0:00"}, {1e12, "0:00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(AudioPlayerView::formatTime(c.seconds), QString::fromLatin1(c.text));
    }
}

TEST(AudioPlayerViewTest, PlayedBarsFollowTheTimeOverAtLeastOneSecond)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The share played is spread over 40 bars: 5 of 10 seconds is 5 / 10 * 40 = 20.
    EXPECT_EQ(AudioPlayerView::playedBars(0, 10), 0);
    EXPECT_EQ(AudioPlayerView::playedBars(10, 10), 40);
    EXPECT_EQ(AudioPlayerView::playedBars(5, 10), 20);
    // Under a second the range is one second: half a second never passes 20 bars.
    EXPECT_EQ(AudioPlayerView::playedBars(0.5, 0.5), 20);
    // A time beyond the end, as 30 of 10 seconds, is held at the full 40 bars.
    EXPECT_EQ(AudioPlayerView::playedBars(30, 10), 40);
    EXPECT_EQ(AudioPlayerView::playedBars(nan, 10), 0);
    // An unusable duration falls back to the one-second minimum, so 5 seconds fill all the bars,
    // whereas an unusable time, as in the lines around this one, plays none.
    EXPECT_EQ(AudioPlayerView::playedBars(5, nan), 40);
    EXPECT_EQ(AudioPlayerView::playedBars(inf, inf), 0);
    EXPECT_EQ(AudioPlayerView::playedBars(-3, 10), 0);

    // The heights depend on no audio file, as barHeights() takes no argument. A few are pinned
    // exactly and all must stay within 10 to 40.
    const auto &bars = AudioPlayerView::barHeights();
    EXPECT_EQ(bars[0], 23);
    EXPECT_EQ(bars[1], 29);
    EXPECT_EQ(bars[3], 10);
    EXPECT_EQ(bars[8], 40);
    EXPECT_EQ(bars[39], 40);
    for (int h : bars) {
        EXPECT_GE(h, 10);
        EXPECT_LE(h, 40);
    }
}

TEST(ArrowShapeTest, TipBaseAndFlanksInATwentyByTenRect)
{
    const QPainterPath path = ArrowShape::path(QRectF(0, 0, 20, 10));
    // Qt's y grows downwards: the base runs along the top, the tip points down.
    EXPECT_EQ(path.elementAt(0), QPointF(10, 10));
    // The curves stay within the rectangle, so the shape can be placed by its rectangle alone.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 20, 10));
    EXPECT_TRUE(path.contains(QPointF(10, 5)));
    EXPECT_FALSE(path.contains(QPointF(2, 8)));
    // The flanks bow inwards (control points (6, 5) and (14, 5)): the curve passes x = 5.5 at
    // mid-height where a straight flank would pass x = 5.
    EXPECT_FALSE(path.contains(QPointF(5.2, 5)));
    // The right flank mirrors the left: halfway along the curve x is 20/4 + 14/2 + 10/4 = 14.5, so
    // 14.8 is outside, though a straight flank at x = 15 would still take it in.
    EXPECT_FALSE(path.contains(QPointF(14.8, 5)));
    // Just inside the left flank, which passes 0/4 + 6/2 + 10/4 = 5.5 at this height; with 5.2
    // outside, the curve is held between the two points.
    EXPECT_TRUE(path.contains(QPointF(5.8, 5)));

    // The centre is kept at least 26 from either end: 0 moves up to 26, and 900 in a width of 500
    // moves down to 500 - 26 = 474. A value between the limits is left alone.
    EXPECT_EQ(ArrowShape::centerX(0, 500), 26);
    EXPECT_EQ(ArrowShape::centerX(900, 500), 474);
    EXPECT_EQ(ArrowShape::centerX(250, 500), 250);
    // Too narrow for both limits: the left one wins.
    EXPECT_EQ(ArrowShape::centerX(10, 30), 26);
}

TEST(WebAddressTest, OnlyHttpAndHttpsAreOpened)
{
    // Outer spaces are trimmed, an address without a scheme gets https, and scheme and host come
    // out in lower case. Another scheme is refused and not rewritten, and so are text with a space
    // inside and an https address without a host.
    const struct
    {
        const char *text;
        const char *url; // empty: refused
    } cases[] = {
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"HTTP://Example.com", "http://example.com"},
        {"  https://example.com  ", "https://example.com"},
        {"example.com/path", "https://example.com/path"},
        {"www.example.org", "https://www.example.org"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"ftp://example.com/x", ""},
        {"mailto:someone@example.com", ""},
        {"two words", ""},
        {"", ""},
        {"https://", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = previewableUrl(QString::fromUtf8(c.text));
        if (*c.url == 0) {
            // The message is only evaluated when the check fails, that is when there is a url to
            // dereference.
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        } else {
            // Ends the test here if there is no url, as the next line dereferences it.
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.url));
        }
    }
}

TEST(LocalNetworkAddressTest, ThisMachineAndItsNetworksAreLocal)
{
    const struct
    {
        const char *host;
        std::optional<bool> local; // nothing: a name for the resolver
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"100.128.0.1", false},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"93.184.216.34", false},
        {"8.8.8.8", false},
        {"[::1]", true},
        {"::", true},
        {"[::ffff:127.0.0.1]", true},
        {"::ffff:192.168.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"fec0::1", true},
        {"ff02::1", true},
        {"2606:4700::6810:84e5", false},
        // IPv4-compatible and NAT64 forms lead to the IPv4 address they carry.
        {"::127.0.0.1", true},
        {"[::192.168.1.1]", true},
        {"::8.8.8.8", false},
        {"64:ff9b::127.0.0.1", true},
        {"[64:ff9b::a00:1]", true},
        {"64:ff9b::8.8.8.8", false},
        {"64:ff9c::127.0.0.1", false},
        {"localhost", true},
        {"LOCALHOST.", true},
        {"db.localhost", true},
        {"example.com", std::nullopt},
        {"localhost.example.com", std::nullopt},
        {"", std::nullopt},
        // Internationalised forms, judged as the engine names them.
        {"\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54", true}, // full-width
        {"b\u00FCcher.localhost", true},
        {"xn--bcher-kva.localhost", true},
        {"\uFF11\uFF12\uFF17\u3002\uFF10\u3002\uFF10\u3002\uFF11", true},
        {"b\u00FCcher.example", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLocalNetworkHostWithoutLookup(QString::fromUtf8(c.host)), c.local) << c.host;
}

// One form for a host, whichever way it came: the page's address (Unicode from QUrl::host())
// and the engine's connection (ASCII) name the same host alike.
TEST(LocalNetworkAddressTest, AHostHasOneCanonicalForm)
{
    // Letters are lowered, a final dot and the brackets of an IPv6 address go, full-width
    // characters become plain ones and other non-ASCII labels take their xn-- form. A name already
    // in that form stays as it is, so applying the rule twice changes nothing.
    const struct
    {
        const char *host;
        const char *canonical;
    } cases[] = {
        {"Example.COM.", "example.com"},
        {"B\u00FCcher.Test", "xn--bcher-kva.test"},
        {"xn--bcher-kva.test", "xn--bcher-kva.test"},
        {"\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45\uFF0E\uFF54\uFF45\uFF53\uFF54",
         "example.test"},
        {"[::1]", "::1"},
        {"[::FFFF:127.0.0.1]", "::ffff:127.0.0.1"},
        {"127.0.0.1.", "127.0.0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalHostName(QString::fromUtf8(c.host)), QString::fromUtf8(c.canonical))
            << c.host;
}

// The rule both layers of the live page judge a page's host by: local only when every answer
// is, this machine's own addresses (in either IPv4 form) counting as local.
TEST(LocalNetworkAddressTest, AHostIsLocalOnlyWhenEveryAnswerIs)
{
    // A public address by its range, so it can only count as local through this list.
    const QList<QHostAddress> own = {QHostAddress(QStringLiteral("203.0.113.9"))};
    const auto list = [](std::initializer_list<const char *> texts) {
        QList<QHostAddress> out;
        for (const char *text : texts)
            out.append(QHostAddress(QString::fromLatin1(text)));
        return out;
    };
    // One public answer is enough to make the host not local, whatever its place in the list. This
    // machine's address is also recognised inside the mapped, compatible and NAT64 forms. No
    // answers at all means not local, although "every answer is local" would hold for an empty
    // list.
    const struct
    {
        QList<QHostAddress> answers;
        bool local;
    } cases[] = {
        {list({"93.184.216.34"}), false},
        {list({"127.0.0.1", "93.184.216.34"}), false},
        {list({"::1", "2606:4700::6810:84e5"}), false},
        {list({"203.0.113.9", "93.184.216.34"}), false},
        {list({"127.0.0.1", "::1"}), true},
        {list({"203.0.113.9"}), true},
        {list({"::ffff:203.0.113.9", "10.0.0.1"}), true},
        {list({"64:ff9b::203.0.113.9"}), true},
        {list({"::203.0.113.9", "::1"}), true},
        {list({"64:ff9b::93.184.216.34", "127.0.0.1"}), false},
        {{}, false},
    };
    for (const auto &c : cases) {
        QStringList texts;
        for (const QHostAddress &a : c.answers)
            texts.append(a.toString());
        EXPECT_EQ(isLocalNetworkHost(c.answers, own), c.local) << texts.join(' ').toStdString();
    }
    EXPECT_EQ(isLocalNetworkHostWithoutLookup(QStringLiteral("203.0.113.9"), own), true);
    EXPECT_EQ(isLocalNetworkHostWithoutLookup(QStringLiteral("[::ffff:203.0.113.9]"), own), true);
    // Only the exact address is this machine's: its neighbour stays public, and as a literal
    // address it gets a definite false, not the empty result a name would get.
    EXPECT_EQ(isLocalNetworkHostWithoutLookup(QStringLiteral("203.0.113.10"), own), false);
}

} // namespace
} // namespace sw
