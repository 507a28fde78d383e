#pragma once

#include <QAbstractButton>

namespace sw {

class FrameAnimation;
class Scheduler;

// The settings' square slide switch: a 32 × 18 track, the primary text grey when on and the
// border grey when off, with a 12 × 12 knob 3 from the track's edge, right when on and left when
// off. A click flips it; a change, by click or from the setting, slides the knob on a stiff
// spring over Scheduler frames. To assistive technologies it is a check box named by its label.
// Main thread only.
class BrandSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    BrandSwitch(const QString &accessibleName, Scheduler &scheduler, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {32, 18}; }
    // Where the knob is drawn: 0 at the left, 1 at the right.
    qreal knobPosition() const { return m_position; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void slideTo(bool on);

    FrameAnimation *m_slide;
    qreal m_position = 0;
};

} // namespace sw
