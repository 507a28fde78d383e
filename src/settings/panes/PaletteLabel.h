#pragma once

#include "ui/Palette.h"

#include <QLabel>

namespace sw {

// A plain-text label in one of the palette greys, which follows a change of theme: the grey is
// taken again whenever the label's palette changes. Main thread only.
class PaletteLabel : public QLabel
{
    Q_OBJECT
public:
    PaletteLabel(const QString &text, PaletteColor color, const QFont &font,
                 QWidget *parent = nullptr);

    PaletteColor color() const { return m_color; }
    void setColor(PaletteColor color);
    // The grey the label draws with now.
    QColor textColor() const { return palette().color(QPalette::WindowText); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    PaletteColor m_color;
};

} // namespace sw
