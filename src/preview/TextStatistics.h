#pragma once

#include <QString>
#include <QStringView>

namespace sw::TextStatistics {

// The counts shown under a text in the preview and the editor. Safe from any thread.

// User-perceived characters (grapheme clusters).
qint64 characterCount(QStringView text);
// Runs of characters that are neither white space nor line breaks.
qint64 wordCount(QStringView text);
// 0 for the empty text; else the pieces between line-break characters (LF, VT, FF, CR, NEL,
// LS, PS), empty pieces kept, so CR LF counts as two breaks.
qint64 lineCount(QStringView text);

// "%lld characters" (always plural), "1 word" / "n words", "1 line" / "n lines".
QString charactersText(qint64 count);
QString wordsText(qint64 count);
QString linesText(qint64 count);

} // namespace sw::TextStatistics
