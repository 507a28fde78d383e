#pragma once

#include <QWidget>

#include <memory>

class QTextDocument;
class QTextLine;

namespace sw {

// Up to eight lines of a styled text, read-only, laid out to the widget's width; when text is left
// over, the eighth line ends in "…". It draws its own copy of the document (of a huge document,
// only its beginning), so a cached document is never laid out by two views. Main thread only.
class RichTextCardPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumLines = 8;
    // Characters copied from a longer document: more than eight lines hold at any card width.
    static constexpr int copiedCharacters = 16384;

    explicit RichTextCardPreview(QWidget *parent = nullptr);
    ~RichTextCardPreview() override;

    // Takes a copy of the document; the same document again leaves the view untouched.
    void setDocument(const std::shared_ptr<const QTextDocument> &document);
    // On a dark palette, draws the text's own colours with their lightness turned over, so dark
    // text stays readable. For styled text from elsewhere, not for colours made for the palette.
    void setAdaptsColors(bool adapts);
    // How many lines are drawn at the current width.
    int visibleLineCount() const;
    // Whether the last line drawn ends in "…" because text is left over.
    bool isTruncated() const;
    QString plainText() const;
    // The copy drawn, or null.
    const QTextDocument *document() const { return m_document.get(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LastLine
    {
        int count = 0;
        qreal bottom = 0;
        bool more = false;
        int blockPosition = 0;
        QPointF origin;
        int lineIndex = -1;
    };

    void makeCopy();
    LastLine lastLine() const;
    void paintEllipsis(QPainter &painter, const LastLine &last, const QTextLine &line);

    std::shared_ptr<const QTextDocument> m_source;
    std::unique_ptr<QTextDocument> m_document;
    // The copy holds only the beginning of the source.
    bool m_cut = false;
    bool m_adaptsColors = false;
    // The copy's colours were turned over for a dark palette.
    bool m_dark = false;
};

} // namespace sw
