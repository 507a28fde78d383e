#pragma once

#include <QPointer>
#include <QWidget>

namespace sw {

class HoldProgress;

// The ring with a pencil laid over the selected card while Space is held: it fills clockwise
// from the top as the hold progresses and vanishes at 0. Only draws; takes no input.
// Main thread only.
class HoldRingOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int discSize = 70;
    static constexpr int ringSize = 50;
    // The pencil is drawn at the size of an 18-point symbol.
    static constexpr int pencilSize = 18;

    explicit HoldRingOverlay(HoldProgress *hold, QWidget *parent = nullptr);

    // The value drawn, 0 when the progress object is gone.
    double value() const;
    // Whether anything is drawn at all (value above 0).
    bool isDrawing() const { return value() > 0; }
    // Opacity of the pencil: 0.7 at the start of a hold, 1 when it completes.
    static double pencilOpacity(double value) { return 0.7 + 0.3 * value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<HoldProgress> m_hold;
};

} // namespace sw
