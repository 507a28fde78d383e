#pragma once

#include "core/ClipboardItem.h"
#include "drawer/previews/CardPreview.h"

#include <QImage>

namespace sw {

class ImageStore;
class Scheduler;

// The thumbnail of an image item, fitted into the view and centred; a "photo" symbol until it
// arrives. Decoding runs through the scheduler's worker; a result that arrives after the view
// moved on to another item, or after the view is gone, is dropped. Main thread only.
class ClipThumbnailView : public CardPreview
{
    Q_OBJECT
public:
    ClipThumbnailView(const ImageStore *images, Scheduler *scheduler, QWidget *parent = nullptr);

    // Starts a load when the id differs from the one shown; the old picture goes at once.
    void setItem(const ClipboardItem &item);
    const QImage &thumbnail() const { return m_loaded; }
    QUuid itemId() const { return m_item.id; }

    // Takes every image item; the picture of the same item stays.
    bool reuseFor(const ClipboardItem &item, const CardSettings &settings) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();

    const ImageStore *m_images;
    Scheduler *m_scheduler;
    ClipboardItem m_item;
    bool m_hasItem = false;
    QImage m_loaded;
};

} // namespace sw
