/*
 * Decides once, in the constructor, how a text item is shown, and then draws it in one of two
 * ways. Rich text and highlighted code go to a child RichTextCardPreview, which this class only
 * positions and, for code, supplies with a document matching the palette. Colour and plain text
 * are wrapped by visibleLines and painted here. A set m_rich is what separates the two:
 * visibleLines and paintEvent do nothing while it exists.
 */
#include "drawer/previews/TextCardPreview.h"

#include "core/RTFStore.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/previews/RichTextCardPreview.h"
#include "ui/SyntaxHighlighter.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

namespace sw {

namespace {

constexpr int textPadding = 10;
const QChar textEllipsis(0x2026);

// One paragraph per line of the text, whatever its line breaks.
QStringList paragraphs(const QString &text)
{
    // The pair is replaced first, so that it counts as one break; handled singly, its carriage
    // return would add an empty paragraph. An empty text gives one empty paragraph.
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar c :
         {QChar(u'\r'), QChar(u'\v'), QChar(u'\f'), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        normal.replace(c, QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

// Room for the ellipsis is set aside first. With a width of 100 and an ellipsis of 10, a text 80
// wide simply gets it appended, while one 95 wide is elided to 90 and already ends in it, so no
// second one is added.
QString withEllipsis(const QString &line, const QFontMetricsF &metrics, qreal width)
{
    QString text = line;
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    const QString elided = metrics.elidedText(
        text, Qt::ElideRight, std::max<qreal>(0, width - metrics.horizontalAdvance(textEllipsis)));
    return elided.endsWith(textEllipsis) ? elided : elided + textEllipsis;
}

} // namespace

TextCardPreview::TextCardPreview(const ClipboardItem &item, bool syntaxHighlighting,
                                 const RTFStore *richText, QWidget *parent)
    : CardPreview(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto rgb = CardTexts::itemColor(item)) {
        m_variant = Variant::Color;
        m_text = CardTexts::previewText(item.content.head());
        m_colorTextColor = CardTexts::textColorOn(*rgb);
        return;
    }
    if (item.hasRTF && richText) {
        // If the store yields no document, the item goes on to be shown as code or plain text.
        if (auto document = richText->attributedString(item.id)) {
            m_variant = Variant::RichText;
            m_rich = new RichTextCardPreview(this);
            // Set before the document, so the copy is made once, with the right colours.
            m_rich->setAdaptsColors(true);
            m_rich->setDocument(document);
            return;
        }
    }
    m_text = CardTexts::previewText(item.content.head());
    if (syntaxHighlighting) {
        m_code = SyntaxHighlighter::highlight(m_text);
        if (m_code) {
            m_variant = Variant::Code;
            // Colour adapting stays off here: showCode picks colours for the current palette, and
            // turning them over would undo that.
            m_rich = new RichTextCardPreview(this);
            showCode();
        }
    }
}

TextCardPreview::~TextCardPreview() = default;

// The code's colours depend on light or dark, so the document is made for the current palette.
void TextCardPreview::showCode()
{
    std::shared_ptr<const QTextDocument> document(
        m_code->toDocument(Palette::appearanceOf(palette())));
    m_rich->setDocument(document);
}

void TextCardPreview::changeEvent(QEvent *event)
{
    // Rich text needs nothing here, because its view reacts to the palette change itself.
    if (event->type() == QEvent::PaletteChange && m_variant == Variant::Code && m_rich)
        showCode();
    CardPreview::changeEvent(event);
}

QColor TextCardPreview::textColor() const
{
    // This colour goes with the item's own colour rather than with the palette, so a change of
    // theme leaves it alone.
    if (m_variant == Variant::Color)
        return m_colorTextColor;
    QColor color = palette().color(QPalette::Text);
    color.setAlphaF(0.85f);
    return color;
}

QFont TextCardPreview::textFont() const
{
    QFont font;
    if (m_variant == Variant::Color) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
    } else {
        font.setPixelSize(13);
    }
    return font;
}

// A card of 200 by 120 leaves 180 by 100 for text. The child view and the painted lines share this
// area.
QRect TextCardPreview::textArea() const
{
    return rect().adjusted(textPadding, textPadding, -textPadding, -textPadding);
}

QStringList TextCardPreview::wrapLines(const QString &text, const QFont &font, qreal width,
                                       int maximumLines)
{
    QStringList lines;
    if (maximumLines <= 0 || width <= 0)
        return lines;
    const QFontMetricsF metrics(font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList blocks = paragraphs(text);
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString &block = blocks.at(b);
        QTextLayout layout(block, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read, as it decides
            // where the line breaks.
            line.setLineWidth(width);
            QString piece = block.mid(line.textStart(), line.textLength());
            const bool more =
                line.textStart() + line.textLength() < block.size() || b + 1 < blocks.size();
            // Only the last permitted line is shortened, and only with text after it. With two
            // lines allowed, the paragraphs a, b and c give "a" and "b…", while a and b alone stay
            // unmarked.
            if (int(lines.size()) + 1 == maximumLines && more) {
                lines.append(withEllipsis(piece, metrics, width));
                layout.endLayout();
                return lines;
            }
            lines.append(piece);
        }
        layout.endLayout();
    }
    return lines;
}

QStringList TextCardPreview::visibleLines() const
{
    if (m_rich)
        return {};
    const int limit = m_variant == Variant::Color ? colorMaximumLines : plainMaximumLines;
    // Only whole lines: a short card (the search mode's) shows fewer, the last one ending in
    // "…", instead of a line cut through under the corner badge.
    const QFont font = textFont();
    const QRect area = textArea();
    // An area 100 high with a line spacing of 17 fits 5 lines, fewer than the 8 allowed for plain
    // text. At least one line is kept however low the card is.
    const int fitting = std::max(1, int(area.height() / QFontMetricsF(font).lineSpacing()));
    const int maximumLines = std::min(limit, fitting);
    const int width = area.width();
    // The wrap is reused only if all four inputs match; anything else that comes to influence
    // wrapping has to be added to this check.
    if (!m_wrapped || m_wrapped->width != width || m_wrapped->maximumLines != maximumLines ||
        m_wrapped->font != font || m_wrapped->text != m_text)
        m_wrapped = WrappedLines{m_text, font, width, maximumLines,
                                 wrapLines(m_text, font, width, maximumLines)};
    return m_wrapped->lines;
}

void TextCardPreview::resizeEvent(QResizeEvent *)
{
    // Painted text needs no step here, since visibleLines notices the new width or line limit at
    // the next paint.
    if (m_rich)
        m_rich->setGeometry(textArea());
}

void TextCardPreview::paintEvent(QPaintEvent *)
{
    if (m_rich)
        return;
    QPainter painter(this);
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const QRect area = textArea();
    painter.setFont(font);
    painter.setPen(textColor());
    painter.setClipRect(area);
    qreal y = area.top();
    for (const QString &line : visibleLines()) {
        if (y >= area.bottom())
            break;
        // Drawing at a point takes the baseline, hence the added ascent, and does no wrapping; the
        // lines arrive already broken to this width in this font.
        painter.drawText(QPointF(area.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

} // namespace sw
