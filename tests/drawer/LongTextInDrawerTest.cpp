#include "support/CoreFixture.h"

#include "core/HistoryStore.h"
#include "core/LongTextFile.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/drag/CardDragPayload.h"
#include "drawer/search/FuzzySearch.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace sw {
namespace {

// Long texts that only the history file holds whole: search and cards read their head and
// find what they found in the whole text; a drag carries the whole text.
class LongTextInDrawerTest : public test::CoreFixture
{
protected:
    // Saved and loaded back, so the items hold only their heads.
    QList<ClipboardItem> stored(const QStringList &texts)
    {
        QList<ClipboardItem> items;
        for (const QString &text : texts) {
            ClipboardItem item;
            item.content = text;
            item.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
            items.append(item);
        }
        HistoryStore(historyPath(), *rtf, scheduler, scheduler).saveNow(items);
        return HistoryStore(historyPath(), *rtf, scheduler, scheduler).load();
    }
};

TEST_F(LongTextInDrawerTest, SearchCardsAndDragSeeTheWholeText)
{
    // Cut points that depend on characters: line ends of two code points, marks, joined emoji,
    // jamo, and the needle just inside and just past the 20,000 characters search reads.
    const auto build = [](const QString &piece, qsizetype needleAt) {
        QString text;
        while (text.size() < 120000)
            text += piece;
        text.insert(needleAt, QStringLiteral("needle"));
        return text;
    };
    const QStringList texts = {
        build(QStringLiteral("plain words "), 19990),
        build(QStringLiteral("ab\r\n"), 26660),
        build(QStringLiteral("e\u0301\u0302x y "), 30000),
        build(QStringLiteral("a\U0001F469\u200D\U0001F4BBb "), 19000),
        build(QStringLiteral("\u1100\u1161\u11a8 z "), 40000),
        build(QStringLiteral("\u65e5\u672c\u8a9e "), 20001),
    };
    const QList<ClipboardItem> items = stored(texts);
    ASSERT_EQ(items.size(), texts.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const ClipboardItem &item = items[i];
        ClipboardItem held = item;
        held.content = texts[i] + QString(); // a text in memory, as before
        EXPECT_FALSE(item.content.isHeld());

        EXPECT_EQ(FuzzySearch::lowercasedForSearch(item.content.head()),
                  FuzzySearch::lowercasedForSearch(texts[i]));
        for (const QString &query : {QStringLiteral("needle"), QStringLiteral("zzz")}) {
            // What the content scores by the search form of the whole text.
            const int expected =
                FuzzySearch::scoreField(FuzzySearch::lowercasedForSearch(texts[i]), query, 10);
            EXPECT_EQ(FuzzySearch::score(item, query), expected) << query.toStdString();
            EXPECT_EQ(FuzzySearch::score(held, query), expected) << query.toStdString();
        }
        EXPECT_EQ(CardTexts::previewText(item.content.head()), CardTexts::previewText(texts[i]));
        EXPECT_EQ(CardTexts::accessibilityDescription(item, std::nullopt),
                  CardTexts::accessibilityDescription(held, std::nullopt));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, texts[i]);
        int characters = 0;
        while (finder.toNextBoundary() != -1)
            ++characters;
        EXPECT_EQ(CardTexts::cornerBadgeText(item, std::nullopt), QString::number(characters));
        EXPECT_EQ(CardTexts::cornerBadgeText(held, std::nullopt), QString::number(characters));

        CardDragPayload payload(item, nullptr, nullptr);
        EXPECT_TRUE(payload.text() == texts[i]);
    }
    // A search finds the same before and after the contents are summarised.
    for (const QString &query :
         {QStringLiteral("needle"), QStringLiteral("neeedle"), QStringLiteral("zzz")}) {
        // Best first; the items are equally old, so equal scores keep the list's order.
        std::multimap<int, QString, std::greater<>> byScore;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const int score =
                FuzzySearch::scoreField(FuzzySearch::lowercasedForSearch(texts[i]), query, 10);
            if (score > 0)
                byScore.emplace(score, items[i].content.identity());
        }
        QStringList expected;
        for (const auto &[score, identity] : byScore)
            expected.append(identity);
        for (int round = 0; round < 2; ++round) {
            QStringList found;
            for (const ClipboardItem &item : FuzzySearch::search(query, items))
                found.append(item.content.identity());
            EXPECT_EQ(found, expected) << query.toStdString() << " round " << round;
            FuzzySearch::waitForSummaries();
        }
    }
}

// The boundary finder's count, but for the boundaries it can find inside a surrogate pair (a
// spacing vowel before an emoji): no character ends halfway through a code point.
qsizetype finderCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    for (qsizetype at; (at = finder.toNextBoundary()) != -1;)
        characters += !(at > 0 && at < text.size() && text[at - 1].isHighSurrogate() &&
                        text[at].isLowSurrogate());
    return characters;
}

// The card's count of characters is the boundary finder's, and so is where each count ends, at
// the edges of the fast paths too: every pair of code points of the kinds that join or part,
// alone and between letters.
TEST_F(LongTextInDrawerTest, CharacterCountIsTheBoundaryFinders)
{
    QStringList texts = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("\r\n\r\r\n\n"),
        QStringLiteral("\u0301a\u0301"),
        QStringLiteral("a\r\u0301\n\u0301"),
        QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1E9x\U0001F1EA"),
        QStringLiteral("\u0600a\u0600"),
        QStringLiteral("\u00a9\u200d\U0001F600 x\u200d\u00e9"),
        QStringLiteral("\u1100\u1161\u11a8\u1100 \uac00\u11a8"),
        QStringLiteral("0123456789abcdef\u0301 0123456789abcde\r\n0123456789\u65e5"),
        QStringLiteral("\u65e5\u672c\u8a9e \u20ac12 \u03b1\u0416\U0001F600\U0001F600\u0600"),
    };
    const char32_t kinds[] = {
        U'a',   U'\r',  U'\n',  0x00ad, 0x00e9, 0x0301,  0x0378,  0x03b1,  0x0600,  0x0903,  0x0d4e,
        0x0e33, 0x1100, 0x1161, 0x11a8, 0x200c, 0x200d,  0x2028,  0x20ac,  0x3099,  0x30ab,  0x30fc,
        0x65e5, 0xac00, 0xac01, 0xfe0f, 0xff9e, 0x111c2, 0x1f1e9, 0x1f3fb, 0x1f600, 0xe0061,
    };
    // Line breaks at every place in and across the eight units the fast path reads at once.
    for (int k = 0; k < 18; ++k)
        texts << QString(k, u'a') + QStringLiteral("\r\n") + QString(9, u'b') +
                     QStringLiteral("\r");
    for (const char32_t first : kinds) {
        for (const char32_t second : kinds) {
            const QString pair = QString::fromUcs4(&first, 1) + QString::fromUcs4(&second, 1);
            texts << pair << QStringLiteral("x") + pair + QStringLiteral("y");
        }
    }
    for (const QString &text : texts) {
        EXPECT_EQ(ItemText::characterCount(text), finderCount(text))
            << QStringView(text).toUcs4().size() << " code points: " << text.toStdString();
        // And where each count of characters ends (search cuts long texts so).
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype count = 0;
        for (qsizetype at; (at = finder.toNextBoundary()) != -1;) {
            if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() &&
                text[at].isLowSurrogate())
                continue;
            EXPECT_EQ(ItemText::characterPrefixLength(text, ++count), at)
                << count << " characters of " << text.toStdString();
        }
        EXPECT_EQ(ItemText::characterPrefixLength(text, count + 1), text.size());
        EXPECT_EQ(ItemText::characterPrefixLength(text, 0), 0);
    }
}

// A long text's head holds at least the characters search reads, whatever joins them.
TEST_F(LongTextInDrawerTest, ALongTextsHeadHoldsTheCharactersSearchReads)
{
    for (const QString &piece :
         {QStringLiteral("ab "), QStringLiteral("\u0600a "), QStringLiteral("\u0d4eb\u65e5 "),
          QStringLiteral("e\u0301\r\n"), QStringLiteral("\U0001F469\u200d\U0001F4BB ")}) {
        QString text;
        while (text.size() <= 8 * ItemText::HeadCharacters)
            text += piece;
        const ItemText long_(text);
        ASSERT_TRUE(long_.isLong()) << piece.toStdString();
        EXPECT_TRUE(text.startsWith(long_.head()));
        EXPECT_GT(finderCount(long_.head()), ItemText::HeadCharacters) << piece.toStdString();
        EXPECT_EQ(long_.characterCount(), finderCount(text)) << piece.toStdString();
    }
}

// What the drawer shows of a long text while searching reads it from disk at most five times:
// its head three times for search (its bytes asked for the query, the head read for that search
// alone, and once more to keep its search form in the background) and once for its card, and
// the whole once to count its characters; nothing after that.
TEST_F(LongTextInDrawerTest, SearchCardsAndSummariesReadEachTextOnce)
{
    QStringList texts;
    for (int i = 0; i < 6; ++i) {
        QString text = QStringLiteral("%1 caf\u00e9 \u20ac ").arg(i);
        while (text.size() < 60000)
            text += QStringLiteral("quick brown fox \u65e5\u672c ");
        texts.append(text);
    }
    const QList<ClipboardItem> items = stored(texts);
    const auto searchAndShow = [&] {
        for (const QString &query : {QStringLiteral("q"), QStringLiteral("quick"),
                                     QStringLiteral("fox \u65e5"), QStringLiteral("zebra")}) {
            EXPECT_FALSE(FuzzySearch::search(query, items).isEmpty() && query != u"zebra");
            FuzzySearch::waitForSummaries();
            FuzzySearch::waitForHeads();
        }
        for (const ClipboardItem &item : items) {
            EXPECT_FALSE(item.content.isHeld());
            CardTexts::previewText(item.content.head());
            CardTexts::cornerBadgeText(item, std::nullopt);
            CardTexts::accessibilityDescription(item, std::nullopt);
        }
    };
    const quint64 before = LongTextFile::readCount();
    searchAndShow();
    EXPECT_LE(LongTextFile::readCount(), before + 5 * quint64(items.size()));
    const quint64 reads = LongTextFile::readCount();
    searchAndShow();
    EXPECT_EQ(LongTextFile::readCount(), reads);
}

// A search asks a long text's stored bytes for the query's longest run of characters that stand
// there as in the form before it decodes the head; it finds exactly what the head itself gives:
// ASCII letters in either case, characters outside ASCII whose lower case is ASCII (the Kelvin
// sign, U+0130), ideographs, letters that others lower-case to (capital sharp s, capital and
// titlecase DZ), escapes beside the run, queries with no such run, a match past the head, and
// heads whose bytes per unit change along the text, so that the first bytes read hold too few
// units.
TEST_F(LongTextInDrawerTest, StoredBytesAnswerAsTheHeadWould)
{
    const auto build = [](const QString &start, const QString &piece) {
        QString text = start;
        while (text.size() < 60000)
            text += piece;
        return text;
    };
    QString emojiHead;
    for (int i = 0; i < 19990; ++i)
        emojiHead += u"\U0001F600"_s;
    const QStringList texts = {
        build(u"Document NEEDLE here "_s, u"plain words "_s),
        build(u"\u212Aelvin and X\u0130Z "_s, u"plain words "_s),
        build(u"say \"hello\"\n\tthere a/b "_s, u"more words \\ "_s),
        build(u"\u65e5\u672c\u8a9e caf\u00e9 STRA\u1E9EE \u01C4 \u01C5 "_s, u"\u65e5\u672c "_s),
        build(u"plain "_s, u"words "_s) + u" needle past the head"_s,
        emojiHead + build(u"needle "_s, u"a"_s),
        // Letters with an upper case beyond ASCII, in either case: Cyrillic (whose cases differ
        // in their first byte for some letters), Greek with both sigmas, Latin with accents and
        // the Angstrom sign, which lower-cases to the same letter as the capital A with ring.
        build(u"\u041f\u0420\u0418\u0412\u0415\u0422 \u043c\u0438\u0440 \u0400\u0450 "_s,
              u"\u0441\u043b\u043e\u0432\u0430 "_s),
        build(u"\u03a3\u039f\u03a6\u0399\u0391 \u03bb\u03cc\u03b3\u03bf\u03c2 "_s,
              u"\u03bb\u03ad\u03be\u03b5\u03b9\u03c2 "_s),
        build(u"\u00c5NGSTR\u00d6M \u212Bngstr\u00f6m \u00c9T\u00c9 "_s, u"\u00e9t\u00e9 "_s),
    };
    const QList<ClipboardItem> stored = this->stored(texts);
    ASSERT_EQ(stored.size(), texts.size());
    const QStringList queries = {
        u"needle"_s,
        u"document needle"_s,
        u"kelvin"_s,
        u"xi"_s,
        u"x\u0130z"_s,
        u"\"hello\""_s,
        u"hello\"\n\tthere"_s,
        u"a/b"_s,
        u"\u65e5\u672c\u8a9e"_s,
        u"caf\u00e9 "_s,
        u"words \\"_s,
        u"zebra"_s,
        u"stra\u00dfe"_s,
        u"\u01c6 \u01c6"_s,
        u"\u672c \u65e5"_s,
        u"\u043f\u0440\u0438\u0432\u0435\u0442"_s,
        u"\u0440\u0438\u0432 \u043c\u0438\u0440"_s,
        u"\u0450\u0450"_s,
        u"\u0430\u0440"_s,
        u"\u03c3\u03bf\u03c6\u03b9\u03b1"_s,
        u"\u03bb\u03cc\u03b3\u03bf\u03c2"_s,
        u"\u03bb\u03cc\u03b3\u03bf\u03c3"_s,
        u"\u00e5ngstr\u00f6m \u00e5"_s,
        u"\u00e9t\u00e9 \u00e9t\u00e9"_s,
        u"\u0436\u0443\u043a"_s,
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        ASSERT_TRUE(stored[i].content.isLong()) << i;
        ClipboardItem whole = stored[i];
        whole.content = texts[i];
        for (const QString &query : queries) {
            EXPECT_EQ(FuzzySearch::score(stored[i], query), FuzzySearch::score(whole, query))
                << i << ": " << query.toStdString();
        }
        EXPECT_FALSE(stored[i].content.isHeadInMemory()) << "asked, nothing kept";
    }
}

// A query made only of such characters is scored from the stored bytes wherever they settle the
// score, and scores what the whole text scores: at the start in either case, after a word start
// early or only past the first bytes read, only inside words (Latin, and ideographs with no
// spaces), nowhere; letters right after an escape or an escaped backslash, query bytes inside a
// \u escape, Cyrillic letters whose cases' bytes mix into other letters, a character that
// lower-cases into the query, and occurrences ending at, and crossing, the 20,000th character
// that search reads.
TEST_F(LongTextInDrawerTest, StoredBytesScoreAsTheWholeText)
{
    const auto build = [](const QString &start, const QString &piece, const QString &end = {}) {
        QString text = start;
        while (text.size() < 60000)
            text += piece;
        return text + end;
    };
    const QString xs(19994, u'x');
    const QString es(19994, u'\u00e9');
    const QStringList texts = {
        build(u"Verz\u00f6gern am Anfang "_s, u"und weiter "_s),
        build(u"line\nnorth\tthere\\ntext "_s, u"fill "_s),
        build(u"ab\ncd\tef "_s, u"ab\ncd\tef "_s),
        build(u"\u0460\u0400 \u0461 "_s, u"\u0441\u043b\u043e\u0432\u043e "_s),
        build(u"\u212Aelvin "_s, u"plain words "_s),
        build(u"\u65e5\u672c\u51c6\u5907"_s, u"\u65e5\u672c\u8a9e\u6587\u5b57"_s),
        build(u"\u65e5\u672c. \u51c6\u5907"_s, u"\u65e5\u672c\u8a9e"_s),
        build(QString(5000, u'x') + u" needle "_s, u"lots "_s),
        build(xs + u"needle"_s, u"x"_s),
        build(xs + u"xneedle"_s, u"x"_s),
        build(es + u"needle"_s, u"\u00e9"_s),
        build(es + u"\u00e9needle"_s, u"\u00e9"_s),
        build(xs + u"x"_s, u"x needle "_s),
        build(u"a\u0001verb\u001f.nd "_s, u"fill "_s),
    };
    const QList<ClipboardItem> stored = this->stored(texts);
    ASSERT_EQ(stored.size(), texts.size());
    const QStringList queries = {
        u"v"_s,      u"verz\u00f6gern"_s,
        u"weiter"_s, u"eiter"_s,
        u"n"_s,      u"nor"_s,
        u"ntext"_s,  u"t"_s,
        u"\u0440"_s, u"\u0430"_s,
        u"k"_s,      u"kelvin"_s,
        u"\u51c6"_s, u"\u51c6\u5907"_s,
        u"needle"_s, u"x needle"_s,
        u"e"_s,      u"zzz"_s,
        u"1"_s,      u"0001"_s,
        u"u"_s,      u"1f."_s,
        u"nd"_s,
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        ASSERT_TRUE(stored[i].content.isLong()) << i;
        ClipboardItem whole = stored[i];
        whole.content = texts[i];
        for (const QString &query : queries) {
            EXPECT_EQ(FuzzySearch::score(stored[i], query), FuzzySearch::score(whole, query))
                << i << ": " << query.toStdString();
        }
        EXPECT_FALSE(stored[i].content.isHeadInMemory()) << "asked, nothing kept";
    }
}

// The stored bytes are taken to be the text's when asked for the query; the head they give is
// checked when read. A record changed under us then finds nothing by the bytes written into it.
TEST_F(LongTextInDrawerTest, ARecordChangedUnderUsIsFoundByNeitherText)
{
    QString text = u"first needle "_s;
    while (text.size() < 60000)
        text += u"plain words "_s;
    const QList<ClipboardItem> stored = this->stored({text});
    QFile store(base() + u"/"_s + LongTextFile::StoreName);
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    QByteArray bytes = store.readAll();
    const qsizetype at = bytes.indexOf("first needle");
    ASSERT_GE(at, 0);
    bytes.replace(at, 12, "other haypin");
    ASSERT_TRUE(store.seek(0));
    ASSERT_EQ(store.write(bytes), bytes.size());
    store.close();
    for (const QString &query : {u"needle"_s, u"haypin"_s})
        EXPECT_EQ(FuzzySearch::score(stored[0], query), 0) << query.toStdString();
}

// The forms kept for long texts in one alphabet are smaller than their UTF-8 but score exactly as
// it does: a word at the start, after a word start or inside one, a query mixing ASCII and the
// alphabet, one with a letter the text never holds, and uppercase typed; also for a text of too
// many distinct characters to be kept so, and once the kept forms are summarised.
TEST_F(LongTextInDrawerTest, KeptFormsScoreAsTheWholeText)
{
    const auto build = [](const QString &start, const QString &piece) {
        QString text = start;
        while (text.size() < 40000)
            text += piece;
        return text;
    };
    QString ideographs;
    for (char16_t c = 0x4e00; c < 0x4e00 + 300; ++c)
        ideographs += QChar(c);
    const QStringList texts = {
        build(u"Привет, мир. "_s, u"«Настроенного» файла нет — ошибка 2/ф.ок "_s),
        build(u"Ελληνικά "_s, u"αποτυχημένων αρχείων: ΣΦΆΛΜΑ ς. "_s),
        build(u"नमस्ते "_s, u"फ़ाइल नहीं मिली। "_s),
        build(u"Grüße "_s, u"Verzögern Sie die Übergabe, ça va. "_s),
        build(u"漢字 "_s, ideographs + u" done "_s),
    };
    const QList<ClipboardItem> items = stored(texts);
    const QStringList queries = {
        u"привет"_s,    u"мир"_s,   u"настроенного"_s, u"строен"_s, u"2/ф"_s,
        u"файла нет"_s, u"файлы"_s, u"ok"_s,           u"ΣΦΆΛΜΑ"_s, u"ς. α"_s,
        u"αρχείωνα"_s,  u"फ़ाइल"_s,  u"मिली।"_s,        u"grüße"_s,  u"übergabe"_s,
        u"ça"_s,        u"丁"_s,    u"done"_s,         u"zebra"_s,  u"q"_s,
    };
    FuzzySearch::readHeadsSoon(items);
    FuzzySearch::waitForHeads();
    for (const QString &query : queries) {
        QStringList expected;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const int score = FuzzySearch::scoreField(FuzzySearch::lowercasedForSearch(texts[i]),
                                                      FuzzySearch::normalizedQuery(query), 10);
            EXPECT_EQ(FuzzySearch::score(items[i], query), score)
                << query.toStdString() << " in " << i;
            if (score > 0)
                expected.append(items[i].content.identity());
        }
        expected.sort();
        for (int round = 0; round < 2; ++round) {
            QStringList found;
            for (const ClipboardItem &item : FuzzySearch::search(query, items))
                found.append(item.content.identity());
            found.sort();
            EXPECT_EQ(found, expected) << query.toStdString() << " round " << round;
            FuzzySearch::waitForSummaries();
        }
    }
}

// With the drawer open, the heads a search reads are read in the background before it comes,
// and only their search forms are kept: the heads stay on disk until a card shows one.
TEST_F(LongTextInDrawerTest, HeadsAreReadBeforeTheFirstSearch)
{
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        QString text = QStringLiteral("%1 ").arg(i);
        while (text.size() < 60000)
            text += QStringLiteral("quick brown fox \u65e5\u672c ");
        texts.append(text);
    }
    const QList<ClipboardItem> items = stored(texts);
    for (const ClipboardItem &item : items)
        EXPECT_FALSE(item.content.isHeadInMemory()) << "a loaded text leaves its head on disk";
    FuzzySearch::readHeadsSoon(items);
    FuzzySearch::waitForHeads();
    for (const ClipboardItem &item : items)
        EXPECT_FALSE(item.content.isHeadInMemory());
    const quint64 reads = LongTextFile::readCount();
    EXPECT_EQ(FuzzySearch::search(QStringLiteral("fox"), items).size(), items.size());
    EXPECT_EQ(FuzzySearch::search(QStringLiteral("fox \u65e5\u672c quick"), items).size(),
              items.size());
    EXPECT_EQ(FuzzySearch::search(QStringLiteral("2 quick"), items).size(), 1);
    EXPECT_EQ(LongTextFile::readCount(), reads);
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_TRUE(texts[i].startsWith(items[i].content.head()));
}

} // namespace
} // namespace sw
