/*
 * Counts the characters, words and lines of a text and words the results as labels. Word and line
 * counting share one test for line breaks, so they agree on where a line ends. Nothing is kept
 * between calls.
 */
#include "preview/TextStatistics.h"

#include <QTextBoundaryFinder>

namespace sw::TextStatistics {

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

qint64 characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // Plain ASCII without CR LF pairs has one character per unit.
    bool simple = true;
    // Ends at the first unit that breaks the rule: "a\r\nb" stops at index 1 and goes to the
    // finder, which counts 3 because CR LF is one cluster.
    for (qsizetype i = 0; i < text.size() && simple; ++i) {
        const char16_t c = text.at(i).unicode();
        simple = c < 0x80 && !(c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n');
    }
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qint64 count = 0;
    // At the end of the text the finder returns -1, which ends the loop.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qint64 wordCount(QStringView text)
{
    qint64 count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool separator = c.isSpace() || isLineBreak(c.unicode());
        if (!separator && !inWord)
            ++count;
        // A word is counted on entering it, so "a  b" gives 2 and a trailing space adds nothing.
        inWord = !separator;
    }
    return count;
}

qint64 lineCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // The piece before the first break has no break of its own; "a\n" gives 2.
    qint64 count = 1;
    for (const QChar c : text) {
        if (isLineBreak(c.unicode()))
            ++count;
    }
    return count;
}

QString charactersText(qint64 count)
{
    return QString::asprintf("%lld characters", static_cast<long long>(count));
}

QString wordsText(qint64 count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

QString linesText(qint64 count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

} // namespace sw::TextStatistics
