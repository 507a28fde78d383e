/*
 * Draws the whole tile in one paint pass, from the URL's path and the palette, without opening the
 * file. The sizes of the wave and the caption are worked out first, so that both can be centred as
 * one block; the drawing then runs from top to bottom.
 */
#include "drawer/previews/AudioFileThumbnailView.h"

#include "drawer/cards/CardSymbols.h"
#include "ui/Palette.h"

#include <QFileInfo>
#include <QPainter>

namespace sw {

AudioFileThumbnailView::AudioFileThumbnailView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Takes what follows the last dot, so "song.tar.gz" gives "GZ".
QString AudioFileThumbnailView::extensionText() const
{
    return QFileInfo(m_url.path()).suffix().toUpper();
}

void AudioFileThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceRaised(palette()));
    const QColor tertiary = Palette::textTertiary(palette());

    QFont labelFont;
    labelFont.setPixelSize(10);
    labelFont.setWeight(QFont::DemiBold);
    QFont extensionFont;
    extensionFont.setPixelSize(9);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics extensionMetrics(extensionFont);
    const QString label = QStringLiteral("AUDIO");
    const QString extension = extensionText();

    const int barCount = 20;
    const int barWidth = 6;
    const int barSpacing = 3;
    // The tallest bar, i = 19, sets the row's height.
    const int waveHeight = 47;
    // The caption is as tall as the 24 pixel icon or the two text lines with their 2 pixel gap,
    // whichever is more.
    const int captionHeight = std::max(24, labelMetrics.height() + 2 + extensionMetrics.height());
    const int spacing = 12;
    const QPointF centre = QRectF(rect()).center();
    // With a caption of 24 the block is 47 + 12 + 24 = 83 high, so it starts 41.5 above the
    // centre.
    const qreal top = centre.y() - (waveHeight + spacing + captionHeight) / 2.0;

    // There is one gap fewer than there are bars: 20 * 6 + 19 * 3 = 177.
    const int waveWidth = barCount * barWidth + (barCount - 1) * barSpacing;
    qreal x = centre.x() - waveWidth / 2.0;
    for (int i = 0; i < barCount; ++i) {
        // 37 leaves 1 when divided by 36, so each bar is one pixel taller than the last, from 28
        // at i = 0 to 47 at i = 19. From i = 20 on, bars would outgrow waveHeight, and at i = 23
        // the remainder wraps and the height drops to 15.
        const int h = ((i * 37 + 13) % 36) + 15;
        painter.fillRect(QRectF(x, top + (waveHeight - h) / 2.0, barWidth, h), tertiary);
        x += barWidth + barSpacing;
    }

    const int textWidth = std::max(labelMetrics.horizontalAdvance(label),
                                   extensionMetrics.horizontalAdvance(extension));
    // Icon 24 plus gap 8 give the 32 by which both text lines are shifted below; the three must
    // change together.
    const int rowWidth = 24 + 8 + textWidth;
    const qreal rowTop = top + waveHeight + spacing;
    const qreal rowLeft = centre.x() - rowWidth / 2.0;
    CardSymbols::paintWaveform(
        painter, QRectF(rowLeft, rowTop + (captionHeight - 24) / 2.0, 24, 24), tertiary, true);
    const qreal textTop =
        rowTop + (captionHeight - labelMetrics.height() - 2 - extensionMetrics.height()) / 2.0;
    painter.setFont(labelFont);
    painter.setPen(Palette::textSecondary(palette()));
    // drawText with a point places the baseline there, hence the added ascent.
    painter.drawText(QPointF(rowLeft + 32, textTop + labelMetrics.ascent()), label);
    painter.setFont(extensionFont);
    painter.setPen(tertiary);
    painter.drawText(
        QPointF(rowLeft + 32, textTop + labelMetrics.height() + 2 + extensionMetrics.ascent()),
        extension);
}

} // namespace sw
