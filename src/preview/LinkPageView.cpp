/*
 * Builds a card from a link's stored metadata: picture, title and address in one column. A cached
 * picture is shown while constructing; otherwise it is loaded through the scheduler and the same
 * lambda fills the label later. Without usable metadata the card still shows the host and the
 * address.
 */
#include "preview/LinkPageView.h"

#include "core/LinkImageStore.h"
#include "core/LinkMetadata.h"
#include "platform/Scheduler.h"
#include "preview/PreviewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sw {

LinkPageView::LinkPageView(const ClipboardItem &item, const QUrl &url, const LinkImageStore *store,
                           Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    const LinkMetadataPtr metadata = item.linkMetadata;
    if (metadata && metadata->hasImage() && store) {
        m_picture = new QLabel(this);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setMinimumHeight(200);
        m_picture->setAccessibleName(QStringLiteral("Page picture"));
        // The picture takes the spare height; without one, the stretch added at the end does,
        // keeping the text at the top.
        column->addWidget(m_picture, 1);
        const auto show = [this](const QImage &image) {
            // A failed load leaves the label empty, with its minimum height still reserved.
            if (image.isNull())
                return;
            // Scaled once, into the label's size at that moment but at least 400 × 200: a 1200 ×
            // 600 picture becomes 400 × 200 in the smallest box.
            m_picture->setPixmap(
                QPixmap::fromImage(image).scaled(m_picture->size().expandedTo(QSize(400, 200)),
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation));
        };
        if (const auto cached = metadata->cachedImage())
            show(*cached);
        else
            scheduler.background([metadata, store] { return metadata->image(*store); }, this, show);
    }
    const QString title = metadata && metadata->title() ? *metadata->title() : url.host();
    m_title = PreviewStyle::label(title, 17, PaletteColor::textPrimary, QFont::DemiBold, this);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_title);
    auto *address =
        PreviewStyle::label(url.toString(), 12, PaletteColor::textSecondary, QFont::Normal, this);
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(address);
    if (!m_picture)
        column->addStretch(1);
}

QString LinkPageView::titleText() const
{
    return m_title->text();
}

} // namespace sw
