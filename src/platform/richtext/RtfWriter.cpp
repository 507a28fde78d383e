/*
 * Turns a QTextDocument into RTF by walking its blocks and fragments once. Each block is reduced
 * to a ParagraphState and each fragment to a RunState, and only what differs from the state last
 * written becomes control words. Building those states also registers fonts, colours and lists,
 * whose positions are the numbers used in the body; the header, which holds their tables, can
 * therefore be built only after the body is complete. A flag shared by the output helpers
 * remembers whether the last thing written was a control word that still needs a space before
 * plain text.
 */
#include "platform/richtext/RtfWriter.h"

#include "platform/richtext/RtfByteDecoder.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace sw::richtext {
namespace {

// The largest size written, in half points: 1638 points.
constexpr int MaxHalfPoints = 3276;
constexpr int MaxTwips = 31680;
constexpr int ListIndentTwips = 720;
// Negative, so the first line starts left of the rest: at the outermost level the text sits at 720
// twips and the marker at 360.
constexpr int ListHangTwips = -360;

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// A point is 20 twips, so 36 becomes 720. The clamp works in both directions because a first-line
// indent may be negative.
int toTwips(qreal points)
{
    return std::clamp(qRound(points * 20), -MaxTwips, MaxTwips);
}

// Appends text as RTF: ASCII as it is (\, { and } escaped), everything else as \uN followed by
// its Windows-1252 byte or '?' for readers without Unicode (the document says \uc1).
void appendEscaped(QByteArray &out, QStringView text, bool &needsDelimiter)
{
    // The space is not written yet: if a backslash comes next, it ends the word by itself.
    const auto controlWord = [&](const char *word) {
        out += word;
        needsDelimiter = true;
    };
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            out += '\\';
            out += char(c);
            needsDelimiter = false;
            continue;
        case u'\t':
            controlWord("\\tab");
            continue;
        // Both separators become a line break within the paragraph; \par is written by
        // writeBlock() alone, between blocks.
        case 0x2028:
        case 0x2029:
            controlWord("\\line");
            continue;
        case 0x00A0:
            out += "\\~";
            needsDelimiter = false;
            continue;
        case 0x00AD:
            out += "\\-";
            needsDelimiter = false;
            continue;
        case 0x2011:
            out += "\\_";
            needsDelimiter = false;
            continue;
        default:
            break;
        }
        // Besides control characters this drops the code units Qt puts in a document's text for
        // embedded objects and for the start and end of frames, which have no meaning as text.
        if (isControl(c) || c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1)
            continue;
        if (c < 0x80) {
            // Without the space, \b followed by the text "1" would read as \b1. The reader
            // swallows exactly one space, so text that itself begins with a space needs this one
            // as well.
            if (needsDelimiter) {
                out += ' ';
                needsDelimiter = false;
            }
            out += char(c);
            continue;
        }
        out += "\\u";
        out += QByteArray::number(int(qint16(c)));
        if (const char fallback = RtfByteDecoder::windows1252Byte(c)) {
            static const char Hex[] = "0123456789abcdef";
            out += "\\'";
            out += Hex[(uchar(fallback) >> 4) & 0xF];
            out += Hex[uchar(fallback) & 0xF];
        } else {
            out += '?';
        }
        // The fallback stands between the number and the next character, so no space is needed;
        // one written here would show up as text.
        needsDelimiter = false;
    }
}

// The list of families wins over the older single-family property; the result is empty when
// neither is set, which runStateFor() takes as "no font".
QString familyOf(const QTextCharFormat &format)
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return format.stringProperty(QTextFormat::FontFamily);
}

// What one list style needs in the list table and in the marker text. Callers test bullet for zero
// to tell numbered styles from bulleted ones.
struct ListStyleText
{
    int numberFormat;   // RTF \levelnfc
    const char *marker; // macOS's level marker name
    char16_t bullet;    // 0 for numbered styles
};

ListStyleText listStyleText(int style)
{
    switch (style) {
    case QTextListFormat::ListCircle:
        return {23, "circle", 0x25E6};
    case QTextListFormat::ListSquare:
        return {23, "square", 0x25AA};
    case QTextListFormat::ListDecimal:
        return {0, "decimal", 0};
    case QTextListFormat::ListLowerAlpha:
        return {4, "lower-alpha", 0};
    case QTextListFormat::ListUpperAlpha:
        return {3, "upper-alpha", 0};
    case QTextListFormat::ListLowerRoman:
        return {2, "lower-roman", 0};
    case QTextListFormat::ListUpperRoman:
        return {1, "upper-roman", 0};
    // Disc and any style without a case of its own end up as a round bullet.
    default:
        return {23, "disc", 0x2022};
    }
}

const char *underlineWord(int style)
{
    switch (style) {
    case QTextCharFormat::SingleUnderline:
        return "\\ul";
    case QTextCharFormat::DashUnderline:
        return "\\uldash";
    case QTextCharFormat::DotLine:
        return "\\uld";
    case QTextCharFormat::DashDotLine:
        return "\\uldashd";
    case QTextCharFormat::DashDotDotLine:
        return "\\uldashdd";
    case QTextCharFormat::WaveUnderline:
        return "\\ulwave";
    // Also the word that switches underlining off when a run without it follows an underlined one.
    default:
        return "\\ulnone";
    }
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument &document, const RtfWriteOptions &options)
{
    RtfWriter writer(document, options);
    return writer.run();
}

// Document and options are held by reference, which is enough because write() finishes the whole
// job within one call. The default family has to be entered first: the header says \deff0, so font
// 0 is what text without a font of its own gets.
RtfWriter::RtfWriter(const QTextDocument &document, const RtfWriteOptions &options)
    : m_document(document)
    , m_options(options)
{
    const QString defaultFamily = document.defaultFont().family();
    m_fonts.append(defaultFamily);
    m_fontIndex.insert(defaultFamily, 0);
}

// The body comes first because writing it fills the font, colour and list tables that header()
// prints. Calling header() earlier would leave numbers in the body with no table entry behind
// them.
QByteArray RtfWriter::run()
{
    m_body.reserve(m_document.characterCount() * 2 + 256);
    bool first = true;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        writeBlock(block, first);
        first = false;
    }
    QByteArray out = header();
    out.reserve(out.size() + m_body.size() + 2);
    out += m_body;
    out += "}";
    return out;
}

void RtfWriter::writeBlock(const QTextBlock &block, bool first)
{
    // \par separates blocks rather than ending them, so three blocks give two \par and reading
    // adds no empty paragraph at the end. The line break ends the word and is itself ignored by
    // readers.
    if (!first) {
        m_body += "\\par\n";
        m_needsDelimiter = false;
    }
    const ParagraphState paragraph = paragraphStateFor(block);
    // Paragraph settings carry over \par, so an unchanged state needs no words. The first block is
    // written even when it equals the defaults.
    if (first || !(paragraph == m_paragraph))
        writeParagraph(paragraph);
    m_paragraph = paragraph;
    if (const QTextList *list = block.textList())
        writeListText(block, *list);

    // Consecutive fragments with the same link target share one field; the field's group
    // keeps its formatting from leaking into the text after it.
    QString openLink;
    // The run state in force before the field. Closing the group makes the reader return to it, so
    // m_current has to return to it too; otherwise later differences would be worked out against
    // formatting that has ended.
    RunState outside;
    const auto closeLink = [&] {
        m_body += "}}";
        m_needsDelimiter = false;
        m_current = outside;
        openLink.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString link = format.isAnchor() || format.hasProperty(QTextFormat::AnchorHref)
                                 ? format.anchorHref()
                                 : QString();
        // Moving straight from one link to another closes the first field and opens the second;
        // moving to plain text only closes.
        if (link != openLink) {
            if (!openLink.isEmpty())
                closeLink();
            if (!link.isEmpty()) {
                outside = m_current;
                // The braces must balance with closeLink(): three groups open here, two close
                // after the address, and \fldrslt opens one more, which leaves the two that
                // closeLink() ends.
                m_body += "{\\field{\\*\\fldinst{HYPERLINK \"";
                m_needsDelimiter = false;
                QString quoted = link;
                // A plain quote in the address would end the quoted argument of HYPERLINK early.
                quoted.replace(QLatin1Char('"'), QLatin1String("%22"));
                appendEscaped(m_body, quoted, m_needsDelimiter);
                m_body += "\"}}{\\fldrslt";
                m_needsDelimiter = true;
                openLink = link;
            }
        }
        writeRunState(runStateFor(format));
        writeText(fragment.text());
    }
    if (!openLink.isEmpty())
        closeLink();
}

// \pard resets the paragraph to its defaults, so only values other than zero have to follow.
// Character formatting is not touched by it, which is why m_current stays valid from block to
// block.
void RtfWriter::writeParagraph(const ParagraphState &state)
{
    word("\\pard");
    static const char *const Alignments[] = {nullptr, "\\qc", "\\qr", "\\qj"};
    if (state.alignment != 0)
        word(Alignments[state.alignment]);
    if (state.list != 0) {
        // Indents for readers that show the list as text; RtfReader's lists indent themselves.
        word("\\fi", ListHangTwips);
        // Level 2 gives \li2160 and \fi-360, so the marker starts at 1800 twips.
        word("\\li", ListIndentTwips * (state.level + 1));
        word("\\ls", state.list);
        word("\\ilvl", state.level);
        return;
    }
    if (state.leftIndent != 0)
        word("\\li", state.leftIndent);
    if (state.rightIndent != 0)
        word("\\ri", state.rightIndent);
    if (state.firstIndent != 0)
        word("\\fi", state.firstIndent);
    if (state.spaceBefore != 0)
        word("\\sb", state.spaceBefore);
    if (state.spaceAfter != 0)
        word("\\sa", state.spaceAfter);
}

// Writes the marker as ordinary text for readers that do not know lists: the bullet itself, or for
// numbered styles the text Qt computes for this item. It has its own group and leaves m_current
// alone.
void RtfWriter::writeListText(const QTextBlock &block, const QTextList &list)
{
    const ListStyleText style = listStyleText(list.format().style());
    const QString marker = style.bullet ? QString(QChar(style.bullet)) : list.itemText(block);
    m_body += "{\\listtext";
    m_needsDelimiter = true;
    word("\\tab");
    appendEscaped(m_body, marker, m_needsDelimiter);
    word("\\tab");
    m_body += "}";
    m_needsDelimiter = false;
}

// Writes the step from the current run state to the target and makes the target current. From bold
// to bold italic, for example, only \i is written.
void RtfWriter::writeRunState(const RunState &target)
{
    RunState &c = m_current;
    // This has to come before the comparisons below. With c cleared, whatever the target still
    // wants is written again: from font 2 bold to no font bold gives \plain\b. It also keeps \f-1
    // and \fs0 from being written.
    if ((c.font >= 0 && target.font < 0) || (c.halfPoints > 0 && target.halfPoints == 0)) {
        // RTF has no word for "no font" or "no size": start over from the defaults.
        word("\\plain");
        c = RunState();
    }
    if (target.font != c.font)
        word("\\f", target.font);
    if (target.halfPoints != c.halfPoints)
        word("\\fs", target.halfPoints);
    if (target.bold != c.bold)
        word(target.bold ? "\\b" : "\\b0");
    if (target.italic != c.italic)
        word(target.italic ? "\\i" : "\\i0");
    if (target.underline != c.underline)
        word(underlineWord(target.underline));
    if (target.strike != c.strike)
        word(target.strike ? "\\strike" : "\\strike0");
    if (target.foreground != c.foreground)
        word("\\cf", target.foreground);
    if (target.background != c.background) {
        // \cb for macOS and LibreOffice, \highlight for Word.
        word("\\cb", target.background);
        word("\\highlight", target.background);
    }
    if (target.vertical != c.vertical) {
        word(target.vertical == QTextCharFormat::AlignSuperScript ? "\\super"
             : target.vertical == QTextCharFormat::AlignSubScript ? "\\sub"
                                                                  : "\\nosupersub");
    }
    c = target;
}

void RtfWriter::writeText(QStringView text)
{
    appendEscaped(m_body, text, m_needsDelimiter);
}

void RtfWriter::word(const char *name)
{
    m_body += name;
    m_needsDelimiter = true;
}

void RtfWriter::word(const char *name, int parameter)
{
    m_body += name;
    m_body += QByteArray::number(parameter);
    m_needsDelimiter = true;
}

RtfWriter::ParagraphState RtfWriter::paragraphStateFor(const QTextBlock &block)
{
    ParagraphState state;
    const QTextBlockFormat format = block.blockFormat();
    const Qt::Alignment alignment = format.alignment();
    if (alignment & Qt::AlignJustify)
        state.alignment = 3;
    else if (alignment & Qt::AlignHCenter)
        state.alignment = 1;
    else if (alignment & Qt::AlignRight)
        state.alignment = 2;
    // A list item keeps its alignment, but its own margins are not recorded, since
    // writeParagraph() derives the indents from the level.
    if (const QTextList *list = block.textList()) {
        state.list = listIndex(list);
        // Qt counts indents from 1 and \ilvl from 0: indent 1 is level 0, and 12 is clamped to 9,
        // which is level 8. listIndex() clamps the same way, so the level written has an entry in
        // the list table; change both together.
        state.level = std::clamp(list->format().indent(), 1, 9) - 1;
        return state;
    }
    state.leftIndent = toTwips(format.leftMargin());
    state.rightIndent = toTwips(format.rightMargin());
    state.firstIndent = toTwips(format.textIndent());
    state.spaceBefore = toTwips(format.topMargin());
    state.spaceAfter = toTwips(format.bottomMargin());
    return state;
}

RtfWriter::RunState RtfWriter::runStateFor(const QTextCharFormat &format)
{
    RunState state;
    if (const QString family = familyOf(format); !family.isEmpty())
        state.font = fontIndex(family);
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const qreal points = format.fontPointSize();
        // RTF sizes are half points, so 10.5 becomes 21. The lower bound of 1 keeps a tiny size
        // from rounding to 0, which stands for "no size".
        if (points > 0)
            state.halfPoints = std::clamp(qRound(points * 2), 1, MaxHalfPoints);
    }
    // Medium (500) still counts as regular; DemiBold (600) and heavier become bold.
    state.bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > QFont::Medium;
    state.italic = format.fontItalic();
    int underline = format.hasProperty(QTextFormat::TextUnderlineStyle)
                        ? int(format.underlineStyle())
                        : (format.fontUnderline() ? QTextCharFormat::SingleUnderline
                                                  : QTextCharFormat::NoUnderline);
    // The spell checker's mark is not formatting of the text, so it is left out.
    if (underline == QTextCharFormat::SpellCheckUnderline)
        underline = QTextCharFormat::NoUnderline;
    state.underline = quint8(underline);
    state.strike = format.fontStrikeOut();
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        const QBrush brush = format.foreground();
        const QColor color = brush.color();
        // The comparison includes alpha, so the same colour with another opacity is not omitted.
        // An omitted colour leaves foreground at 0, the automatic colour, and takes no place in
        // the colour table.
        const bool omitted =
            std::any_of(m_options.omittedForegrounds.begin(), m_options.omittedForegrounds.end(),
                        [&color](const QColor &other) { return other.rgba() == color.rgba(); });
        if (brush.style() != Qt::NoBrush && !omitted)
            state.foreground = colorIndex(color);
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        const QBrush brush = format.background();
        if (brush.style() != Qt::NoBrush)
            state.background = colorIndex(brush.color());
    }
    const auto vertical = format.verticalAlignment();
    if (vertical == QTextCharFormat::AlignSuperScript ||
        vertical == QTextCharFormat::AlignSubScript)
        state.vertical = quint8(vertical);
    return state;
}

// Returns the \f number of a family, adding it on first use. Numbers are positions in m_fonts, so
// entries must not be moved or removed once handed out.
int RtfWriter::fontIndex(const QString &family)
{
    const auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd())
        return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

int RtfWriter::colorIndex(const QColor &color)
{
    // Alpha is forced to opaque because the colour table holds only red, green and blue; colours
    // that differ just in opacity share one entry.
    const QRgb rgb = color.rgb() | 0xFF000000u;
    const auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.constEnd())
        return *it;
    m_colors.append(rgb);
    // Taken after the append, so the first colour is 1 and 0 stays free for the automatic colour.
    // listIndex() counts the same way, with 0 meaning "no list".
    const int index = int(m_colors.size());
    m_colorIndex.insert(rgb, index);
    return index;
}

int RtfWriter::listIndex(const QTextList *list)
{
    const auto it = m_listIndex.constFind(list);
    if (it != m_listIndex.constEnd())
        return *it;
    // The table gets as many levels as the list's indent asks for: a list at indent 3 has levels 0
    // to 2, and its items use level 2.
    m_lists.push_back(ListInfo{list->format().style(), std::clamp(list->format().indent(), 1, 9)});
    const int index = int(m_lists.size());
    m_listIndex.insert(list, index);
    return index;
}

QByteArray RtfWriter::header() const
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        QString name = m_fonts.at(i);
        // A semicolon ends an entry in the font table, so one inside the name would cut it short.
        name.remove(QLatin1Char(';'));
        bool needsDelimiter = false;
        appendEscaped(out, name, needsDelimiter);
        out += ";}";
    }
    out += "}\n";
    if (!m_colors.isEmpty()) {
        // The lone semicolon is the empty entry 0, the automatic colour; it shifts the colours
        // that follow to 1 and up, as colorIndex() numbers them.
        out += "{\\colortbl;";
        for (const QRgb rgb : m_colors) {
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
                   QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) +
                   ";";
        }
        out += "}\n";
    }
    if (m_lists.empty())
        return out;

    out += "{\\*\\listtable";
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        const QByteArray id = QByteArray::number(qulonglong(i + 1));
        const ListStyleText style = listStyleText(m_lists[i].style);
        const QByteArray nfc = QByteArray::number(style.numberFormat);
        out += "\n{\\list\\listtemplateid" + id + "\\listhybrid";
        for (int level = 0; level < m_lists[i].levels; ++level) {
            const QByteArray indent = QByteArray::number(ListIndentTwips * (level + 1));
            out += "{\\listlevel\\levelnfc" + nfc + "\\levelnfcn" + nfc +
                   "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360"
                   "\\levelindent0{\\*\\levelmarker \\{";
            out += style.marker;
            out += style.bullet ? "\\}}" : "\\}.}";
            // The first byte of \leveltext is the length of what follows. A bullet is one
            // character. A number is two, the level's placeholder and a full stop, and
            // \levelnumbers says the placeholder is at position 1. With at most nine levels the
            // placeholder is 0 to 8, so the single digit after \'0 is enough.
            if (style.bullet) {
                out += "{\\leveltext\\'01\\u" + QByteArray::number(int(qint16(style.bullet))) +
                       " ?;}{\\levelnumbers;}";
            } else {
                out += "{\\leveltext\\'02\\'0" + QByteArray::number(level) +
                       ".;}{\\levelnumbers\\'01;}";
            }
            out += "\\fi" + QByteArray::number(ListHangTwips) + "\\li" + indent + "\\lin" + indent +
                   " }";
        }
        out += "{\\listname ;}\\listid" + id + "}";
    }
    // \ls in the body refers to an override, not to the list directly. Each list gets one override
    // with the same number, so \ls2 leads to \listid2.
    out += "}\n{\\*\\listoverridetable";
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        const QByteArray id = QByteArray::number(qulonglong(i + 1));
        out += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
    }
    out += "}\n";
    return out;
}

} // namespace sw::richtext
