#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace sw {

// What counts as "no formatting" in edited text: the editor's base font and the desktop's own
// text colours (text drawn in those is stored without a colour, so it follows light and dark).
struct RichTextDefaults
{
    QString family;
    double pointSize = 13.0;
    QList<QColor> textColors;

    // The application font's family at 13 points, and the palette's text colours.
    static RichTextDefaults fromApplication();
};

// Whether edited text carries formatting worth keeping as rich text: bold or italic, another
// size or family, underline or strike-through, a link, a background, super- or subscript, a
// colour of its own, a list, or alignment other than left.
bool hasRichFormatting(const QTextDocument &document, const RichTextDefaults &defaults);

// RTF bytes of the text, without the desktop's text colours; nothing when it cannot be written.
std::optional<QByteArray> makeRTFData(const QTextDocument &document,
                                      const RichTextDefaults &defaults);

} // namespace sw
