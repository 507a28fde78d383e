#pragma once

#include <QAbstractButton>

namespace sw {

class AnimatedValue;
class Scheduler;

// A thumbnail button whose hover eases over 0.1 s once it has a scheduler (at once without);
// subclasses paint with hoverAmount(). Main thread only.
class HoverFadeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HoverFadeButton(QWidget *parent = nullptr);

    bool isHovered() const { return m_isHovered; }
    // The scheduler outlives the button.
    void setScheduler(Scheduler *scheduler);
    // 0 resting, 1 hovered, between while easing.
    double hoverAmount() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    bool m_isHovered = false;
    AnimatedValue *m_hoverFade = nullptr;
};

} // namespace sw
