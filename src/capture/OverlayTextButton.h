#pragma once

#include <QAbstractButton>

namespace sw {

class AnimatedValue;
class Scheduler;

// "Copy" and "Save" on a floating thumbnail: a 120 × 32 label button, white when primary or
// hovered, dark and outlined otherwise. Hovering eases over 0.1 s once it has a scheduler (at once
// without). Main thread only.
class OverlayTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    OverlayTextButton(const QString &label, bool isPrimary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_isPrimary; }
    bool isHovered() const { return m_isHovered; }
    QSize sizeHint() const override { return {120, 32}; }

    // The scheduler outlives the button.
    void setScheduler(Scheduler *scheduler);
    // 0 resting, 1 hovered, between while easing.
    double hoverAmount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_isPrimary;
    void setHovered(bool hovered);

    bool m_isHovered = false;
    AnimatedValue *m_hoverFade = nullptr;
};

} // namespace sw
