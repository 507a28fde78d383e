#pragma once

#include <QTextEdit>

#include <memory>

class QTextDocument;

namespace sw {

// Read-only, selectable text of the preview: plain text, highlighted code or rich text, drawn
// without a background and scrolled by its own scroll bars. Main thread only.
class AttributedTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit AttributedTextView(QWidget *parent = nullptr);

    // Shows a copy of the document; nothing changes when it shows the same text and formats
    // already (the selection stays).
    void setAttributedString(const QTextDocument &document);
    void setPlain(const QString &text, const QFont &font);
};

} // namespace sw
