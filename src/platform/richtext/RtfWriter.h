#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>

#include <vector>

class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextList;

namespace sw::richtext {

struct RtfWriteOptions
{
    // Text colours written as no colour: a run whose foreground equals one of these (RGBA) gets
    // no \cf, so every reader shows it in its own text colour. Pass the palette's text colours
    // to store rich text "without the system text colours"; explicit colours are kept.
    QList<QColor> omittedForegrounds;

    RtfWriteOptions &omitForeground(const QColor &color)
    {
        omittedForegrounds.append(color);
        return *this;
    }
};

// Writes a QTextDocument as plain RTF 1.x in the form macOS and Word write (\ansi, code page
// 1252, non-ASCII as \uN with a 1252 or '?' fallback); RtfReader and LibreOffice read it back
// with every format kept: fonts, sizes, bold, italic,
// underline kinds, strike-through, text and background colours, links (HYPERLINK fields),
// superscript and subscript, alignment, paragraph indents and spacing, line breaks, tabs and
// lists (a list table plus the marker text for readers without lists). Images, tables and
// frames are not written; table cells come out as paragraphs.
// Safe from any thread for a document no other thread changes meanwhile.
class RtfWriter
{
public:
    static QByteArray write(const QTextDocument &document, const RtfWriteOptions &options = {});

private:
    struct RunState
    {
        int font = -1;
        int halfPoints = 0;
        int foreground = 0;
        int background = 0;
        quint8 underline = 0; // QTextCharFormat::UnderlineStyle
        quint8 vertical = 0;  // QTextCharFormat::VerticalAlignment
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool operator==(const RunState &) const = default;
    };

    struct ParagraphState
    {
        int list = 0; // \ls, 0 = not in a list
        int level = 0;
        int leftIndent = 0; // twips
        int rightIndent = 0;
        int firstIndent = 0;
        int spaceBefore = 0;
        int spaceAfter = 0;
        quint8 alignment = 0; // 0 left, 1 centre, 2 right, 3 justified
        bool operator==(const ParagraphState &) const = default;
    };

    struct ListInfo
    {
        int style = 0; // QTextListFormat::Style
        int levels = 1;
    };

    RtfWriter(const QTextDocument &document, const RtfWriteOptions &options);
    QByteArray run();
    void writeBlock(const QTextBlock &block, bool first);
    void writeParagraph(const ParagraphState &state);
    void writeListText(const QTextBlock &block, const QTextList &list);
    void writeRunState(const RunState &target);
    void writeText(QStringView text);
    void word(const char *name);
    void word(const char *name, int parameter);
    QByteArray header() const;

    ParagraphState paragraphStateFor(const QTextBlock &block);
    RunState runStateFor(const QTextCharFormat &format);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &color);
    int listIndex(const QTextList *list);

    const QTextDocument &m_document;
    const RtfWriteOptions &m_options;
    QByteArray m_body;
    bool m_needsDelimiter = false;
    RunState m_current;
    ParagraphState m_paragraph;
    QStringList m_fonts; // index = \f number; 0 is the document's default family
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colors; // index + 1 = \cf number
    QHash<QRgb, int> m_colorIndex;
    std::vector<ListInfo> m_lists; // index + 1 = \ls number
    QHash<const QTextList *, int> m_listIndex;
};

} // namespace sw::richtext
