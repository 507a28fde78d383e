#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QStringList>

#include <functional>

namespace sw {

// A plain button showing one or more symbols stacked vertically, in colours the owner picks
// (called at paint time so they follow the palette), on an optional tinted background.
class StackIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    using ColorFor = std::function<QColor(int symbolIndex)>;

    StackIconButton(QStringList symbols, qreal symbolSize, QSize size, QWidget *parent = nullptr);

    void setSymbols(QStringList symbols);
    QStringList symbols() const { return m_symbols; }
    void setColorFor(ColorFor colorFor);
    // The primary colour at this opacity behind the symbols; 0 for none.
    void setBackgroundOpacity(qreal opacity) { m_backgroundOpacity = opacity; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_symbols;
    qreal m_symbolSize;
    QSize m_size;
    ColorFor m_colorFor;
    qreal m_backgroundOpacity = 0;
};

} // namespace sw
