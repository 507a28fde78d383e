/*
 * Keeps code text beside a sorted list of token runs and derives everything else from the two.
 * Whatever no run covers is plain. Colours are looked up per call from the token and the
 * appearance passed in, either as ranges over the unchanged text or as a document built from
 * pieces of it.
 */
#include "ui/HighlightedCode.h"

#include "ui/SyntaxHighlighter.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace sw {

HighlightedCode::HighlightedCode(QString text, QList<Run> runs)
    : m_text(std::move(text))
    , m_runs(std::move(runs))
{
}

HighlightedCode::Token HighlightedCode::tokenAt(qsizetype position) const
{
    // The search finds the first run starting after the position, so the one before it is the only
    // candidate. With runs at 0 (length 3) and 8 (length 2), position 9 lands in the second, while
    // 5 falls back to the first, lies past its end and is plain.
    auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), position,
                               [](qsizetype p, const Run &run) { return p < run.start; });
    if (it == m_runs.cbegin())
        return Token::Plain;
    --it;
    return position < it->start + it->length ? it->token : Token::Plain;
}

QList<QTextLayout::FormatRange> HighlightedCode::formats(ColorAppearance appearance) const
{
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(m_runs.size());
    for (const Run &run : m_runs) {
        QTextLayout::FormatRange range;
        range.start = int(run.start);
        range.length = int(run.length);
        range.format.setForeground(SyntaxHighlighter::color(run.token, appearance));
        ranges.append(range);
    }
    return ranges;
}

QTextDocument *HighlightedCode::toDocument(ColorAppearance appearance, QObject *parent) const
{
    auto *document = new QTextDocument(parent);
    document->setDefaultFont(SyntaxHighlighter::font());
    QTextCursor cursor(document);
    // One edit block groups the insertions, so the document handles them as a single change.
    cursor.beginEditBlock();
    // Inserted piece by piece, so that line breaks the document folds (CR LF) cannot shift a
    // colour onto the wrong characters.
    qsizetype position = 0;
    // Passed explicitly for the gaps, since the cursor would otherwise carry on with the colour of
    // the run before.
    const QTextCharFormat plain;
    for (const Run &run : m_runs) {
        if (run.start > position)
            cursor.insertText(m_text.mid(position, run.start - position), plain);
        QTextCharFormat format;
        format.setForeground(SyntaxHighlighter::color(run.token, appearance));
        cursor.insertText(m_text.mid(run.start, run.length), format);
        position = run.start + run.length;
    }
    if (position < m_text.size())
        cursor.insertText(m_text.mid(position), plain);
    cursor.endEditBlock();
    return document;
}

} // namespace sw
