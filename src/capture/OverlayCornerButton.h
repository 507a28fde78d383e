#pragma once

#include "capture/HoverFadeButton.h"

namespace sw {

// Dismiss and Annotate in a floating thumbnail's top corners: a black symbol on a 24 × 24 white
// square, nearly opaque, fully while hovered. The label is its tool tip and accessible name.
class OverlayCornerButton : public HoverFadeButton
{
    Q_OBJECT
public:
    OverlayCornerButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

} // namespace sw
