#include "preview/TextStatistics.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace TextStatistics;

struct CountCase
{
    const char16_t *text;
    qint64 characters;
    qint64 words;
    qint64 lines;
};

TEST(TextStatisticsTest, CountsCharactersWordsAndLines)
{
    const CountCase cases[] = {
        {u"", 0, 0, 0},
        {u"abc", 3, 1, 1},
        {u"ab c\nd", 6, 3, 2},
        {u"   ", 3, 0, 1},
        // CR LF is one character but two line breaks.
        {u"one\r\ntwo", 7, 2, 3},
        {u"end\n", 4, 1, 2},
        // Vertical tab, form feed, next line, line and paragraph separators all break lines.
        {u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f", 11, 6, 6},
        // Grapheme clusters: an accent on its letter, a flag of two symbols.
        {u"e\u0301 \U0001F1E9\U0001F1EA", 3, 2, 1},
        {u"tab\tseparated", 13, 2, 1},
    };
    for (const CountCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(characterCount(text), c.characters);
        EXPECT_EQ(wordCount(text), c.words);
        EXPECT_EQ(lineCount(text), c.lines);
    }
}

TEST(TextStatisticsTest, CharactersAreAlwaysPluralWordsAndLinesSingularForOne)
{
    EXPECT_EQ(charactersText(0), QStringLiteral("0 characters"));
    EXPECT_EQ(charactersText(1), QStringLiteral("1 characters"));
    EXPECT_EQ(wordsText(1), QStringLiteral("1 word"));
    EXPECT_EQ(wordsText(0), QStringLiteral("0 words"));
    EXPECT_EQ(linesText(1), QStringLiteral("1 line"));
    EXPECT_EQ(linesText(2), QStringLiteral("2 lines"));
    EXPECT_EQ(charactersText(1234567890123LL), QStringLiteral("1234567890123 characters"));
}

} // namespace
} // namespace sw
