#pragma once

#include "core/ClipboardItem.h"

#include <QWidget>

namespace sw {

class RTFStore;
class RichTextCardPreview;

// The content of a text card: a colour's own text, the item's rich text, highlighted code or
// plain text, first match wins. 10 points of padding on every side. Main thread only.
class TextCardPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Variant { Color, RichText, Code, Plain };

    static constexpr int plainMaximumLines = 8;

    TextCardPreview(const ClipboardItem &item, bool syntaxHighlighting, const RTFStore *richText,
                    QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    // What is shown: the colour text or the cut and trimmed content (empty for rich text).
    const QString &text() const { return m_text; }
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Variant m_variant = Variant::Plain;
    QString m_text;
    QColor m_colorTextColor;
    RichTextCardPreview *m_rich = nullptr;
};

} // namespace sw
