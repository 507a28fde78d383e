/*
 * Shows a picture file scaled down to a small thumbnail, looking in a shared cache before decoding
 * on a worker. setUrl resets the view and calls load, which either fills m_thumbnail at once or
 * leaves the placeholder until the decoded image is delivered. The cache is used by load and its
 * delivery step, while decode works from the path alone.
 */
#include "drawer/previews/FileImageThumbnailView.h"

#include "drawer/cards/CardSymbols.h"
#include "drawer/previews/FittedImage.h"
#include "platform/BoundedCache.h"
#include "platform/Scheduler.h"
#include "ui/Palette.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace sw {

namespace {

constexpr int thumbnailSide = 440;
// Enough for the cards on screen and a scroll either way; the bytes bound large pictures.
constexpr int ThumbnailCacheEntries = 30;
// A 440 by 440 picture at four bytes a pixel takes 774400 bytes, so 27 of them fit and the byte
// limit is reached before the 30 entries.
constexpr qint64 ThumbnailCacheBytes = 20 * 1024 * 1024;

BoundedCache<QUrl, QImage> &fileThumbnailCache()
{
    static BoundedCache<QUrl, QImage> cache(ThumbnailCacheEntries, ThumbnailCacheBytes);
    return cache;
}

} // namespace

FileImageThumbnailView::FileImageThumbnailView(const QUrl &url, Scheduler *scheduler,
                                               QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUrl(url);
}

void FileImageThumbnailView::setUrl(const QUrl &url)
{
    // The same URL without a picture goes on to load again, so a file that failed earlier gets
    // another try.
    if (url == m_url && !m_thumbnail.isNull())
        return;
    m_url = url;
    m_thumbnail = QImage();
    update();
    load();
}

QImage FileImageThumbnailView::decode(const QString &path)
{
    // A pipe or device named like a picture would block the worker for ever.
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // A 4000 by 3000 picture is read at 440 by 330. The box is square, so the limit still holds
    // when the orientation turns the picture by a quarter.
    if (size.isValid() && std::max(size.width(), size.height()) > thumbnailSide) {
        size.scale(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio);
        // A very thin picture would round to nothing: 10000 by 5 scales to 440 by 0, which becomes
        // 440 by 1.
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    // Catches pictures whose size was not known before reading, and so were read unscaled.
    if (!image.isNull() && std::max(image.width(), image.height()) > thumbnailSide)
        image = image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

void FileImageThumbnailView::load()
{
    // A hit needs no scheduler. It does not ask for a repaint either, since setUrl has done so
    // before calling load.
    if (auto hit = fileThumbnailCache().object(m_url)) {
        m_thumbnail = *hit;
        return;
    }
    if (!m_scheduler || !m_url.isLocalFile())
        return;
    const QUrl wanted = m_url;
    const QString path = m_url.toLocalFile();
    m_scheduler->background([path] { return decode(path); }, this,
                            [this, wanted](QImage image) {
                                if (image.isNull())
                                    return;
                                // Stored before the check on m_url, so a decode that finishes
                                // after the view moved on still serves the next view of that file.
                                fileThumbnailCache().insert(
                                    wanted, image, qint64(image.width()) * image.height() * 4);
                                if (m_url != wanted)
                                    return;
                                m_thumbnail = std::move(image);
                                update();
                            });
}

void FileImageThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_thumbnail.isNull()) {
        painter.fillRect(rect(), QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.15f));
        QRectF symbol(0, 0, 24, 24);
        symbol.moveCenter(QRectF(rect()).center());
        CardSymbols::paintPhoto(painter, symbol, Palette::textTertiary(palette()));
        return;
    }
    drawFittedImage(painter, m_thumbnail, QRectF(rect()));
}

} // namespace sw
