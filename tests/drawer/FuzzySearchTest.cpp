#include "drawer/search/FuzzySearch.h"

#include "core/ItemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

using namespace Qt::StringLiterals;

namespace sw {
namespace {

ClipboardItem searchItem(const QString &content, qint64 secondsAgo = 0)
{
    ClipboardItem item;
    item.content = content;
    item.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 - secondsAgo, Qt::UTC);
    return item;
}

QStringList contents(const QList<ClipboardItem> &items)
{
    QStringList out;
    for (const ClipboardItem &item : items)
        out << item.content.whole().text();
    return out;
}

// Every text item also has the type label "Text", so queries here avoid matching "text" unless
// the row is about it.
struct ContentRow
{
    const char *name;
    QString query;
    QString content;
    int score;
};

void PrintTo(const ContentRow &row, std::ostream *os)
{
    *os << row.name;
}

class ContentScore : public ::testing::TestWithParam<ContentRow>
{
};

TEST_P(ContentScore, ScoresAsTheRuleTableSays)
{
    const ContentRow &row = GetParam();
    EXPECT_EQ(FuzzySearch::score(searchItem(row.content), row.query), row.score);
}

const QString dashes1997 = QString(1997, u'-');

INSTANTIATE_TEST_SUITE_P(
    FuzzySearch, ContentScore,
    ::testing::Values(
        ContentRow{"ExactAfterCaseAndTrim", u"  HELLO World\t"_s, u"hello world"_s, 1000},
        ContentRow{"Prefix", u"report"_s, u"Report 2024"_s, 800},
        ContentRow{"AfterSpace", u"report"_s, u"my report"_s, 700},
        ContentRow{"AfterDot", u"report"_s, u"my.report"_s, 700},
        ContentRow{"AfterSlash", u"report"_s, u"docs/report"_s, 700},
        ContentRow{"Inside", u"report"_s, u"myreport"_s, 600},
        ContentRow{"LaterOccurrenceAfterSpace", u"report"_s, u"myreport or my report"_s, 700},
        ContentRow{"InOrderExample", u"hw"_s, u"hello world"_s, 114},
        ContentRow{"InOrderMatchesEachByteEarliest", u"ab"_s, u"axxxbyaxb"_s, 160},
        ContentRow{"OneByteNotContained", u"q"_s, u"hello"_s, 0},
        ContentRow{"NoMatch", u"zebra"_s, u"hello world"_s, 0},
        ContentRow{"UnicodeCase", u"ÄPFEL"_s, u"äpfel"_s, 1000},
        ContentRow{"NoBreakSpaceTrimmed", u"\u00a0report\u00a0"_s, u"report"_s, 1000},
        ContentRow{"LineBreakNotTrimmed", u"report\n"_s, u"report"_s, 0},
        ContentRow{"InOrderUpTo2000Bytes", u"hw"_s, u"h-w"_s + dashes1997, 266},
        ContentRow{"NoInOrderPast2000Bytes", u"hw"_s, u"h-w"_s + dashes1997 + u"-"_s, 0},
        // 1,002 characters but 2,001 UTF-8 bytes: the limit counts bytes.
        ContentRow{"LimitCountsBytes", u"hw"_s, u"h-w"_s + QString(999, u'é'), 0},
        ContentRow{"ContainedPast2000Bytes", u"needle"_s, QString(3000, u'-') + u" needle"_s, 700}),
    [](const auto &info) { return std::string(info.param.name); });

// A search narrowed by the one before it finds what a search of the whole list finds, whatever
// the next query: one that holds the last at its end, start or middle, one that does not, a
// short text that only a longer query's in-order match scores, a long text, another list.
TEST(FuzzySearch, NarrowingFindsWhatASearchOfTheWholeListFinds)
{
    QString longText = u"Document 7: "_s;
    while (longText.size() < 3 * ItemText::LongUnits)
        longText += u"plain words here "_s;
    const QString longWithNeedle = QString(longText).insert(10000, u" needle "_s);
    const QList<ClipboardItem> items = {
        searchItem(u"a needle in a haystack"_s, 1),
        searchItem(u"a"_s + QString(900, u'x') + u"bc"_s, 2), // "ab" scores 0, "abc" does not
        searchItem(longWithNeedle, 3),
        searchItem(longText, 4),
        searchItem(u"HAYSTACK"_s, 5),
        searchItem(u"needles and pins"_s, 6),
    };
    const struct
    {
        const char *name;
        QList<QString> queries;
    } rows[] = {
        {"typed on", {u"n"_s, u"ne"_s, u"nee"_s, u"needle"_s, u"needles"_s}},
        {"typed before", {u"dle"_s, u"edle"_s, u"needle"_s}},
        {"typed around", {u"ee"_s, u"needle"_s}},
        {"another query", {u"needle"_s, u"hay"_s, u"a"_s}},
        {"a sparse in-order match", {u"ab"_s, u"abc"_s}},
        {"the long text", {u"7"_s, u"t 7"_s, u"ent 7: "_s}},
        {"cleared", {u"needle"_s, u""_s, u"hay"_s}},
    };
    for (const auto &row : rows) {
        FuzzySearch::Narrowing narrowing;
        for (const QString &query : row.queries) {
            EXPECT_EQ(contents(FuzzySearch::search(query, items, &narrowing)),
                      contents(FuzzySearch::search(query, items)))
                << row.name << ": " << query.toStdString();
        }
        // What was learnt of one list says nothing of another.
        const QList<ClipboardItem> fewer = items.mid(1);
        const QString last = row.queries.last() + u"s"_s;
        EXPECT_EQ(contents(FuzzySearch::search(last, fewer, &narrowing)),
                  contents(FuzzySearch::search(last, fewer)))
            << row.name;
    }
}

// A search cancelled at any point, on whichever of its threads, hands back nothing and stops at
// once. Its narrowing says "cannot hold" only of items that cannot: what it learnt of the items
// it got to, and for the others what the narrowing it started from said, so that the next
// search finds everything a whole search finds.
TEST(FuzzySearch, ACancelledSearchLeavesOnlyWhatItKnows)
{
    // Enough text to be scored on several threads, each too long for the in-order rule, so that
    // a search learns which contents cannot hold its query.
    QList<ClipboardItem> items;
    for (int i = 0; i < 3000; ++i) {
        const QString word = i % 3 == 0 ? u" needle "_s : u" haystack "_s;
        items.append(searchItem(QString(2100, u'x') + word + QString::number(i), i));
    }
    FuzzySearch::Narrowing narrowing;
    FuzzySearch::search(u"n"_s, items, &narrowing);
    const FuzzySearch::Narrowing learnt = narrowing;
    ASSERT_EQ(std::count(learnt.absent.cbegin(), learnt.absent.cend(), 1), 2000);
    for (const int after : {0, 1, 1500, 2999}) {
        narrowing = learnt;
        std::atomic<int> asked{0};
        const auto found =
            FuzzySearch::search(u"ne"_s, items, &narrowing, [&] { return asked++ >= after; });
        EXPECT_FALSE(found) << after;
        EXPECT_LE(asked.load(), after + 64) << after;
        EXPECT_EQ(narrowing.query, "ne") << after;
        // The items "n" ruled out stay ruled out, and no item holding "ne" is.
        EXPECT_EQ(narrowing.absent, learnt.absent) << after;
    }
    // Cut short without a narrowing that applies, only the items it read are ruled out.
    for (const int after : {0, 1500}) {
        narrowing = {};
        std::atomic<int> asked{0};
        EXPECT_FALSE(
            FuzzySearch::search(u"ne"_s, items, &narrowing, [&] { return asked++ >= after; }));
        ASSERT_EQ(narrowing.absent.size(), size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (narrowing.absent[size_t(i)]) {
                EXPECT_NE(i % 3, 0) << i; // a haystack
            }
        }
        EXPECT_LE(std::count(narrowing.absent.cbegin(), narrowing.absent.cend(), 1), 2000);
    }
    // Chained cuts then a whole search find what a search of the whole list finds.
    narrowing = {};
    for (const QString &query : {u"n"_s, u"ne"_s, u"nee"_s}) {
        std::atomic<int> asked{0};
        EXPECT_FALSE(FuzzySearch::search(query, items, &narrowing, [&] { return asked++ >= 700; }));
    }
    const auto found = FuzzySearch::search(u"needle"_s, items, &narrowing, [] { return false; });
    ASSERT_TRUE(found);
    EXPECT_EQ(contents(*found), contents(FuzzySearch::search(u"needle"_s, items)));
    EXPECT_EQ(found->size(), 1000);
}

// A search asks a long text's stored bytes for a run of the query's characters, minding the
// characters whose lower case gives them; it looks for those in the Basic Multilingual Plane
// only, as no character beyond it lower-cases into it.
TEST(FuzzySearch, NoCharacterBeyondTheFirstPlaneLowerCasesIntoIt)
{
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const QString lowered = QString::fromUcs4(&c, 1).toLower();
        ASSERT_TRUE(
            std::all_of(lowered.cbegin(), lowered.cend(), [](QChar u) { return u.isSurrogate(); }))
            << std::hex << quint32(c);
    }
}

TEST(FuzzySearch, OtherFieldsScoreWithTheirWeights)
{
    struct Row
    {
        const char *what;
        ClipboardItem item;
        QString query;
        int score;
    };
    ClipboardItem link = searchItem(u"https://example.org"_s);
    link.type = ClipboardItem::ClipboardType::Url;
    link.linkMetadata = std::make_shared<LinkMetadata>(
        u"Release Notes"_s, QUrl(u"https://example.org"_s), false, false);
    ClipboardItem image = searchItem(u"640×480"_s);
    image.type = ClipboardItem::ClipboardType::Image;
    ClipboardItem files = searchItem(u"two files"_s);
    files.type = ClipboardItem::ClipboardType::File;
    files.fileURLs = QList<QUrl>{QUrl(u"file:///tmp/Quarterly%20Report.pdf"_s),
                                 QUrl(u"file:///home/u/Photos/"_s)};
    ClipboardItem fromEditor = searchItem(u"abc"_s);
    fromEditor.sourceApp = SourceApp{u"com.acme.Editor"_s, u"Acme Writer"_s};
    ClipboardItem namedEditor = searchItem(u"abc"_s);
    namedEditor.sourceApp = SourceApp{u"com.acme.Editor"_s, u"Editor"_s};
    ClipboardItem trailingDot = searchItem(u"abc"_s);
    trailingDot.sourceApp = SourceApp{u"org.acme.editor."_s, u"Acme"_s};

    const Row rows[] = {
        {"link title prefix, weight 8", link, u"release"_s, 640},
        {"type label Link, weight 4", link, u"link"_s, 400},
        {"type label Image", image, u"image"_s, 400},
        {"type label Text", searchItem(u"abc"_s), u"tex"_s, 320},
        {"file name, weight 7", files, u"quarterly report.pdf"_s, 700},
        {"directory name, weight 7", files, u"photos"_s, 700},
        {"identifier part, weight 5", fromEditor, u"editor"_s, 500},
        {"application name, weight 6", fromEditor, u"acme"_s, 480},
        {"name and part scored apart", namedEditor, u"editor"_s, 600},
        {"empty identifier pieces skipped", trailingDot, u"editor"_s, 500},
    };
    for (const Row &row : rows)
        EXPECT_EQ(FuzzySearch::score(row.item, row.query), row.score) << row.what;
}

TEST(FuzzySearch, SearchRanksBestFirstThenNewestThenListOrder)
{
    const QList<ClipboardItem> items = {
        searchItem(u"old my report"_s, 300),    // 700
        searchItem(u"nothing here"_s, 0),       // 0: left out
        searchItem(u"new my report"_s, 100),    // 700, newer
        searchItem(u"same time report"_s, 100), // 700, same time: after the one above
        searchItem(u"report first"_s, 500),     // 800
        searchItem(u"xreport"_s, 0),            // 600
    };
    EXPECT_EQ(contents(FuzzySearch::search(u"Report"_s, items)),
              (QStringList{u"report first"_s, u"new my report"_s, u"same time report"_s,
                           u"old my report"_s, u"xreport"_s}));
}

TEST(FuzzySearch, BlankQueryReturnsItemsUnchanged)
{
    const QList<ClipboardItem> items = {searchItem(u"b"_s, 10), searchItem(u"a"_s, 0)};
    for (const QString &query : {u""_s, u"   "_s, u" \t "_s})
        EXPECT_EQ(contents(FuzzySearch::search(query, items)), contents(items)) << query.size();
    EXPECT_TRUE(FuzzySearch::search(u"x"_s, {}).isEmpty());
}

TEST(FuzzySearch, SubsequenceDensity)
{
    struct Row
    {
        QByteArray field;
        QByteArray query;
        std::optional<double> density;
    };
    const Row rows[] = {
        {"hello world", "hw", 2.0 / 7.0},
        {"aab", "ab", 2.0 / 3.0}, // first 'a' taken, not the closer one
        {"abc", "a", 1.0},
        {"abc", "d", std::nullopt},
        {"abc", "", std::nullopt},
        {"ba", "ab", std::nullopt},
        {"\xc3\xa4x", "\xc3x", 2.0 / 3.0}, // bytes, not characters
    };
    for (const Row &row : rows)
        EXPECT_EQ(FuzzySearch::subsequenceDensity(row.field, row.query), row.density)
            << row.field.constData() << " / " << row.query.constData();
}

TEST(FuzzySearch, ContentIsSearchedOnItsFirst20000Characters)
{
    const QString filler(FuzzySearch::MaxContentCharacters, u'a');
    EXPECT_EQ(FuzzySearch::score(searchItem(filler + u" needle"_s), u"needle"_s), 0);

    // Other fields are searched in full.
    ClipboardItem titled = searchItem(filler + u" needle"_s);
    titled.linkMetadata =
        std::make_shared<LinkMetadata>(filler + u" needle"_s, QUrl(), false, false);
    EXPECT_EQ(FuzzySearch::score(titled, u"needle"_s), 8 * 70);

    // Characters, not units: an accent mark stays with its letter, and CR LF counts once.
    const QString accented = QString(19'999, u'a') + u"e\u0301zz"_s;
    EXPECT_EQ(FuzzySearch::score(searchItem(accented), u"ae\u0301"_s), 600);
    EXPECT_EQ(FuzzySearch::score(searchItem(accented), u"zz"_s), 0);
    const QString crlf = QString(19'999, u'a') + u"\r\nzz"_s;
    EXPECT_EQ(FuzzySearch::score(searchItem(crlf), u"a\r\n"_s), 600);
    EXPECT_EQ(FuzzySearch::score(searchItem(crlf), u"zz"_s), 0);
    const QString plain = QString(19'999, u'a') + u"bzz"_s;
    EXPECT_EQ(FuzzySearch::score(searchItem(plain), u"ab"_s), 600);
    EXPECT_EQ(FuzzySearch::score(searchItem(plain), u"bz"_s), 0);
}

// Long text is cut by counting code points when each is a character of its own, by the
// character rules otherwise; both must cut in the same place. lowercasedForSearch() always
// applies the rules, so searching for its result must find an exact match.
TEST(FuzzySearch, LongTextIsCutBetweenCharacters)
{
    const QString pieces[] = {
        u"é"_s,
        u"e\u0301"_s,
        u"\uff76\uff9e"_s,
        u"\U0001F1E9\U0001F1EA"_s,
        u"\uac00\u11a8"_s,
        u"\uac00\uac01"_s,
        u"\u1100\u1161"_s,
        u"\U0001F468\u200D\U0001F469"_s,
        u"\u0e01\u0e33"_s,
        u"\u0600a"_s,
        u"漢字かな"_s,
        u"Ωμέγα"_s,
        u"\U0001F44D\U0001F3FD"_s,
        u"“quoted”—"_s,
        u"\r\n"_s,
        u"\r"_s,
        u"\u0085"_s,
        u"İ"_s,
        u"\U00010400"_s,
    };
    for (const QString &piece : pieces) {
        for (qsizetype lead = 19'990; lead <= 20'000; ++lead) {
            const QString text = QString(lead, u'a') + piece + QString(30, u'B');
            const QString form = FuzzySearch::lowercasedForSearch(text);
            ASSERT_EQ(FuzzySearch::score(searchItem(text), form), 1000)
                << piece.toStdString() << " after " << lead;
        }
    }
}

// A long text (one that may leave memory) keeps a search form it cuts and lower-cases in one
// pass, handing only the runs that may join to the boundary finder: it must cut where the
// character rules cut, whatever comes before the cut and at it. Pieces are met at every place
// around the cut, after a plain lead and after a lead of every piece, and in random mixtures.
TEST(FuzzySearch, LongTextKeepsTheFormTheCharacterRulesGive)
{
    const QChar high(char16_t(0xd83d));
    const QString pieces[] = {
        u"Caf\u00c9"_s,
        u"e\u0301"_s,
        u"\u0301"_s,
        u"\U0001F469\u200D\U0001F4BB"_s,
        u"\U0001F44D\U0001F3FD"_s,
        u"\u2764\uFE0F"_s,
        u"\U0001F1E9\U0001F1EA"_s,
        u"\uD55C\uAD6D\uC5B4"_s,
        u"\u1100\u1161\u11a8"_s,
        u"\uac00\u11a8"_s,
        u"\u0915\u094D\u0937"_s,
        u"\u0e01\u0e33"_s,
        u"\uff76\uff9e"_s,
        u"\u00ad"_s,
        u"\u0085"_s,
        u"\r\n"_s,
        u"\r"_s,
        u"\n"_s,
        u"\u200D"_s,
        u"\U00010400"_s,
        u"\u0130"_s,
        u"\u65E5\u672C\u8A9E\u3002"_s,
        u"\u20ac12"_s,
        // Met only at the cut: the whole text is then cut by the rules alone.
        u"\u0600"_s,
        QString(high) + u"x"_s,
        u"\u0301"_s + high + u"x"_s,
    };
    const qsizetype everywhere = std::size(pieces) - 3;
    const auto expectKeptForm = [](const QString &text, const std::string &what) {
        ASSERT_GT(text.size(), 20 * 1024) << what; // long enough to leave memory
        const QString form = FuzzySearch::lowercasedForSearch(text);
        ASSERT_EQ(FuzzySearch::score(searchItem(text), form), 1000) << what;
    };
    const QString tail = QString(1400, u'B');
    QString lead;
    for (qsizetype k = 0; lead.size() < 19'950; ++k)
        lead += u"x"_s + pieces[k % everywhere];
    const qsizetype leadCharacters = ItemText::characterCount(lead);
    for (const QString &piece : pieces) {
        for (qsizetype shift = 0; shift <= 12; ++shift) {
            expectKeptForm(QString(19'990 + shift, u'a') + piece + piece + tail,
                           piece.toStdString() + " after a plain lead, " + std::to_string(shift));
            expectKeptForm(lead + QString(20'000 - leadCharacters - 6 + shift, u'a') + piece +
                               piece + tail,
                           piece.toStdString() + " after every piece, " + std::to_string(shift));
        }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        QString text;
        // Past 20,000 characters, which pieces of several units each take twice as many units.
        while (text.size() < 44'000) {
            text += pieces[random() % everywhere];
            if (random() % 3 == 0)
                text += u"Word"_s;
        }
        expectKeptForm(text, "mixture " + std::to_string(round));
    }
}

TEST(FuzzySearch, LowercasedForSearchCutsLongTextByCharacters)
{
    EXPECT_EQ(FuzzySearch::lowercasedForSearch(u"ÄPFEL Und Birnen"_s), u"äpfel und birnen"_s);
    const QString emoji = u"\U0001F44D\U0001F3FD"_s; // thumbs up with a skin tone: 4 units
    const QString text = QString(19'999, u'A') + emoji + u"TAIL"_s;
    const QString form = FuzzySearch::lowercasedForSearch(text);
    EXPECT_EQ(form, QString(19'999, u'a') + emoji);
    EXPECT_EQ(FuzzySearch::lowercasedForSearch(text), form); // from the cache
}

// Content is lower-cased without going through QString, so compare with it over every code
// point: the query is lower-cased by Qt, the content by the search.
TEST(FuzzySearch, ContentIsLowerCasedLikeQString)
{
    constexpr char32_t ChunkLength = 9000; // at most 18,000 units, under the cut
    for (char32_t first = 0; first < 0x110000; first += ChunkLength) {
        QString text = u"x"_s;
        for (char32_t c = first; c < std::min<char32_t>(first + ChunkLength, 0x110000); ++c) {
            if (!QChar::isSurrogate(c))
                text += QString::fromUcs4(&c, 1);
        }
        text += u"x"_s;
        ASSERT_EQ(FuzzySearch::score(searchItem(text), text), 1000) << std::hex << unsigned(first);
    }
    // A letter outside ASCII at every place of texts long enough to fill the vector loops.
    for (int length = 1; length <= 80; ++length) {
        for (int at = 0; at < length; ++at) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += QChar(i == at ? u'Ä' : char16_t((i % 2 ? u'a' : u'A') + i % 26));
            ASSERT_EQ(FuzzySearch::score(searchItem(text), text), 1000) << length << " " << at;
        }
    }
}

// Every UTF-16 unit on its own, doubled, and beside ASCII and 2- and 3-byte neighbours, so that
// units outside ASCII are met at the start, inside and at the end of a run of them. Surrogates
// come alone, in the wrong order, or paired with themselves; the query is lower-cased by Qt, so
// a score of 1000 means the same bytes.
TEST(FuzzySearch, EveryUnitIsLowerCasedLikeQString)
{
    for (char32_t unit = 0; unit < 0x10000; ++unit) {
        const QChar u{char16_t(unit)};
        const QString texts[] = {
            u"x"_s + u + u"x"_s,
            u"x"_s + u + u + u"x"_s,
            u"\u00c9"_s + u + u"\u0416Z"_s,
            u"Q\u20ac"_s + u + u"\u0130"_s,
        };
        for (const QString &text : texts)
            ASSERT_EQ(FuzzySearch::score(searchItem(text), text), 1000)
                << std::hex << unsigned(unit);
    }
    // Qt writes a lone surrogate as "?", or as U+FFFD once a code point before it changed case,
    // but not in the run of high surrogates that ends the text.
    const QChar high(char16_t(0xd801));
    const QChar low(char16_t(0xdc00));
    const QString surrogates[] = {
        u"x\U0001D400x"_s,         // mathematical bold capital A: a pair
        u"\U00010400\U00010428"_s, // Deseret capital and small letter
        u"x"_s + high + high + low + u"x"_s,
        u"x"_s + low + high + u"x"_s,
        u"x"_s + low + u"x"_s + high,
        u"A"_s + low + u"B"_s,
        u"A"_s + high + high,
        u"A"_s + high + u"B"_s + high,
        u"xx"_s + high + u"\U00010400"_s + low + high,
        u"\u0130"_s + high + u"x"_s + low + high + high,
        u"\u0130\u0130I"_s,
    };
    for (const QString &text : surrogates)
        EXPECT_EQ(FuzzySearch::score(searchItem(text), text), 1000) << text.toStdString();
    QString changed = u"A"_s + low + u"B"_s;
    EXPECT_EQ(FuzzySearch::score(searchItem(changed), u"a\ufffdb"_s), 1000);
    QString unchanged = u"a"_s + low + u"B"_s;
    EXPECT_EQ(FuzzySearch::score(searchItem(unchanged), u"a?b"_s), 1000);
}

// Text over 20,000 units made of letters that stand alone is cut and lower-cased on the fast
// path; it must give what the character rules and Qt give.
TEST(FuzzySearch, LongLetterTextIsLowerCasedLikeQString)
{
    constexpr char32_t ChunkLength = 4096;
    for (char32_t first = 0x80; first < 0x10000; first += ChunkLength) {
        QString text;
        for (char32_t c = first; c < std::min<char32_t>(first + ChunkLength, 0x10000); ++c) {
            const QChar::Category category = QChar::category(c);
            if (category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
                category == QChar::Letter_Titlecase)
                text += QChar(char16_t(c));
        }
        if (text.isEmpty())
            continue;
        text += QString(FuzzySearch::MaxContentCharacters, u'X');
        const QString form = FuzzySearch::lowercasedForSearch(text);
        ASSERT_EQ(FuzzySearch::score(searchItem(text), form), 1000) << std::hex << unsigned(first);
    }
}

// Long content is lower-cased in pieces of 1,024 units, and any piece may settle the score; a
// query before, across or after any piece's end scores as it does on the whole lower-cased text.
TEST(FuzzySearch, LongContentScoresLikeItsWholeSearchForm)
{
    const QChar high(char16_t(0xd800));
    const QString pieces[] = {
        u" Needle"_s,          u"xNEEDLE"_s,      u".needle"_s,
        u"\U0001F600needle"_s, u" n\u00e9edle"_s, u"x"_s + high + u" needle"_s,
    };
    const QString queries[] = {u"needle"_s, u"n\u00e9edle"_s, u"\U0001F600needle"_s, u"a needle"_s};
    const std::pair<qsizetype, qsizetype> cases[] = {
        {5000, 990}, {30'000, 990}, {12'000, 5090}, {30'000, 9190}};
    for (const auto &[length, from] : cases) {
        for (qsizetype at = from; at <= from + 50; ++at) {
            for (const QString &piece : pieces) {
                QString content = QString(at, u'a') + piece;
                content += QString(length - content.size(), u'b');
                const QString form = FuzzySearch::lowercasedForSearch(content);
                for (const QString &query : queries) {
                    ASSERT_EQ(FuzzySearch::score(searchItem(content), query),
                              FuzzySearch::scoreField(form, query, 10))
                        << length << " " << at << " " << piece.toStdString() << " / "
                        << query.toStdString();
                }
                const QString prefix = form.first(at + 2);
                ASSERT_EQ(FuzzySearch::score(searchItem(content), prefix), 800)
                    << length << " " << at;
            }
        }
    }
}

TEST(FuzzySearch, ScoreFieldTakesLowerCasedFields)
{
    EXPECT_EQ(FuzzySearch::scoreField(u""_s, u"a"_s, 10), 0);
    EXPECT_EQ(FuzzySearch::scoreField(u"abc"_s, u""_s, 10), 0);
    EXPECT_EQ(FuzzySearch::scoreField(u"abc"_s, u"abc"_s, 7), 700);
    EXPECT_EQ(FuzzySearch::scoreField(u"x abc"_s, u"abc"_s, 4), 280);
}

// Lists long enough to be scored on several threads give the same order as short ones.
TEST(FuzzySearch, LongListsRankLikeShortOnes)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < 3000; ++i) {
        const QString body = QString(200, u'x');
        QString content = (i % 7 == 0)   ? u"report "_s + body
                          : (i % 5 == 0) ? body + u" report"_s
                          : (i % 3 == 0) ? u"r-e-p-o-r-t"_s
                                         : body;
        items.append(searchItem(content + QString::number(i), i % 11));
    }
    const QList<ClipboardItem> found = FuzzySearch::search(u"report"_s, items);
    for (int i = 1; i < found.size(); ++i) {
        const int before = FuzzySearch::score(found[i - 1], u"report"_s);
        const int after = FuzzySearch::score(found[i], u"report"_s);
        ASSERT_GE(before, after);
        if (before == after) {
            ASSERT_GE(found[i - 1].timestamp, found[i].timestamp);
        }
    }
    qsizetype matching = 0;
    for (const ClipboardItem &item : items)
        matching += FuzzySearch::score(item, u"report"_s) >= 1;
    EXPECT_EQ(found.size(), matching);
}

} // namespace
} // namespace sw
