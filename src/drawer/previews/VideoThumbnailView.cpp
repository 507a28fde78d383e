/*
 * Shows a still of a video, with a play symbol and badge painted over it. Construction and a URL
 * change look in the shared frame cache first; being shown, or changing URL while visible, may
 * also start a grab. The grab's callback files the frame in the cache, then hands it to the view
 * only if it is still wanted. Painting reads nothing but the stored image, so whatever replaces
 * that image must also request a repaint.
 */
#include "drawer/previews/VideoThumbnailView.h"

#include "drawer/cards/CardSymbols.h"
#include "drawer/previews/FittedImage.h"
#include "platform/VideoFrameGrabber.h"
#include "ui/Palette.h"
#include "ui/VideoFrameCache.h"

#include <QPainter>
#include <QPointer>

namespace sw {

VideoThumbnailView::VideoThumbnailView(const QUrl &url, QWidget *parent)
    : VideoThumbnailView(url, nullptr, parent)
{
}

VideoThumbnailView::VideoThumbnailView(const QUrl &url, VideoFrameGrabber *grabber, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_grabber(grabber)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    takeCachedFrame();
}

void VideoThumbnailView::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // Dropped before the lookup, so a cache miss cannot leave the previous file's frame under the
    // new URL.
    m_thumbnail = QImage();
    update();
    if (isVisible())
        load();
    else
        takeCachedFrame();
}

void VideoThumbnailView::showEvent(QShowEvent *)
{
    load();
}

bool VideoThumbnailView::takeCachedFrame()
{
    std::optional<QImage> cached = VideoFrameCache::shared().frame(m_url);
    if (!cached)
        return false;
    m_thumbnail = std::move(*cached);
    update();
    return true;
}

void VideoThumbnailView::load()
{
    if (takeCachedFrame())
        return;
    // A view shown again while its grab runs does not start a second one.
    if (!m_grabber || m_url.isEmpty() || m_loading == m_url)
        return;
    const QUrl wanted = m_url;
    // Stamped before the grab, so the cache gets the file's state from before the frame was read.
    const VideoFrameCache::FileStamp stamp = VideoFrameCache::stampOf(wanted);
    QPointer<VideoThumbnailView> guard(this);
    m_loading = wanted;
    m_grabber->grab(wanted, framePosition, maximumFrameSize, [guard, wanted, stamp](QImage frame) {
        VideoFrameCache::shared().insert(wanted, frame, stamp);
        // A newer grab has replaced this one, so its marker must stay. If the URL changed while
        // hidden, the marker still matches: it is cleared below and the URL check drops the frame.
        if (!guard || guard->m_loading != wanted)
            return;
        guard->m_loading = QUrl();
        if (guard->m_url != wanted || frame.isNull())
            return;
        guard->m_thumbnail = std::move(frame);
        guard->update();
    });
}

void VideoThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter);
    paintBadge(painter);
}

void VideoThumbnailView::paintFrame(QPainter &painter)
{
    if (m_thumbnail.isNull()) {
        painter.fillRect(rect(), QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.2f));
        return;
    }
    drawFittedImage(painter, m_thumbnail, QRectF(rect()));
}

void VideoThumbnailView::paintBadge(QPainter &painter)
{
    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QString label = QStringLiteral("VIDEO");
    const QSize badge(metrics.horizontalAdvance(label) + 16, metrics.height() + 4);
    const int spacing = 8;
    // Circle, gap and badge are centred as one block: a 16-pixel badge gives 60, so in a 100-pixel
    // tile the circle starts at 20 and the badge at 64.
    const int total = 36 + spacing + badge.height();
    const QPointF centre = QRectF(rect()).center();
    const qreal top = centre.y() - total / 2.0;

    CardSymbols::paintPlayCircle(painter, QRectF(centre.x() - 18, top, 36, 36), Qt::white,
                                 QColor::fromRgbF(0, 0, 0, 0.55f));
    const QRectF badgeRect(centre.x() - badge.width() / 2.0, top + 36 + spacing, badge.width(),
                           badge.height());
    painter.fillRect(badgeRect, Palette::surfaceElevated(palette()));
    QColor text = palette().color(QPalette::Text);
    text.setAlphaF(0.8f);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(badgeRect, Qt::AlignCenter, label);
}

} // namespace sw
