#pragma once

#include "ui/Palette.h"

#include <QAbstractButton>

namespace sw {

// One symbol drawn in a palette colour: a plain picture, or a borderless button when the owner
// connects clicked(). Main thread only.
class SymbolView : public QAbstractButton
{
    Q_OBJECT

public:
    // size: the symbol's side in points; opacity applies to the colour.
    SymbolView(const QString &symbol, int size, PaletteColor color, double opacity = 1.0,
               QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setSymbolColor(PaletteColor color, double opacity);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    PaletteColor m_color;
    double m_opacity;
};

} // namespace sw
