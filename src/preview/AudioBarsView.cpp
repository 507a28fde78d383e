/*
 * Draws the bars from the shared height table and repaints only when the number of played bars
 * changes, so frequent position updates cost little.
 */
#include "preview/AudioBarsView.h"

#include "preview/AudioPlayerView.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

AudioBarsView::AudioBarsView(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(50);
    setMinimumWidth(238);
}

void AudioBarsView::setPlayed(int played)
{
    if (played == m_played)
        return;
    m_played = played;
    update();
}

void AudioBarsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor on = Palette::textTertiary(palette());
    QColor off = on;
    off.setAlphaF(0.3);
    const auto &heights = AudioPlayerView::barHeights();
    // 40 bars at a step of 6, less the last gap, make 238; a view 300 wide starts at x 31.
    double x = (width() - 238) / 2.0;
    for (int i = 0; i < AudioPlayerView::barCount; ++i) {
        const double h = heights[i];
        painter.fillRect(QRectF(x, (height() - h) / 2, 4, h), i < m_played ? on : off);
        x += 6;
    }
}

} // namespace sw
