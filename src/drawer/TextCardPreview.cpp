/*
 * Shows the content of a text card in one of two ways. The constructor settles the variant once:
 * text for a colour or plain card is painted by this widget itself, while a rich text or
 * highlighted document goes to a child widget. Painting therefore does nothing when the child
 * exists, and resizing matters only when it does.
 */
#include "drawer/TextCardPreview.h"

#include "core/RTFStore.h"
#include "drawer/CardTexts.h"
#include "drawer/RichTextCardPreview.h"
#include "ui/SyntaxHighlighter.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextDocument>

namespace sw {

namespace {

constexpr int padding = 10;

} // namespace

TextCardPreview::TextCardPreview(const ClipboardItem &item, bool syntaxHighlighting,
                                 const RTFStore *richText, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto rgb = CardTexts::itemColor(item)) {
        m_variant = Variant::Color;
        m_text = CardTexts::previewText(item.content);
        m_colorTextColor = CardTexts::textColorOn(*rgb);
        return;
    }
    std::shared_ptr<const QTextDocument> document;
    if (item.hasRTF && richText) {
        document = richText->attributedString(item.id);
        // The variant changes only when a document came back; otherwise the item falls through to
        // highlighted or plain text below.
        if (document)
            m_variant = Variant::RichText;
    }
    if (!document) {
        m_text = CardTexts::previewText(item.content);
        if (syntaxHighlighting) {
            if (auto code = SyntaxHighlighter::highlight(m_text)) {
                // The shared pointer takes ownership of the new document, so both sources reach
                // the child view in the same form.
                document.reset(code->toDocument(Palette::appearanceOf(palette())));
                m_variant = Variant::Code;
            }
        }
    }
    if (document) {
        m_rich = new RichTextCardPreview(this);
        m_rich->setDocument(document);
    }
}

QColor TextCardPreview::textColor() const
{
    if (m_variant == Variant::Color)
        return m_colorTextColor;
    QColor color = palette().color(QPalette::Text);
    color.setAlphaF(0.85f);
    return color;
}

void TextCardPreview::resizeEvent(QResizeEvent *)
{
    // The child covers the padded area and follows each resize; painted text takes its area from
    // rect() when drawn.
    if (m_rich)
        m_rich->setGeometry(rect().adjusted(padding, padding, -padding, -padding));
}

void TextCardPreview::paintEvent(QPaintEvent *)
{
    if (m_rich)
        return;
    QPainter painter(this);
    QFont font;
    int maximumLines = plainMaximumLines;
    if (m_variant == Variant::Color) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        maximumLines = 2;
    } else {
        font.setPixelSize(13);
    }
    painter.setFont(font);
    painter.setPen(textColor());
    const QRect area = rect().adjusted(padding, padding, -padding, -padding);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    // The smaller limit wins: with a line spacing of 16, eight lines need 128, so an area 160 high
    // is cut to 128 and one 100 high stays at 100.
    const int height = std::min(area.height(), lineHeight * maximumLines);
    const QRect box(area.topLeft(), QSize(area.width(), height));
    painter.setClipRect(box);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

} // namespace sw
