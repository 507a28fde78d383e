#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace sw {

// Rich text sizes its fonts in points, and our views take a point as one device-independent
// pixel, as all of their other text does: 13-point text is drawn 13 px high in the card, the
// preview and the editor alike. Text without a size of its own has the base size.
inline constexpr int RichTextBaseSize = 13;

// The application font's family at the base size in pixels. Main thread only.
QFont richTextBaseFont();

// Makes a document read from RTF look as every view shows rich text: each point size becomes
// the same number of pixels, and text without a size gets the base font.
void useScreenSizes(QTextDocument &document);

// What counts as "no formatting" in edited text: the editor's base font and the desktop's own
// text colours (text drawn in those is stored without a colour, so it follows light and dark).
struct RichTextDefaults
{
    QString family;
    double pointSize = RichTextBaseSize;
    QList<QColor> textColors;

    // The application font's family at the base size, and the palette's text colours.
    static RichTextDefaults fromApplication();
};

// Whether edited text carries formatting worth keeping as rich text: bold or italic, another
// size or family, underline or strike-through, a link, a background, super- or subscript, a
// colour of its own, a list, or alignment other than left.
bool hasRichFormatting(const QTextDocument &document, const RichTextDefaults &defaults);

// RTF bytes of the text as it shows (pixel sizes written as points, text without a size at
// the base size, so other readers show it as the editor did), without the desktop's text
// colours; nothing when it cannot be written.
std::optional<QByteArray> makeRTFData(const QTextDocument &document,
                                      const RichTextDefaults &defaults);

} // namespace sw
