#pragma once

#include "ui/Palette.h"

#include <QAbstractButton>

namespace sw {

// A round play or pause button drawn in a palette colour. Main thread only.
class MediaPlayButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MediaPlayButton(int side, QWidget *parent = nullptr);

    bool showsPause() const { return m_pause; }
    void setShowsPause(bool pause);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    bool m_pause = false;
};

} // namespace sw
