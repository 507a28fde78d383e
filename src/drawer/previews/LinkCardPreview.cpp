/*
 * Shows a link item as a picture area above a caption, both painted by hand in paintEvent. setItem
 * drives everything: it refreshes the texts, works out which record's pictures are wanted, and
 * either keeps what is shown or resets to the symbol and looks for a picture, first in the
 * record's cache and then through load. The worker's result comes back through setPicture, and
 * only if m_generation still has the value it had when the job started. Whoever changes m_wanted
 * to other pictures must therefore also advance m_generation.
 */
#include "drawer/previews/LinkCardPreview.h"

#include "core/LinkImageStore.h"
#include "core/LinkMetadata.h"
#include "drawer/cards/CardSettings.h"
#include "drawer/cards/CardSymbols.h"
#include "platform/Scheduler.h"
#include "ui/Palette.h"

#include <QPainter>

namespace sw {

namespace {

// captionHeight measures with the same two font helpers that paintEvent draws with, so the
// reserved height matches the text.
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

// Whether two records name the same stored pictures (null: none).
bool samePictures(const LinkMetadataPtr &a, const LinkMetadataPtr &b)
{
    // With a null on either side the pointers are compared, so two nulls match and a null never
    // matches a record.
    if (!a || !b)
        return a == b;
    // The title is left out on purpose of the result: a fresh record with a new title but the same
    // URL and flags keeps the picture.
    return a->url() == b->url() && a->hasImage() == b->hasImage() && a->hasIcon() == b->hasIcon();
}

} // namespace

LinkCardPreview::LinkCardPreview(const ClipboardItem &item, bool showLinkPreviews,
                                 const LinkImageStore *store, Scheduler *scheduler, QWidget *parent)
    : CardPreview(parent)
    , m_store(store)
    , m_scheduler(scheduler)
{
    // Clicks and hovering go to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setItem(item, showLinkPreviews);
}

void LinkCardPreview::setItem(const ClipboardItem &item, bool showLinkPreviews)
{
    // Texts are refreshed before the picture check, because they can differ even when the pictures
    // match.
    setTexts(item);
    const LinkMetadataPtr &metadata = item.linkMetadata;
    LinkMetadataPtr wanted;
    // The worker dereferences the store, so without one nothing is wanted and load is not reached.
    if (showLinkPreviews && m_store && metadata && (metadata->hasImage() || metadata->hasIcon()))
        wanted = metadata;
    if (samePictures(wanted, m_wanted)) {
        // The newer record is kept, but the generation stays, so a load already under way still
        // delivers its picture.
        m_wanted = wanted;
        update();
        return;
    }
    m_wanted = wanted;
    // From here on a job started for the previous record finds a different number and drops its
    // result, which is why m_loading can be cleared at once.
    ++m_generation;
    m_loading = false;
    setPicture(Visual::Symbol, QImage());
    if (!wanted)
        return;
    const Visual kind = wanted->hasImage() ? Visual::Image : Visual::Icon;
    // Cards come and go while the strip scrolls: a picture shown before needs no trip to a
    // worker, and no symbol flashes first.
    const auto shown = kind == Visual::Image ? wanted->cachedImage() : wanted->cachedIcon();
    if (shown) {
        setPicture(kind, *shown);
        return;
    }
    load(kind);
}

bool LinkCardPreview::reuseFor(const ClipboardItem &item, const CardSettings &settings)
{
    if (item.type != ClipboardItem::ClipboardType::Url)
        return false;
    setItem(item, settings.showLinkPreviews);
    return true;
}

// Without metadata the address is the head of the item's own content, and the visual address stays
// empty, so nothing is written under the symbol.
void LinkCardPreview::setTexts(const ClipboardItem &item)
{
    m_title.clear();
    m_visualAddress.clear();
    const LinkMetadataPtr &metadata = item.linkMetadata;
    if (metadata) {
        m_visualAddress = metadata->displayURL();
        m_address = m_visualAddress;
        if (metadata->title() && !metadata->title()->isEmpty())
            m_title = *metadata->title();
    } else {
        m_address = item.content.head();
    }
}

void LinkCardPreview::load(Visual kind)
{
    if (!m_scheduler)
        return;
    m_loading = true;
    // The worker gets its own copies and touches no member of the view. The record is kept alive
    // by its shared pointer, but the store is a bare pointer and has to outlive the job.
    const LinkMetadataPtr metadata = m_wanted;
    const LinkImageStore *store = m_store;
    const quint64 generation = m_generation;
    m_scheduler->background(
        [metadata, store, kind] {
            return kind == Visual::Image ? metadata->image(*store) : metadata->icon(*store);
        },
        this,
        [this, generation, kind](QImage picture) {
            if (m_generation != generation)
                return;
            if (!picture.isNull()) {
                m_loading = false;
                setPicture(kind, picture);
                return;
            }
            // A picture file that cannot be read gives way to the icon, as a missing one does.
            if (kind == Visual::Image && m_wanted->hasIcon()) {
                // The generation has not moved, so the second job passes the same check, and
                // m_loading stays true throughout. It ends there, since an unreadable icon has no
                // further fallback.
                load(Visual::Icon);
                return;
            }
            m_loading = false;
        });
}

void LinkCardPreview::setPicture(Visual visual, const QImage &picture)
{
    m_visual = visual;
    m_picture = picture;
    update();
}

// These distances mirror the ones in paintEvent and must change together. With fonts 13 and 15
// pixels high, the address alone needs 8 + 13 + 8 = 29, and a title adds 15 + 3 for 47.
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
        // The picture covers the area and the overflow is clipped: 400 by 200 in an area of 200 by
        // 150 becomes 300 by 150, losing 50 on each side. The save and restore keep that clip from
        // affecting the caption.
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
    // Symbol, gap and address are centred as one block. With a 12-pixel line the total is 36 + 6 +
    // 12 = 54, so in an area 150 high the block starts 48 down and the address at 48 + 42 = 90.
    const int total = 36 + (withAddress ? 6 + metrics.height() : 0);
    const int top = area.top() + (area.height() - total) / 2;
    // QRect's centre is a whole number and falls short of the middle for even widths: 200 wide
    // gives 99, and the added 1 puts the symbol's middle at 100.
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
    // A widget lower than its caption gives the caption all its height, so the picture area never
    // gets a negative one.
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
    // Content used as the address may span several lines, while the caption has room for one; the
    // stored address keeps its breaks.
    const QString address = QString(m_address).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(QRect(10, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(address, Qt::ElideRight, textWidth));
}

} // namespace sw
