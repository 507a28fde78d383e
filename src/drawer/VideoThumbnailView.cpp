/*
 * Paints a fixed placeholder for a video: a translucent grey box with a play symbol and a labelled
 * badge stacked in its middle. The URL is only stored and has no effect on the drawing.
 */
#include "drawer/VideoThumbnailView.h"

#include "drawer/CardSymbols.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

VideoThumbnailView::VideoThumbnailView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.2f));

    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QString label = QStringLiteral("VIDEO");
    const QSize badge(metrics.horizontalAdvance(label) + 16, metrics.height() + 4);
    const int spacing = 8;
    // Symbol, gap and badge are centred as one block: a badge 16 high gives 36 + 8 + 16 = 60, so a
    // centre at y 50 puts the top at 20.
    const int total = 36 + spacing + badge.height();
    const QPointF centre = QRectF(rect()).center();
    const qreal top = centre.y() - total / 2.0;

    CardSymbols::paintPlayCircle(painter, QRectF(centre.x() - 18, top, 36, 36), Qt::white,
                                 QColor::fromRgbF(0, 0, 0, 0.55f));
    const QRectF badgeRect(centre.x() - badge.width() / 2.0, top + 36 + spacing, badge.width(),
                           badge.height());
    // Filled before the label, which is drawn over it in slightly transparent text colour.
    painter.fillRect(badgeRect, Palette::surfaceElevated(palette()));
    QColor text = palette().color(QPalette::Text);
    text.setAlphaF(0.8f);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(badgeRect, Qt::AlignCenter, label);
}

} // namespace sw
