/*
 * Shows one image item's thumbnail, taken from the cache at once or decoded in the background. An
 * item comes in through setItem, directly or by way of reuseFor, and m_loaded decides what is
 * painted: null means the placeholder. The id in m_item ties a late result to the item it was made
 * for.
 */
#include "drawer/previews/ClipThumbnailView.h"

#include "core/ItemImages.h"
#include "drawer/cards/CardSymbols.h"
#include "drawer/previews/FittedImage.h"
#include "platform/Scheduler.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

ClipThumbnailView::ClipThumbnailView(const ImageStore *images, Scheduler *scheduler,
                                     QWidget *parent)
    : CardPreview(parent)
    , m_images(images)
    , m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ClipThumbnailView::setItem(const ClipboardItem &item)
{
    // m_hasItem keeps the first item from being compared with the default-constructed m_item.
    const bool sameItem = m_hasItem && item.id == m_item.id;
    m_item = item;
    m_hasItem = true;
    // The new item data is stored, but the picture stays and no second load starts, even if the
    // first is still running or gave nothing.
    if (sameItem)
        return;
    // A cached thumbnail shows on the first drawing, without the placeholder flashing first.
    if (auto cached = ItemImages::cachedThumbnail(item.id)) {
        m_loaded = *cached;
        update();
        return;
    }
    m_loaded = QImage();
    update();
    load();
}

bool ClipThumbnailView::reuseFor(const ClipboardItem &item, const CardSettings &)
{
    if (item.type != ClipboardItem::ClipboardType::Image)
        return false;
    setItem(item);
    return true;
}

void ClipThumbnailView::load()
{
    if (!m_images || !m_scheduler)
        return;
    // The worker gets its own copy of the item and the store pointer, so it never reads the view's
    // members. The store has to outlive the task.
    const ImageStore *images = m_images;
    ClipboardItem item = m_item;
    const QUuid wanted = item.id;
    m_scheduler->background([images, item] { return ItemImages::loadThumbnail(item, *images); },
                            this,
                            [this, wanted](QImage image) {
                                // m_item may have changed since the load began. A null image
                                // leaves the placeholder in place.
                                if (m_item.id != wanted || image.isNull())
                                    return;
                                m_loaded = std::move(image);
                                update();
                            });
}

void ClipThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_loaded.isNull()) {
        QRectF symbol(0, 0, 28, 28);
        symbol.moveCenter(QRectF(rect()).center());
        CardSymbols::paintPhoto(painter, symbol, Palette::textTertiary(palette()));
        return;
    }
    drawFittedImage(painter, m_loaded, QRectF(rect()));
}

} // namespace sw
