#pragma once

#include "capture/HoverFadeButton.h"

namespace sw {

// "Copy" and "Save" on a floating thumbnail: a 120 × 32 label button, white when primary or
// hovered, dark and outlined otherwise.
class OverlayTextButton : public HoverFadeButton
{
    Q_OBJECT
public:
    OverlayTextButton(const QString &label, bool isPrimary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isPrimary;
};

} // namespace sw
