/*
 * Lays out a private, adjusted copy of a shared text document and paints as many whole lines of it
 * as the widget allows. setDocument and setAdaptsColors both lead to makeCopy, which starts from
 * the untouched source each time, so colours are never turned over twice. lastLine walks the
 * laid-out copy to find where drawing stops and whether text is left over. paintEvent then either
 * clips the layout there or hands the last line to paintEllipsis. Line counts are not stored but
 * worked out anew from the current width and height.
 */
#include "drawer/previews/RichTextCardPreview.h"

#include "ui/Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextLayout>

namespace sw {

namespace {

const QChar ellipsis(0x2026);

// Dark text stays readable on a dark background: lightness turns over, hue and saturation stay.
QColor adaptedForDark(const QColor &color)
{
    // Black, with lightness 0, becomes white, and a dark blue of lightness 0.2 becomes a light
    // blue of 0.8. Alpha is carried over.
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), 1.0f - hsl.lightnessF(),
                            hsl.alphaF());
}

// Only the colour is replaced, so the brush keeps its style.
QBrush adaptedForDark(const QBrush &brush)
{
    QBrush adapted = brush;
    adapted.setColor(adaptedForDark(brush.color()));
    return adapted;
}

// Rich text sizes its fonts in points; our views take a point as one device-independent pixel,
// as the rest of the card does, so that a 12-point text is not drawn a third larger. With
// `darkColors`, the text's own colours are turned over for a dark background.
void adjustFormats(QTextDocument &document, bool darkColors)
{
    QFont base = document.defaultFont();
    // A font sized in pixels reports a negative point size and is left as it is. Otherwise 10.5
    // points become 11 pixels, and tiny sizes are raised to 1, since a pixel size must be above
    // zero.
    if (base.pointSizeF() > 0) {
        base.setPixelSize(std::max(1, qRound(base.pointSizeF())));
        document.setDefaultFont(base);
    }
    struct Change
    {
        int start;
        int length;
        QTextCharFormat format;
    };
    // Changes are collected first and applied afterwards, because setting a format can split or
    // merge the fragments being walked. Formats do not alter the number of characters, so the
    // recorded positions stay right.
    QList<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            bool changed = false;
            // Fragments without a size of their own follow the default font converted above.
            if (format.hasProperty(QTextFormat::FontPointSize)) {
                const int pixels = std::max(1, qRound(format.fontPointSize()));
                format.clearProperty(QTextFormat::FontPointSize);
                format.setProperty(QTextFormat::FontPixelSize, pixels);
                changed = true;
            }
            // Text without its own colour is drawn in the palette's text colour, which already
            // suits the background.
            if (darkColors && format.hasProperty(QTextFormat::ForegroundBrush)) {
                format.setForeground(adaptedForDark(format.foreground()));
                changed = true;
            }
            if (darkColors && format.hasProperty(QTextFormat::BackgroundBrush)) {
                format.setBackground(adaptedForDark(format.background()));
                changed = true;
            }
            if (changed)
                changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// The source whole, or its first characters when it is longer.
std::unique_ptr<QTextDocument> copyOf(const QTextDocument &source, bool darkColors, bool &cut)
{
    // The count includes the final paragraph separator, so a text of 16383 characters is still
    // cloned whole and one of 16384 is cut.
    cut = source.characterCount() > RichTextCardPreview::copiedCharacters;
    std::unique_ptr<QTextDocument> copy;
    if (!cut) {
        copy.reset(source.clone());
    } else {
        copy = std::make_unique<QTextDocument>();
        // A fragment does not bring along the document's defaults, so they are set separately,
        // before adjustFormats converts the font.
        copy->setDefaultFont(source.defaultFont());
        copy->setDefaultTextOption(source.defaultTextOption());
        // A cursor needs a non-const document, but this one only selects and copies; the shared
        // source must not be modified here.
        QTextCursor from(const_cast<QTextDocument *>(&source));
        from.setPosition(RichTextCardPreview::copiedCharacters, QTextCursor::KeepAnchor);
        QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(from));
    }
    adjustFormats(*copy, darkColors);
    return copy;
}

} // namespace

RichTextCardPreview::RichTextCardPreview(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here, where QTextDocument is a complete type, as the unique_ptr needs to delete it.
RichTextCardPreview::~RichTextCardPreview() = default;

void RichTextCardPreview::setDocument(const std::shared_ptr<const QTextDocument> &document)
{
    // Documents are compared by identity, so edits made inside the same document are not picked
    // up.
    if (document == m_source)
        return;
    m_source = document;
    makeCopy();
}

void RichTextCardPreview::setAdaptsColors(bool adapts)
{
    if (adapts == m_adaptsColors)
        return;
    m_adaptsColors = adapts;
    makeCopy();
}

void RichTextCardPreview::makeCopy()
{
    // The appearance is recorded even when colours are not adapted; changeEvent compares against
    // it to see whether a rebuild is due.
    m_dark = Palette::appearanceOf(palette()) == ColorAppearance::Dark;
    m_cut = false;
    m_document = m_source ? copyOf(*m_source, m_adaptsColors && m_dark, m_cut) : nullptr;
    if (m_document) {
        // No margin of its own: lines start at the widget's edge, and lastLine can compare their
        // positions directly with the widget's height.
        m_document->setDocumentMargin(0);
        m_document->setTextWidth(width());
    }
    update();
}

void RichTextCardPreview::changeEvent(QEvent *event)
{
    // Only a switch between light and dark needs a new copy. Other palette changes reach the text
    // through the paint context.
    if (event->type() == QEvent::PaletteChange && m_adaptsColors &&
        m_dark != (Palette::appearanceOf(palette()) == ColorAppearance::Dark))
        makeCopy();
    QWidget::changeEvent(event);
}

RichTextCardPreview::LastLine RichTextCardPreview::lastLine() const
{
    LastLine last;
    if (!m_document)
        return last;
    m_document->setTextWidth(width());
    // Asking for the size makes the layout finish, so the block positions and lines read below are
    // complete.
    QAbstractTextDocumentLayout *documentLayout = m_document->documentLayout();
    (void)documentLayout->documentSize();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = documentLayout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Only whole lines are shown: a short card (search mode) ends earlier than the
            // limit, rather than cutting a line through under the corner badge.
            const bool fits = origin.y() + line.y() + line.height() <= height() + 0.5;
            // The first line counts even if it does not fit, so a very low widget still shows
            // something. At a height of 100 with lines of 16, the sixth ends at 96 and the seventh
            // would end at 112, so the walk stops with six lines and more set.
            if (last.count == maximumLines || (last.count > 0 && !fits)) {
                // The empty paragraph after a final line break is no text left over.
                last.more = m_cut || !block.text().isEmpty() || block.next().isValid() ||
                            last.count < maximumLines;
                return last;
            }
            ++last.count;
            last.bottom = origin.y() + line.y() + line.height();
            last.blockPosition = block.position();
            last.origin = origin;
            last.lineIndex = i;
        }
    }
    // Every line of the copy fits, so text is left over only if the copy itself was cut.
    last.more = m_cut;
    return last;
}

int RichTextCardPreview::visibleLineCount() const
{
    return lastLine().count;
}

bool RichTextCardPreview::isTruncated() const
{
    return lastLine().more;
}

// For a cut document this is only the copied beginning, though it can hold more than the lines
// drawn.
QString RichTextCardPreview::plainText() const
{
    return m_document ? m_document->toPlainText() : QString();
}

// Draws "…" in the look of the last character kept, where the last line is cut for it.
void RichTextCardPreview::paintEllipsis(QPainter &painter, const LastLine &last,
                                        const QTextLine &line)
{
    QTextCursor cursor(m_document.get());
    // A cursor reports the format of the character before it, here the last one on the line.
    cursor.setPosition(last.blockPosition + line.textStart() + line.textLength());
    const QTextCharFormat format = cursor.charFormat();
    const QFont font = format.font().resolve(m_document->defaultFont());
    const QFontMetricsF metrics(font);
    // The furthest right the text may reach. With a line of 180 and an ellipsis of 10 it is 170:
    // text ending at 150 stays whole, text ending at 176 is cut back to the character boundary at
    // or before 170.
    const qreal room = line.width() - metrics.horizontalAdvance(ellipsis);
    int end = line.textStart() + line.textLength();
    const QString text = m_document->findBlock(last.blockPosition).text();
    while (end > line.textStart() && text.at(end - 1).isSpace())
        --end;
    qreal x = line.cursorToX(end);
    if (x > room) {
        end = line.xToCursor(std::max<qreal>(0, room), QTextLine::CursorOnCharacter);
        x = line.cursorToX(end);
    }
    const qreal top = last.origin.y() + line.y();
    const QRectF kept(0, 0, width(), top);
    const QRectF partial(0, top, last.origin.x() + x, line.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = kept.united(partial);
    painter.save();
    // The context's clip is one rectangle around both parts and would let the rest of the last
    // line through, so the painter is clipped to the exact region. It is restored before the
    // ellipsis is drawn, which lies just outside it.
    painter.setClipRegion(QRegion(kept.toAlignedRect()) + QRegion(partial.toRect()));
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
    painter.setFont(font);
    painter.setPen(format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                              : palette().color(QPalette::Text));
    painter.drawText(QPointF(last.origin.x() + x, top + line.ascent()), QString(ellipsis));
}

void RichTextCardPreview::paintEvent(QPaintEvent *)
{
    if (!m_document)
        return;
    QPainter painter(this);
    const LastLine last = lastLine();
    // The index stays -1 when no line was found, and there is then no line to cut.
    if (last.more && last.lineIndex >= 0) {
        const QTextLine line =
            m_document->findBlock(last.blockPosition).layout()->lineAt(last.lineIndex);
        paintEllipsis(painter, last, line);
        return;
    }
    // The layout would draw the whole copy; ending the clip at the last counted line hides
    // whatever follows.
    const QRectF clip(0, 0, width(), std::min<qreal>(height(), last.bottom));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette = palette();
    painter.setClipRect(clip);
    m_document->documentLayout()->draw(&painter, context);
}

void RichTextCardPreview::resizeEvent(QResizeEvent *)
{
    if (m_document)
        m_document->setTextWidth(width());
}

} // namespace sw
