/*
 * Compares text by whole characters: a matching prefix or suffix counts only if its edge is a
 * grapheme boundary. endsWithCharacters takes the boundaries from its caller, so one list can
 * serve many suffixes; startsWithCharacters normalizes both texts and finds its own.
 */
#include "snippets/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace sw {

QString comparableText(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    if (text.isEmpty()) {
        boundaries.append(0);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder returns -1 after the end, so the length goes in last: "ab" gives 0, 1, 2, hence
    // the count's minus one.
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

qsizetype graphemeCount(const QString &text)
{
    return graphemeBoundaries(text).size() - 1;
}

bool endsWithCharacters(const QString &text, const QList<qsizetype> &boundaries,
                        const QString &suffix)
{
    if (suffix.isEmpty() || !text.endsWith(suffix))
        return false;
    // With "\r\n" (boundaries 0, 2), the suffix "\n" starts at 1 and fails.
    return std::binary_search(boundaries.cbegin(), boundaries.cend(), text.size() - suffix.size());
}

bool startsWithCharacters(const QString &text, const QString &prefix)
{
    const QString whole = comparableText(text);
    const QString start = comparableText(prefix);
    if (!whole.startsWith(start))
        return false;
    const QList<qsizetype> boundaries = graphemeBoundaries(whole);
    return std::binary_search(boundaries.cbegin(), boundaries.cend(), start.size());
}

} // namespace sw
