#pragma once

#include <QWidget>

#include <memory>

class QTextDocument;

namespace sw {

// Up to eight lines of a styled text, read-only, laid out to the widget's width. It draws its own
// copy of the document, so a cached document is never laid out by two views. Main thread only.
class RichTextCardPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumLines = 8;

    explicit RichTextCardPreview(QWidget *parent = nullptr);
    ~RichTextCardPreview() override;

    // Takes a copy of the document; the same document again leaves the view untouched.
    void setDocument(const std::shared_ptr<const QTextDocument> &document);
    // How many lines are drawn at the current width.
    int visibleLineCount() const;
    QString plainText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The bottom of the last line drawn.
    qreal visibleHeight() const;

    std::shared_ptr<const QTextDocument> m_source;
    std::unique_ptr<QTextDocument> m_document;
};

} // namespace sw
