#pragma once

#include <QWidget>

namespace sw {

// One key of a shortcut: its label centred on a square key with a lip along the bottom edge.
// A label wider than the square (a modifier's name) widens the key instead of overflowing it.
// The key can be drawn scaled about its centre and faded; a small margin leaves room to grow.
class KeyCap : public QWidget
{
    Q_OBJECT
public:
    KeyCap(const QString &symbol, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    qreal size() const { return m_size; }
    // The label's font size: 0.42 of the key's side.
    qreal symbolFontSize() const { return 0.42 * m_size; }
    // The key's own rectangle, without the margin.
    QSizeF keySize() const;

    void setScale(qreal scale);
    void setOpacity(qreal opacity);

    // Room left on each side for the key to grow into.
    static constexpr int Margin = 2;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    qreal m_scale = 1.0;
    qreal m_opacity = 1.0;
};

} // namespace sw
