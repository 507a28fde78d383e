/*
 * Shows the first lines of a styled document by drawing a private clone through a clip.
 * setDocument() makes the clone, and resizing or painting lays it out to the widget's width. The
 * document keeps its full text; the line limit is applied only when counting and when computing
 * the clip height.
 */
#include "drawer/RichTextCardPreview.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace sw {

RichTextCardPreview::RichTextCardPreview(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here because the header only declares QTextDocument, and deleting the clone needs the
// complete type.
RichTextCardPreview::~RichTextCardPreview() = default;

void RichTextCardPreview::setDocument(const std::shared_ptr<const QTextDocument> &document)
{
    // Compares pointers, not contents, so edits made inside the same document are not picked up.
    // Holding m_source also keeps its address from being reused by another document.
    if (document == m_source)
        return;
    m_source = document;
    m_document.reset(document ? document->clone() : nullptr);
    if (m_document) {
        m_document->setDocumentMargin(0);
        m_document->setTextWidth(width());
    }
    update();
}

int RichTextCardPreview::visibleLineCount() const
{
    if (!m_document)
        return 0;
    int lines = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (const QTextLayout *layout = block.layout())
            lines += layout->lineCount();
        // One paragraph can jump past the limit: 6 lines plus 5 makes 11, reported as 8.
        if (lines >= maximumLines)
            return maximumLines;
    }
    return lines;
}

QString RichTextCardPreview::plainText() const
{
    return m_document ? m_document->toPlainText() : QString();
}

// Needs a document; paintEvent() checks for one before calling.
qreal RichTextCardPreview::visibleHeight() const
{
    int lines = 0;
    qreal bottom = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && lines < maximumLines;
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount() && lines < maximumLines; ++i, ++lines) {
            const QTextLine line = layout->lineAt(i);
            // Line positions are relative to their block, so the block's own top is added.
            bottom = origin.y() + line.y() + line.height();
        }
    }
    return bottom;
}

void RichTextCardPreview::paintEvent(QPaintEvent *)
{
    if (!m_document)
        return;
    QPainter painter(this);
    // Must come before visibleHeight(), which measures the lines as wrapped at the width set here.
    m_document->setTextWidth(width());
    // Ends the clip at the bottom of the last permitted line, so a ninth line is hidden entirely.
    const QRectF clip(0, 0, width(), std::min<qreal>(height(), visibleHeight()));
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
