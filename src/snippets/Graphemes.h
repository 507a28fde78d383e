#pragma once

#include <QList>
#include <QString>

namespace sw {

// Text compared the way people read it: whole user-perceived characters (grapheme clusters),
// canonically equivalent spellings equal.

// The text in composed form (NFC), the form every comparison here uses.
QString comparableText(const QString &text);
// The positions where characters start, and the text's length last.
QList<qsizetype> graphemeBoundaries(const QString &text);
qsizetype graphemeCount(const QString &text);
// Whether `text` (comparable form, with its boundaries) ends with `suffix` made of whole
// characters.
bool endsWithCharacters(const QString &text, const QList<qsizetype> &boundaries,
                        const QString &suffix);
// Whether `text` starts with `prefix` made of whole characters; both in any form.
bool startsWithCharacters(const QString &text, const QString &prefix);

} // namespace sw
