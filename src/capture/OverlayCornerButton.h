#pragma once

#include <QAbstractButton>

namespace sw {

class AnimatedValue;
class Scheduler;

// Dismiss and Annotate in a floating thumbnail's top corners: a black symbol on a 24 × 24 white
// square, nearly opaque, fully while hovered. The label is its tool tip and accessible name.
// Hovering eases over 0.1 s once it has a scheduler (at once without). Main thread only.
class OverlayCornerButton : public QAbstractButton
{
    Q_OBJECT
public:
    OverlayCornerButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {24, 24}; }

    // The scheduler outlives the button.
    void setScheduler(Scheduler *scheduler);
    // 0 resting, 1 hovered, between while easing.
    double hoverAmount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    void setHovered(bool hovered);

    bool m_isHovered = false;
    AnimatedValue *m_hoverFade = nullptr;
};

} // namespace sw
