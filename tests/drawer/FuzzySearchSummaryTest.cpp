#include "drawer/search/FuzzySearch.h"
#include "drawer/search/SearchSummary.h"
#include "drawer/search/SearchSummaryCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace sw {
namespace {

// Pieces of text the random contents and queries are made of: ASCII words in every case, word
// starts, spaces and line breaks, accents precomposed and combining, letters whose lower case
// is longer or shorter in UTF-8, emoji alone and joined, CJK.
const QStringList plainPieces = {
    u"report"_s, u"Budget"_s, u"REVIEW"_s, u"needle"_s, u"x"_s,      u"q"_s,    u"zebra"_s,
    u" "_s,      u"  "_s,     u"\t"_s,     u"."_s,      u"/"_s,      u"\n"_s,   u"é"_s,
    u"Größe"_s,  u"İ"_s,      u"ß"_s,      u"ΣΑΣ"_s,    u"\u212a"_s, u"漢字"_s, u"\U0001F44D"_s,
};
const QStringList joiningPieces = {
    u"\r\n"_s,
    u"e\u0301"_s,
    u"\U0001F44D\U0001F3FD"_s,
    u"\U0001F468\u200D\U0001F469"_s,
};

QString randomText(std::mt19937 &random, qsizetype length, bool joining)
{
    const QStringList pieces = joining ? plainPieces + joiningPieces : plainPieces;
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString text;
    while (text.size() < length)
        text += pieces[pick(random)];
    return text;
}

ClipboardItem item(const QString &content, qint64 secondsAgo)
{
    ClipboardItem item;
    item.content = content;
    item.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 - secondsAgo, Qt::UTC);
    return item;
}

QList<QUuid> ids(const QList<ClipboardItem> &items)
{
    QList<QUuid> out;
    for (const ClipboardItem &item : items)
        out << item.id;
    return out;
}

// The ranking search() must give, from score(), which never reads a summary.
QList<QUuid> expectedRanking(const QList<ClipboardItem> &items, const QString &query)
{
    if (FuzzySearch::normalizedQuery(query).isEmpty())
        return ids(items);
    struct Scored
    {
        qsizetype index;
        int score;
    };
    std::vector<Scored> kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (const int score = FuzzySearch::score(items[i], query); score >= 1)
            kept.push_back({i, score});
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return items[a.index].timestamp > items[b.index].timestamp;
    });
    QList<QUuid> ranked;
    for (const Scored &scored : kept)
        ranked << items[scored.index].id;
    return ranked;
}

// A run of 1 to 12 units from a random place of the text, at times lower- or upper-cased,
// padded with spaces, or with one piece changed so that it most likely occurs nowhere.
QString randomQuery(std::mt19937 &random, const QString &text)
{
    const qsizetype places[] = {0, 500, 1020, 4100, 19'990, text.size() / 2};
    const qsizetype at =
        std::min(places[random() % std::size(places)] + qsizetype(random() % 40), text.size() - 1);
    QString query = text.mid(at, 1 + random() % 12);
    switch (random() % 6) {
    case 0:
        query = query.toUpper();
        break;
    case 1:
        query = u"  "_s + query + u"\t"_s;
        break;
    case 2:
        query[random() % query.size()] = u'#';
        break;
    case 3:
        query += plainPieces[random() % plainPieces.size()];
        break;
    default:
        break;
    }
    return query;
}

// For any form and query: a summary never says "cannot" of a query that occurs in the form, nor
// of one whose bytes all occur there; and it does say so of a byte the form lacks.
TEST(SearchSummary, NeverRejectsWhatTheFormHolds)
{
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray form;
        if (round % 3 == 0) {
            // Raw bytes from a small alphabet, so that pairs and triples both occur and do not.
            const int alphabet = 2 + int(random() % 12);
            form.resize(qsizetype(random() % 3000));
            for (char &c : form)
                c = char(0x61 + random() % alphabet);
        } else {
            form = randomText(random, 1 + random() % 6000, round % 2).toLower().toUtf8();
        }
        const SearchSummary summary = SearchSummary::of(form);
        ASSERT_EQ(summary.formSize(), form.size());
        for (int q = 0; q < 40; ++q) {
            QByteArray query;
            if (q % 2 && !form.isEmpty()) {
                const qsizetype at = qsizetype(random() % form.size());
                query = form.mid(at, 1 + random() % 10);
            } else {
                query.resize(1 + qsizetype(random() % 5));
                for (char &c : query)
                    c = char(0x61 + random() % 14);
            }
            const bool bytesOccur =
                std::ranges::all_of(query, [&](char c) { return form.contains(c); });
            if (form.contains(query)) {
                ASSERT_TRUE(summary.mayContain(query)) << form.size() << " " << query.data();
            }
            if (bytesOccur) {
                ASSERT_TRUE(summary.mayHoldBytesOf(query)) << query.data();
            } else {
                ASSERT_FALSE(summary.mayContain(query) || summary.mayHoldBytesOf(query));
            }
        }
    }
    EXPECT_TRUE(SearchSummary::of("").mayContain(""));
    EXPECT_FALSE(SearchSummary::of("ab").mayContain("abc"));
    EXPECT_FALSE(SearchSummary::of("report draft").mayContain("qx"));
}

class SearchWithSummaries : public ::testing::Test
{
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        FuzzySearch::waitForSummaries();
        SearchSummaryCache::shared().clear();
    }

    // A search, and then the summaries it asked for.
    static QList<ClipboardItem> searchAndSummarise(const QString &query,
                                                   const QList<ClipboardItem> &items)
    {
        QList<ClipboardItem> found = FuzzySearch::search(query, items);
        FuzzySearch::waitForSummaries();
        return found;
    }
};

// Searching with summaries kept gives exactly what scoring every item gives, whether the
// summaries were made after an earlier search or are being made meanwhile.
TEST_F(SearchWithSummaries, FindsWhatScoringEveryItemFinds)
{
    std::mt19937 random(11);
    QList<ClipboardItem> items;
    const qsizetype lengths[] = {300, 2500, 4096, 5000, 12'000, 20'000, 23'000};
    for (int i = 0; i < 42; ++i) {
        const qsizetype length = lengths[i % std::size(lengths)] + qsizetype(random() % 300);
        ClipboardItem next = item(randomText(random, length, i % 3 == 0), i % 5);
        if (i % 7 == 1)
            next.linkMetadata =
                std::make_shared<LinkMetadata>(u"Needle Release Notes"_s, QUrl(), false, false);
        if (i % 7 == 2)
            next.fileURLs = QList<QUrl>{QUrl(u"file:///tmp/Zebra%20Report.pdf"_s)};
        if (i % 7 == 3)
            next.sourceApp = SourceApp{u"org.acme.QxEditor"_s, u"Größe Writer"_s};
        items.append(next);
    }
    const QString fixedQueries[] = {
        u"zebra"_s, u"qx"_s,       u"needle"_s, u"NEEDLE review"_s, u"  report\t"_s,
        u"é"_s,     u"e\u0301"_s,  u"\r\n"_s,   u"\U0001F44D"_s,    u"größe"_s,
        u"σας"_s,   u"i\u0307"_s,  u"k"_s,      u"漢字"_s,          u"text"_s,
        u"pdf"_s,   u"qxeditor"_s, u"#"_s,      u"needle#"_s,       u"r-e-p"_s,
    };
    QStringList queries(std::begin(fixedQueries), std::end(fixedQueries));
    for (int q = 0; q < 160; ++q)
        queries << randomQuery(random, items[random() % items.size()].content.whole().text());

    int ruledOut = 0;
    for (qsizetype q = 0; q < queries.size(); ++q) {
        if (q % 16 == 0)
            TearDown();
        const QString &query = queries[q];
        const QList<QUuid> expected = expectedRanking(items, query);
        ASSERT_EQ(ids(FuzzySearch::search(query, items)), expected) << query.toStdString();
        ASSERT_EQ(ids(searchAndSummarise(query, items)), expected) << query.toStdString();
        ASSERT_EQ(ids(FuzzySearch::search(query, items)), expected) << query.toStdString();
        const QByteArray normalized = FuzzySearch::normalizedQuery(query).toUtf8();
        const SearchSummaryCache::Reader cache(SearchSummaryCache::shared());
        for (const ClipboardItem &each : items) {
            if (const SearchSummary *summary = cache.find(each.content.whole().text()))
                ruledOut += !summary->mayContain(normalized);
        }
    }
    // The summaries were made and did rule items out.
    EXPECT_GT(ruledOut, 100);
}

// A summary covers the searched prefix to its last byte, however the text is cut.
TEST_F(SearchWithSummaries, SummaryEndsWhereTheSearchedPrefixEnds)
{
    struct Row
    {
        const char *what;
        QString content;
        QString query;
    };
    const Row rows[] = {
        {"whole text", QString(8000, u'a') + u"zq"_s, u"zq"_s},
        {"ending in a surrogate pair", QString(7000, u'a') + u"\U0001F44D"_s, u"\U0001F44D"_s},
        {"cut by counting code points", QString(19'998, u'a') + u"zq"_s + QString(5000, u'b'),
         u"zq"_s},
        {"cut by the character rules",
         QString(19'997, u'a') + u"e\u0301zq\r\n"_s + QString(5000, u'b'), u"zq"_s},
    };
    for (const Row &row : rows) {
        // Found only at the end, so read in full, and then summarised (a long text once its
        // search form is kept, in the background).
        const QList<ClipboardItem> items = {item(row.content, 0)};
        ASSERT_EQ(searchAndSummarise(row.query, items).size(), 1) << row.what;
        ASSERT_EQ(SearchSummaryCache::shared().count(), 1) << row.what;
        EXPECT_EQ(FuzzySearch::search(row.query, items).size(), 1) << row.what;
        TearDown();
    }
}

// A summary belongs to one text, not to an item: a content changed in place, or replaced by an
// equal-length text, is read again.
TEST_F(SearchWithSummaries, ChangedContentIsReadAgain)
{
    QList<ClipboardItem> items = {item(QString(6000, u'a'), 0)};
    EXPECT_TRUE(searchAndSummarise(u"needle"_s, items).isEmpty());
    EXPECT_EQ(SearchSummaryCache::shared().count(), 1);

    items[0].content = items[0].content.whole().text().replace(3000, 6, u"needle"_s);
    EXPECT_EQ(searchAndSummarise(u"needle"_s, items).size(), 1);

    items[0].content = QString(6000, u'b');
    EXPECT_TRUE(searchAndSummarise(u"needle"_s, items).isEmpty());
    items[0].content = QString(5994, u'b') + u"needle"_s;
    EXPECT_EQ(searchAndSummarise(u"needle"_s, items).size(), 1);
}

// A text over a buffer it does not own can change without detaching, so it gets no summary.
TEST_F(SearchWithSummaries, TextOverForeignBufferIsNeverSummarised)
{
    std::vector<char16_t> buffer(6000, u'a');
    QList<ClipboardItem> items = {
        item(QString::fromRawData(reinterpret_cast<const QChar *>(buffer.data()),
                                  qsizetype(buffer.size())),
             0)};
    EXPECT_TRUE(searchAndSummarise(u"needle"_s, items).isEmpty());
    EXPECT_EQ(SearchSummaryCache::shared().count(), 0);
    std::copy_n(u"needle", 6, buffer.begin() + 100);
    EXPECT_EQ(searchAndSummarise(u"needle"_s, items).size(), 1);
}

// The cache keeps a text alive only while others hold it too.
TEST_F(SearchWithSummaries, SummariesOfGoneTextsAreDropped)
{
    QList<ClipboardItem> history;
    for (int i = 0; i < 5; ++i)
        history.append(item(QString(5000 + i, u'a'), i));
    searchAndSummarise(u"zebra"_s, history);
    EXPECT_EQ(SearchSummaryCache::shared().count(), 5);

    // Another list leaves the history's summaries alone while the history holds its texts.
    const QList<ClipboardItem> pinboard = {item(QString(7000, u'c'), 0)};
    searchAndSummarise(u"zebra"_s, pinboard);
    EXPECT_EQ(SearchSummaryCache::shared().count(), 6);

    history.remove(0, 3);
    searchAndSummarise(u"zebra"_s, pinboard);
    EXPECT_EQ(SearchSummaryCache::shared().count(), 3);
}

} // namespace
} // namespace sw
