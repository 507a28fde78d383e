#pragma once

#include <QWidget>

class QHBoxLayout;

namespace sw {

// The bar at the top of a capture overlay: a row of symbols, texts, key caps and dividers on
// black at 60 %, text only (Escape and Tab work through the overlay's keys). Main thread only.
class CaptureHintBar : public QWidget
{
    Q_OBJECT
public:
    // cornerRadius 10 for the text capture, 0 (square) for the screenshot overlay.
    explicit CaptureHintBar(qreal cornerRadius, QWidget *parent = nullptr);

    // A symbol and a text in white.
    void addSymbolText(const QString &symbol, const QString &text);
    // A text at the given opacity of white.
    void addText(const QString &text, qreal opacity = 1.0, int spacingBefore = -1);
    // A key cap ("ESC") and its text ("Cancel").
    void addKeyHint(const QString &cap, const QString &text, qreal opacity, qreal capRadius);
    // A 1 × 20 rule in white at 20 %, 8 points clear each side.
    void addDivider();
    void addWidget(QWidget *widget);
    void setSpacing(int spacing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
    qreal m_cornerRadius;
};

} // namespace sw
