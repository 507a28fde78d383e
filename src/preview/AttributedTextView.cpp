/*
 * Sets up a text view that draws no background of its own and fills it either from a copied
 * document or from a plain string in one font.
 */
#include "preview/AttributedTextView.h"

#include <QTextDocument>

namespace sw {

AttributedTextView::AttributedTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    // setReadOnly() chooses interaction flags of its own, so these must be set after it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(16, 24, 16, 16);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Item text"));
}

void AttributedTextView::setAttributedString(const QTextDocument &source)
{
    if (document()->toHtml() == source.toHtml())
        return;
    // The view edits the margin of its own copy; the caller's document stays as it is.
    QTextDocument *copy = source.clone(this);
    copy->setDocumentMargin(0);
    setDocument(copy);
}

void AttributedTextView::setPlain(const QString &text, const QFont &font)
{
    document()->setDocumentMargin(0);
    document()->setDefaultFont(font);
    setFont(font);
    setPlainText(text);
}

} // namespace sw
