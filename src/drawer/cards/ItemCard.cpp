/*
 * Shows one history item as a square tile and turns mouse input on it into select, menu and drag
 * signals. Changed inputs are stored and passed to refresh, which updates the overlay and asks for
 * a repaint; a new item or a setting that affects the content may first replace the child preview.
 * Painting and tooltips both take their rectangles from headerLayout, so what is hovered matches
 * what is drawn. m_drawn links painting to animation: paintEvent sets it, hiding or a different
 * item clears it, and refresh animates only while it is set. m_pressPosition lives from a left
 * press until a release makes it a click or enough movement makes it a drag.
 */
#include "drawer/cards/ItemCard.h"

#include "core/ItemImages.h"
#include "drawer/cards/CardOverlay.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/drag/CardDragPayload.h"
#include "drawer/drag/CardDragSession.h"
#include "drawer/drag/DragState.h"
#include "drawer/previews/ClipThumbnailView.h"
#include "drawer/previews/FilesCardPreview.h"
#include "drawer/previews/LinkCardPreview.h"
#include "drawer/previews/TextCardPreview.h"
#include "platform/Clock.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace sw {

namespace {

// Header measures in logical pixels. The dot and badge spacings lie between neighbours, so a row
// of n has n - 1 of them, which is why headerLayout subtracts one spacing from each row's width.
constexpr int headerPaddingX = 10;
constexpr int headerPaddingY = 6;
constexpr int headerSpacing = 5;
constexpr int dotSize = 7;
constexpr int dotSpacing = 3;
constexpr int badgeSize = 16;
constexpr int badgeSpacing = 2;
constexpr int iconSize = 16;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont ageFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

QFont badgeFont()
{
    QFont font;
    font.setPixelSize(8);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

ItemCard::ItemCard(const CardStores &stores, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_overlay(new CardOverlay(stores.scheduler, this))
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Goes with heightForWidth, which returns the width itself and so keeps the tile square in a
    // layout.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ItemCard::setItem(const ClipboardItem &item)
{
    // The strip hands every card its item on each rendering; an unchanged item (a newer
    // timestamp at most) keeps its preview, so rich text and code are not laid out again.
    if (m_hasItem && item == m_item && item.fileURLs == m_item.fileURLs &&
        item.sourceApp == m_item.sourceApp) {
        // The copy is still stored, because ageText reads the timestamp from m_item at the next
        // paint. The dimensions and the corner badge stay as they were.
        m_item = item;
        refresh();
        return;
    }
    // Another item is another card to the eye: its selection and number come without a
    // transition from what the previous item showed.
    if (!m_hasItem || item.id != m_item.id)
        settleTransitions();
    // Stored before the steps below, since rebuildPreview and the badge read m_item and not the
    // argument.
    m_item = item;
    m_hasItem = true;
    // Cleared first, so that a text or link following an image does not inherit its dimensions.
    m_dimensions.reset();
    if (item.type == ClipboardItem::ClipboardType::Image && m_stores.images)
        m_dimensions = ItemImages::dimensionsText(item, *m_stores.images);
    // When reuseFor returns true the existing preview has taken the new item and nothing more is
    // needed. A file item without a list has no preview, so it comes through rebuildPreview each
    // time.
    if (!m_preview || !m_preview->reuseFor(item, m_settings))
        rebuildPreview();
    // Counting a long text's characters is not free: once per item, not per selection change.
    m_cornerBadge = CardTexts::cornerBadgeText(m_item, m_dimensions);
    setAccessibleName(CardTexts::accessibilityDescription(m_item, m_dimensions));
    refresh();
}

void ItemCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
}

void ItemCard::setQuickAccessNumber(std::optional<int> number)
{
    if (number == m_quickAccessNumber)
        return;
    m_quickAccessNumber = number;
    refresh();
}

void ItemCard::setSettings(const CardSettings &settings)
{
    if (settings == m_settings)
        return;
    // Only these two settings reach the preview. The others concern the header, where a repaint is
    // enough, and rich text need not be laid out again for them.
    const bool previewChanges = settings.syntaxHighlighting != m_settings.syntaxHighlighting ||
                                settings.showLinkPreviews != m_settings.showLinkPreviews;
    // Must come before the rebuild: reuseFor and rebuildPreview read the new values from
    // m_settings.
    m_settings = settings;
    if (previewChanges && m_hasItem && !(m_preview && m_preview->reuseFor(m_item, m_settings)))
        rebuildPreview();
    refresh();
}

void ItemCard::setPinboards(const QList<Pinboard> &pinboards)
{
    // Dots and tooltip are worked out from this list whenever they are needed, so storing it and
    // repainting is all that a change takes.
    m_pinboards = pinboards;
    refresh();
}

void ItemCard::refresh()
{
    // Only a change to what is on screen is animated.
    const bool animated = m_drawn && isVisible();
    m_overlay->setSelected(m_selected, animated);
    m_overlay->setCornerBadge(cornerBadgeText());
    m_overlay->setQuickAccessNumber(m_quickAccessNumber, animated);
    // The accessible name carries the item's content and changes with the item; the description
    // carries the action and the selection, so a selection change leaves the name alone.
    setAccessibleDescription(m_selected
                                 ? CardTexts::accessibilityHint() + QStringLiteral(", selected")
                                 : CardTexts::accessibilityHint());
    update();
}

void ItemCard::rebuildPreview()
{
    delete m_preview;
    // A file item without a list creates no preview below. The pointer must be null by then, or
    // layoutChildren would use the deleted widget.
    m_preview = nullptr;
    switch (m_item.type) {
    case ClipboardItem::ClipboardType::Text:
        m_preview =
            new TextCardPreview(m_item, m_settings.syntaxHighlighting, m_stores.richText, this);
        break;
    case ClipboardItem::ClipboardType::Image: {
        auto *view = new ClipThumbnailView(m_stores.images, m_stores.scheduler, this);
        view->setItem(m_item);
        m_preview = view;
        break;
    }
    case ClipboardItem::ClipboardType::File:
        if (m_item.fileURLs)
            m_preview = new FilesCardPreview(*m_item.fileURLs, m_stores.scheduler,
                                             m_stores.videoFrames, this);
        break;
    case ClipboardItem::ClipboardType::Url:
        m_preview = new LinkCardPreview(m_item, m_settings.showLinkPreviews, m_stores.linkImages,
                                        m_stores.scheduler, this);
        break;
    }
    layoutChildren();
    // A child added to a parent that is already visible stays hidden until it is shown.
    if (m_preview)
        m_preview->show();
    // A new child is stacked on top of its siblings, so without this the preview would cover the
    // selection border and the badges.
    m_overlay->raise();
}

QRect ItemCard::contentRect() const
{
    // A card of 200 by 200 leaves 200 by 172 below the header. The clamp keeps a card shorter than
    // the header from getting a negative height.
    return QRect(0, headerHeight, width(), std::max(0, height() - headerHeight));
}

void ItemCard::layoutChildren()
{
    if (m_preview)
        m_preview->setGeometry(contentRect());
    m_overlay->setGeometry(rect());
}

void ItemCard::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

void ItemCard::hideEvent(QHideEvent *event)
{
    // A card put away (back to the strip's pool, or the drawer closing) stops its ticker.
    settleTransitions();
    QWidget::hideEvent(event);
}

void ItemCard::settleTransitions()
{
    m_drawn = false;
    m_overlay->finishTransitions();
}

QString ItemCard::ageText() const
{
    if (!m_settings.showTimestamps)
        return {};
    // Taken anew at each call, so the age moves on whenever the card repaints. The system time in
    // UTC stands in when no clock was given.
    const QDateTime now = m_stores.clock ? m_stores.clock->now() : QDateTime::currentDateTimeUtc();
    return CardTexts::ageSuffix(m_item.timestamp, now);
}

std::optional<QString> ItemCard::cornerBadgeText() const
{
    if (!m_hasItem)
        return std::nullopt;
    // The value cached by setItem, so a selection change does not count the text again.
    return m_cornerBadge;
}

QColor ItemCard::contentBackground() const
{
    // A colour item fills its content area with the colour itself. The components are fractions
    // from 0 to 1, as fromRgbF takes them.
    if (auto rgb = CardTexts::itemColor(m_item))
        return QColor::fromRgbF(float(rgb->r), float(rgb->g), float(rgb->b));
    return Palette::surfaceBackground(palette());
}

QList<QColor> ItemCard::pinboardDots() const
{
    QList<QColor> dots;
    for (const Pinboard &pinboard : CardTexts::pinboardsHolding(m_item, m_pinboards))
        dots.append(CardTexts::pinboardColor(pinboard.color));
    return dots;
}

QString ItemCard::pinboardTooltip() const
{
    return CardTexts::pinnedTooltip(CardTexts::pinboardsHolding(m_item, m_pinboards));
}

QList<ContentTag> ItemCard::tagBadges() const
{
    return CardTexts::badgeTags(m_item.detectedTags);
}

QIcon ItemCard::sourceIcon() const
{
    // A null icon makes showsSourceIcon false, and headerLayout then leaves no gap for it.
    if (!m_settings.showSourceAppIcons || !m_item.sourceApp || !m_stores.workspace)
        return {};
    return ItemImages::appIcon(m_item.sourceApp->bundleIdentifier, *m_stores.workspace);
}

ItemCard::HeaderLayout ItemCard::headerLayout() const
{
    HeaderLayout layout;
    const int centreY = headerHeight / 2;
    // The right edge still free. The groups are placed from right to left, and each one moves this
    // edge past itself and one headerSpacing. At a width of 200 it starts at 190; the icon takes x
    // 174 and leaves 169.
    int right = width() - headerPaddingX;
    if (showsSourceIcon()) {
        layout.icon = QRect(right - iconSize, centreY - iconSize / 2, iconSize, iconSize);
        right = layout.icon.left() - headerSpacing;
    }
    const QList<ContentTag> tags = tagBadges();
    if (!tags.isEmpty()) {
        // Continuing from 169, two badges need 2 * 18 - 2 = 34, so they start at 135 and 153 and
        // the next free edge is 130.
        int x = right - (int(tags.size()) * (badgeSize + badgeSpacing) - badgeSpacing);
        for (qsizetype i = 0; i < tags.size(); ++i) {
            layout.badges.append(QRect(x, centreY - badgeSize / 2, badgeSize, badgeSize));
            x += badgeSize + badgeSpacing;
        }
        right = layout.badges.first().left() - headerSpacing;
    }
    const qsizetype dots = pinboardDots().size();
    if (dots > 0) {
        const int dotsWidth = int(dots) * (dotSize + dotSpacing) - dotSpacing;
        // One rectangle for the whole row, which paintHeader divides into dots. Three dots need 3
        // * 10 - 3 = 27, so from 130 the row starts at 103 and leaves 98.
        layout.dots = QRect(right - dotsWidth, centreY - dotSize / 2, dotsWidth, dotSize);
        right = layout.dots.left() - headerSpacing;
    }
    // The title, the row's spacing and a flexible gap of at least 4 points.
    const int titleRight = right - 4 - headerSpacing;
    // In the same example titleRight is 98 - 4 - 5 = 89 and the title is 79 wide. With many badges
    // on a narrow card the width stops at 0.
    layout.title = QRect(headerPaddingX, headerPaddingY, std::max(0, titleRight - headerPaddingX),
                         headerHeight - 2 * headerPaddingY);
    return layout;
}

void ItemCard::paintHeader(QPainter &painter, const HeaderLayout &layout)
{
    const QPalette &p = palette();
    const QRect header(0, 0, width(), headerHeight);
    const QColor accent = CardTexts::accentColor(m_item.type);
    painter.fillRect(header, Palette::surfaceRaised(p));
    QColor tint = accent;
    tint.setAlphaF(0.07f);
    // The order matters: the faint tint is blended over the raised background, and the two-pixel
    // strip at full strength goes on last so that the tint does not alter it.
    painter.fillRect(header, tint);
    painter.fillRect(QRect(0, 0, width(), 2), accent);

    const QFont label = labelFont();
    const QFontMetrics labelMetrics(label);
    QColor primary = p.color(QPalette::Text);
    primary.setAlphaF(0.9f);
    painter.setFont(label);
    painter.setPen(primary);
    const QString type = labelMetrics.elidedText(typeLabel(), Qt::ElideRight, layout.title.width());
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, type);
    // The width of the elided label, not of the full one, so the age starts right after what was
    // actually drawn.
    const int used = labelMetrics.horizontalAdvance(type);
    const QString age = ageText();
    // The label has first claim on the title's width. In a title 79 wide a label of 25 leaves 54
    // for the age, which is elided to fit; a label that fills the title leaves no age at all.
    if (!age.isEmpty() && used < layout.title.width()) {
        const QFont font = ageFont();
        const QFontMetrics metrics(font);
        const QRect rest = layout.title.adjusted(used, 0, 0, 0);
        painter.setFont(font);
        painter.setPen(Palette::textTertiary(p));
        painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(age, Qt::ElideRight, rest.width()));
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QColor> dots = pinboardDots();
    for (qsizetype i = 0; i < dots.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dots.at(i));
        // Steps by the same dot size and spacing as headerLayout: a row that starts at 103 has its
        // dots at 103, 113 and 123.
        painter.drawEllipse(QRectF(layout.dots.left() + i * (dotSize + dotSpacing),
                                   layout.dots.top(), dotSize, dotSize));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QList<ContentTag> tags = tagBadges();
    painter.setFont(badgeFont());
    // The tags are fetched again here, apart from the layout's own call. Badge i belongs to tag i
    // because both lists come from tagBadges, and the double bound keeps the index inside both.
    for (qsizetype i = 0; i < tags.size() && i < layout.badges.size(); ++i) {
        const QRect box = layout.badges.at(i);
        painter.fillRect(box, Palette::surfaceRaised(p));
        QString symbol = CardTexts::tagSymbol(tags.at(i));
        // Tries the outline form when the filled one has no drawing: "envelope.fill" loses its
        // five last characters and becomes "envelope". If that has no drawing either, the text
        // glyph below is used.
        if (!SymbolIcon::has(symbol) && symbol.endsWith(QLatin1String(".fill")))
            symbol.chop(5);
        if (SymbolIcon::has(symbol)) {
            QRectF glyph(0, 0, 8, 8);
            // Centred as floating-point rectangles, because the centre of an integer rectangle
            // with an even side is rounded and would shift the symbol.
            glyph.moveCenter(QRectF(box).center());
            SymbolIcon::paint(painter, symbol, glyph, Palette::textTertiary(p));
            continue;
        }
        painter.setPen(Palette::textTertiary(p));
        painter.drawText(box, Qt::AlignCenter, CardTexts::tagGlyph(tags.at(i)));
    }

    if (!layout.icon.isNull())
        sourceIcon().paint(&painter, layout.icon);
}

void ItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(contentRect(), contentBackground());
    if (m_hasItem)
        paintHeader(painter, headerLayout());
    // Set after painting, and only with an item, so that the first real drawing of an item appears
    // without a transition.
    m_drawn = m_hasItem;
}

QString ItemCard::tooltipAt(const QPoint &position) const
{
    const HeaderLayout layout = headerLayout();
    // Grown a little because the dots are only 7 pixels high; the gaps between dots count too,
    // since the tooltip names all the holding pinboards at once. Without dots only a few points at
    // the corner remain, and the tooltip there is empty.
    if (layout.dots.adjusted(-1, -2, 1, 2).contains(position))
        return pinboardTooltip();
    const QList<ContentTag> tags = tagBadges();
    for (qsizetype i = 0; i < layout.badges.size() && i < tags.size(); ++i) {
        if (layout.badges.at(i).contains(position))
            return CardTexts::tagTooltip(tags.at(i));
    }
    return {};
}

bool ItemCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = tooltipAt(help->pos());
        // Moving from a badge to a bare part of the card must take down the tooltip still showing
        // for the badge.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void ItemCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is emitted yet: only the later move or release tells a drag from a click.
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void ItemCard::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // The position is gone once a drag has started, so further moves cannot start a second one
    // from the same press.
    if (!m_pressPosition || !m_hasItem || !event->buttons().testFlag(Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - *m_pressPosition;
    // Horizontal and vertical distance are added: with a drag distance of 10, a move of 6 across
    // and 5 up counts as 11 and starts the drag.
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    const QPoint hotSpot = *m_pressPosition;
    // Cleared before the drag runs, so that a release arriving afterwards is not taken for a
    // click. The copy above keeps the point for the hot spot.
    m_pressPosition.reset();
    startDrag(hotSpot);
}

void ItemCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that ends a drag never gets here; one after a press without a drag is a click.
    const bool pressed = m_pressPosition.has_value();
    m_pressPosition.reset();
    // Letting go outside the card cancels the click.
    if (pressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        Q_EMIT selectRequested();
    QWidget::mouseReleaseEvent(event);
}

QPixmap ItemCard::dragPixmap()
{
    // The card itself, at its own size and fully opaque: scaled down it read as a blank white
    // square, and without a compositor X shows a drag picture's see-through parts as white.
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels: a card of 200 by 200 at a ratio of 1.5 gets 300 by 300. With the
    // ratio set on the pixmap, the drawing below still uses the card's own coordinates.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Palette::surfaceBackground(palette()));
    render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(&picture);
    painter.setPen(Palette::surfaceBorder(palette()));
    // The half-pixel inset puts the one-pixel border on pixel centres, inside the picture on all
    // four sides.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return picture;
}

void ItemCard::startDrag(const QPoint &hotSpot)
{
    // The strip records the drag first; the payload then reads the item's files.
    QPointer<ItemCard> self(this);
    Q_EMIT dragStarted();
    if (!self)
        return;
    // QDrag is owned by its source. Using the shared session as source lets the drag outlive a
    // card that is destroyed while it runs.
    auto *drag = new QDrag(&CardDragSession::shared());
    auto *payload = new CardDragPayload(m_item, m_stores.images, m_stores.richText);
    // The drag takes ownership of the payload, so it is not deleted here.
    drag->setMimeData(payload);
    if (!payload->isWhole())
        Q_EMIT textUnreadable(WholeText::unreadableWhy());
    const QPixmap pixmap = dragPixmap();
    if (!pixmap.isNull()) {
        drag->setPixmap(pixmap);
        // The picture has the card's size, so the pressed point can serve unchanged and the card
        // stays under the pointer where it was gripped.
        drag->setHotSpot(hotSpot);
    }
    CardDragSession::shared().exec(drag);
    // Members may be gone by now, so self is tested before anything of the card is used.
    if (self)
        Q_EMIT self->dragEnded();
    else // the card went while the drag ran: nobody else is left to end the record
        DragState::shared().setDraggedItemId(std::nullopt);
}

void ItemCard::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextMenuRequested(event->globalPos());
}

} // namespace sw
