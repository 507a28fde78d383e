/*
 * Keeps a colour function and an opacity, and writes their result into the label's palette, where
 * QLabel finds its text colour.
 */
#include "settings/GuideLabel.h"

#include "ui/PeopleText.h"

#include <QEvent>

namespace sw {

GuideLabel::GuideLabel(const QString &text, qreal size, QFont::Weight weight,
                       OnboardingStyle::ColorFn color, QWidget *parent)
    : QLabel(textForPeople(text), parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setFont(OnboardingStyle::font(size, weight));
    applyColor();
}

void GuideLabel::setColor(OnboardingStyle::ColorFn color, qreal opacity)
{
    m_color = color;
    m_opacity = opacity;
    applyColor();
}

void GuideLabel::changeEvent(QEvent *event)
{
    // Only the application-wide event counts: applyColor calls setPalette, which sends this label
    // a PaletteChange, and answering that too would call it again from within itself.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColor();
    QLabel::changeEvent(event);
}

void GuideLabel::applyColor()
{
    QColor color = m_color();
    color.setAlphaF(float(m_opacity));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

} // namespace sw
