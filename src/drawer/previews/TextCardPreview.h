#pragma once

#include "core/ClipboardItem.h"
#include "drawer/previews/CardPreview.h"

#include <QFont>
#include <QStringList>

#include <memory>
#include <optional>

namespace sw {

class HighlightedCode;
class RTFStore;
class RichTextCardPreview;

// The content of a text card: a colour's own text, the item's rich text, highlighted code or
// plain text, first match wins. 10 points of padding on every side. Main thread only.
class TextCardPreview : public CardPreview
{
    Q_OBJECT
public:
    enum class Variant { Color, RichText, Code, Plain };

    static constexpr int plainMaximumLines = 8;
    static constexpr int colorMaximumLines = 2;

    TextCardPreview(const ClipboardItem &item, bool syntaxHighlighting, const RTFStore *richText,
                    QWidget *parent = nullptr);
    ~TextCardPreview() override;

    Variant variant() const { return m_variant; }
    // What is shown: the colour text or the cut and trimmed content (empty for rich text).
    const QString &text() const { return m_text; }
    QColor textColor() const;
    // The lines of the colour or plain text as drawn at the current width, the last one ending
    // in "…" when text is left over; empty for rich text and code.
    QStringList visibleLines() const;
    // The rich text or code view, else null.
    RichTextCardPreview *richView() const { return m_rich; }

    // Another text, or another highlighting setting, is laid out anew.
    bool reuseFor(const ClipboardItem &, const CardSettings &) override { return false; }

    // Wraps the text to the width (at word boundaries, inside a word too long for a line) and
    // keeps at most maximumLines lines, ending the last in "…" when text is left over.
    static QStringList wrapLines(const QString &text, const QFont &font, qreal width,
                                 int maximumLines);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The last wrap and what it was made from: the text, the font (the application's, which the
    // user may change), the text area's width and the lines allowed.
    struct WrappedLines
    {
        QString text;
        QFont font;
        int width = 0;
        int maximumLines = 0;
        QStringList lines;
    };

    QFont textFont() const;
    QRect textArea() const;
    void showCode();

    Variant m_variant = Variant::Plain;
    QString m_text;
    QColor m_colorTextColor;
    std::shared_ptr<const HighlightedCode> m_code;
    RichTextCardPreview *m_rich = nullptr;
    // Laying out the lines is the costly part of a paint, and a card is painted again on every
    // key of a search; the lines are wrapped anew only when one of their inputs changed.
    mutable std::optional<WrappedLines> m_wrapped;
};

} // namespace sw
