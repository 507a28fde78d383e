/*
 * Fetches one picture for a row or tile, from the thumbnail cache or through a worker, and keeps
 * it for image(). Work that reads or decodes runs in the background, and the result is stored
 * before loaded() is emitted.
 */
#include "pastestack/StackThumbnail.h"

#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "platform/BlobFile.h"
#include "platform/Scheduler.h"

#include <QBuffer>
#include <QImageReader>

namespace sw {

StackThumbnail::StackThumbnail(const StackItemContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void StackThumbnail::load(const ClipboardItem &item)
{
    if (item.type != ClipboardItem::ClipboardType::Image || !m_context.images)
        return;
    if (const std::optional<QImage> cached = ItemImages::cachedThumbnail(item.id)) {
        // No signal on this path: the caller finds the picture in image() as soon as load()
        // returns.
        m_image = *cached;
        return;
    }
    const ImageStore *store = m_context.images;
    // The worker gets its own copy of the item but only a pointer to the store, which has to
    // outlive the work.
    m_context.scheduler.background(
        [item, store] { return ItemImages::loadThumbnail(item, *store); }, this,
        [this](QImage image) {
            m_image = std::move(image);
            Q_EMIT loaded();
        });
}

void StackThumbnail::loadFile(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return;
    m_context.scheduler.background(
        [path] {
            // Regular files only and bounded, so a pipe named like a picture never blocks.
            const std::optional<QByteArray> bytes = BlobFile::readAll(path);
            if (!bytes)
                return QImage();
            QBuffer buffer;
            buffer.setData(*bytes);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(192, 192, Qt::KeepAspectRatioByExpanding));
            return reader.read();
        },
        this,
        [this](QImage image) {
            m_image = std::move(image);
            Q_EMIT loaded();
        });
}

} // namespace sw
