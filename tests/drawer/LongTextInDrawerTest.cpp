#include "support/CoreFixture.h"

#include "core/HistoryStore.h"
#include "core/LongTextFile.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/drag/CardDragPayload.h"
#include "drawer/search/FuzzySearch.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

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
        for (const QString &query : {QStringLiteral("needle"), QStringLiteral("zzz")})
            EXPECT_EQ(FuzzySearch::score(item, query), FuzzySearch::score(held, query))
                << query.toStdString();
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
}

// The card's count of characters is the boundary finder's, at the edges of its fast path too.
TEST_F(LongTextInDrawerTest, CharacterCountIsTheBoundaryFinders)
{
    const QString texts[] = {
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
    };
    for (const QString &text : texts) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype characters = 0;
        while (finder.toNextBoundary() != -1)
            ++characters;
        EXPECT_EQ(ItemText::characterCount(text), text.isEmpty() ? 0 : characters)
            << text.toStdString();
    }
}

// What the drawer shows of a long text while searching never reads it back from disk.
TEST_F(LongTextInDrawerTest, SearchCardsAndSummariesNeverReadTheFile)
{
    QStringList texts;
    for (int i = 0; i < 6; ++i) {
        QString text = QStringLiteral("%1 caf\u00e9 \u20ac ").arg(i);
        while (text.size() < 60000)
            text += QStringLiteral("quick brown fox \u65e5\u672c ");
        texts.append(text);
    }
    const QList<ClipboardItem> items = stored(texts);
    const quint64 reads = LongTextFile::readCount();
    for (const QString &query : {QStringLiteral("q"), QStringLiteral("quick"),
                                 QStringLiteral("fox \u65e5"), QStringLiteral("zebra")}) {
        EXPECT_FALSE(FuzzySearch::search(query, items).isEmpty() && query != u"zebra");
        FuzzySearch::waitForSummaries();
    }
    for (const ClipboardItem &item : items) {
        EXPECT_FALSE(item.content.isHeld());
        CardTexts::previewText(item.content.head());
        CardTexts::cornerBadgeText(item, std::nullopt);
        CardTexts::accessibilityDescription(item, std::nullopt);
    }
    EXPECT_EQ(LongTextFile::readCount(), reads);
}

} // namespace
} // namespace sw
