/*
 * Shows a link as a visual with a caption below it. The constructor settles everything once,
 * choosing the texts and the picture from the item, and painting only lays these out. The caption
 * is measured first and takes its place at the bottom; the visual gets the height that is left.
 */
#include "drawer/LinkCardPreview.h"

#include "core/LinkImageStore.h"
#include "drawer/CardSymbols.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

namespace {

QFont titleFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QFont smallFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The flag and the store are used only during construction and are not kept, so an existing card
// does not follow a later change of the setting. The texts are set before the early return, which
// is why the caption survives when previews are off.
LinkCardPreview::LinkCardPreview(const ClipboardItem &item, bool showLinkPreviews,
                                 const LinkImageStore *store, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const LinkMetadataPtr &metadata = item.linkMetadata;
    if (metadata) {
        m_visualAddress = metadata->displayURL();
        m_address = m_visualAddress;
        if (metadata->title() && !metadata->title()->isEmpty())
            m_title = *metadata->title();
    } else {
        // m_visualAddress stays empty here, so the symbol is drawn without an address under it.
        m_address = item.content;
    }
    if (!showLinkPreviews || !metadata || !store)
        return;
    // The icon is asked for only when the picture comes back null. If both are null, the visual
    // remains the symbol.
    if (QImage image = metadata->image(*store); !image.isNull()) {
        m_visual = Visual::Image;
        m_picture = image;
    } else if (QImage icon = metadata->icon(*store); !icon.isNull()) {
        m_visual = Visual::Icon;
        m_picture = icon;
    }
}

int LinkCardPreview::captionHeight() const
{
    int height = 8 + QFontMetrics(smallFont(11)).height() + 8;
    if (!m_title.isEmpty())
        height += QFontMetrics(titleFont()).height() + 3;
    return height;
}

void LinkCardPreview::paintVisual(QPainter &painter, const QRect &area)
{
    if (m_visual == Visual::Image) {
        painter.save();
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = m_picture.size();
        // Scales the picture to cover the area and lets the clip cut the excess. A 200 by 100
        // picture in a 100 by 100 area keeps its size and loses 50 pixels on each side. The save
        // and restore keep this clip from hiding the caption painted next.
        size.scale(QSizeF(area.size()), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(area).center());
        painter.drawImage(target, m_picture);
        painter.restore();
        return;
    }
    painter.fillRect(area, Palette::surfaceRaised(palette()));
    const QColor tertiary = Palette::textTertiary(palette());
    const QFont addressFont = smallFont(10);
    const QFontMetrics metrics(addressFont);
    const bool withAddress = !m_visualAddress.isEmpty();
    const int total = 36 + (withAddress ? 6 + metrics.height() : 0);
    const int top = area.top() + (area.height() - total) / 2;
    // QRect::center() rounds down for even widths, and the 1 makes up for it: in an area 100 wide
    // the centre is 49, so the symbol starts at 32 and leaves 32 on both sides.
    const QRectF symbol(area.center().x() - 18 + 1, top, 36, 36);
    if (m_visual == Visual::Icon) {
        QSizeF size = m_picture.size();
        size.scale(symbol.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(symbol.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    } else {
        CardSymbols::paintLinkCircle(painter, symbol, tertiary, Palette::surfaceRaised(palette()));
    }
    if (!withAddress)
        return;
    painter.setFont(addressFont);
    painter.setPen(tertiary);
    const QRect line(area.left() + 10, top + 42, std::max(0, area.width() - 20), metrics.height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(m_visualAddress, Qt::ElideRight, line.width()));
}

void LinkCardPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In a widget lower than the caption, the caption takes the full height and the visual gets
    // none.
    const int caption = std::min(captionHeight(), height());
    paintVisual(painter, QRect(0, 0, width(), height() - caption));

    const QRect captionArea(0, height() - caption, width(), caption);
    painter.fillRect(captionArea, Palette::surfaceRaised(palette()));
    const int textWidth = std::max(0, width() - 20);
    int y = captionArea.top() + 8;
    if (!m_title.isEmpty()) {
        const QFont font = titleFont();
        const QFontMetrics metrics(font);
        QColor color = palette().color(QPalette::Text);
        color.setAlphaF(0.9f);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(10, y, textWidth, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_title, Qt::ElideRight, textWidth));
        y += metrics.height() + 3;
    }
    const QFont font = smallFont(11);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(Palette::textTertiary(palette()));
    // Without metadata the address is the item's raw content, which may hold line breaks; they
    // would split the single line drawn here.
    const QString address = QString(m_address).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(QRect(10, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(address, Qt::ElideRight, textWidth));
}

} // namespace sw
