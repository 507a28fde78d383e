#include "settings/panes/PaletteLabel.h"

#include <QEvent>

namespace sw {

PaletteLabel::PaletteLabel(const QString &text, PaletteColor color, const QFont &font,
                           QWidget *parent)
    : QLabel(parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyColor();
}

void PaletteLabel::setColor(PaletteColor color)
{
    m_color = color;
    applyColor();
}

void PaletteLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColor();
}

void PaletteLabel::applyColor()
{
    // The window colour is never set here, so it tells the theme the label is shown in.
    const QColor wanted = Palette::color(m_color, palette());
    if (palette().color(QPalette::WindowText) == wanted)
        return;
    // Only the text roles are the label's own; the rest keeps following the window.
    QPalette p;
    p.setColor(QPalette::WindowText, wanted);
    p.setColor(QPalette::Text, wanted);
    setPalette(p);
}

} // namespace sw
