#pragma once

#include "settings/OnboardingStyle.h"

#include <QLabel>

namespace sw {

// Plain text of the guide in one of the palette colours, which follows a change of theme.
// Main thread only.
class GuideLabel : public QLabel
{
    Q_OBJECT
public:
    GuideLabel(const QString &text, qreal size, QFont::Weight weight,
               OnboardingStyle::ColorFn color, QWidget *parent = nullptr);

    // The colour, drawn at the given opacity.
    void setColor(OnboardingStyle::ColorFn color, qreal opacity = 1.0);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    OnboardingStyle::ColorFn m_color;
    qreal m_opacity = 1.0;
};

} // namespace sw
