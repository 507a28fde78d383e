/*
 * Turns a list of items and a scroll offset into a small set of positioned, reused cards. Setting
 * items, resizing and scrolling all end in layoutCards, which picks the index range near the
 * viewport, pools the surplus cards, binds the rest to items and records each card's index.
 * updateCardStates then puts selection, key numbers and the hold ring on the result. Card signals
 * are turned into indexes through that record when they fire, since one card serves many items
 * over time. Selection changes arrive from the navigation state, and tellSelection passes them to
 * a screen reader, with m_toldSelected remembering what was told.
 */
#include "drawer/cards/CardStrip.h"

#include "core/ItemImages.h"
#include "drawer/cards/CardListAccessible.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/cards/ItemCard.h"
#include "drawer/drag/CardDragMonitor.h"
#include "drawer/drag/DragState.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "ui/Announcer.h"
#include "ui/HoldRingOverlay.h"
#include "ui/NavigationState.h"

#include <QAccessible>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace sw {

namespace {

// Everything a card shows of its item; the image bytes are stood for by their hash.
bool sameShownFields(const ClipboardItem &a, const ClipboardItem &b)
{
    return a == b && a.timestamp == b.timestamp && a.fileURLs == b.fileURLs &&
           a.sourceApp == b.sourceApp && a.hasImage == b.hasImage && a.imageHash == b.imageHash;
}

// Qt asks the installed factories with the name of each class in an object's ancestry, so null for
// a foreign key leaves that object to the others. An exact match on the strip's own class name is
// what makes the cast in accessibleList hold.
QAccessibleInterface *cardListFactory(const QString &key, QObject *object)
{
    if (key != QLatin1String(CardStrip::staticMetaObject.className()))
        return nullptr;
    auto *strip = qobject_cast<CardStrip *>(object);
    return strip ? new CardListAccessible(strip) : nullptr;
}

} // namespace

CardStrip::CardStrip(const CardStores &stores, NavigationState *navigation, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_stores(stores)
    , m_navigation(navigation)
{
    // The factory is global to the process, so a function-local static installs it with the first
    // strip and later strips skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(cardListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(40);

    // The ring is a child of the viewport, like the cards, so a card's geometry can be given to it
    // unchanged. It lies over the selected card and must let the mouse through for that card to
    // stay clickable and draggable.
    m_holdRing = new HoldRingOverlay(navigation ? navigation->hold() : nullptr, viewport());
    m_holdRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_holdRing->hide();

    if (m_navigation) {
        // States come first because scrollToIndex lays out again only if the offset moves; for a
        // card already in sight this call is the one that shows the new selection. The screen
        // reader is told last, when the item is at its final place.
        connect(m_navigation, &NavigationState::selectedIndexChanged, this, [this](int index) {
            updateCardStates();
            scrollToIndex(index);
            tellSelection(index);
        });
        connect(m_navigation, &NavigationState::commandHeldChanged, this,
                [this] { updateCardStates(); });
    }
}

void CardStrip::setItems(const QList<ClipboardItem> &items)
{
    // The list must be in place before the range is set: a shorter range can clamp the scroll
    // value, which runs layoutCards from inside updateScrollRange. The explicit layoutCards covers
    // the case where the value stays put.
    m_items = items;
    updateScrollRange();
    layoutCards();
    if (CardListAccessible *list = accessibleList()) {
        list->itemsChanged();
        // A deletion, an undo, a new item or another tab may put another item under the
        // selection without moving its index.
        tellSelectionSoon(false);
    }
}

void CardStrip::setSettings(const CardSettings &settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    // Pooled cards are passed over here; takeFreeCard gives them the current settings and
    // pinboards when they return to use.
    for (ItemCard *card : std::as_const(m_cards))
        card->setSettings(settings);
}

void CardStrip::setPinboards(const QList<Pinboard> &pinboards)
{
    if (m_pinboards == pinboards)
        return;
    m_pinboards = pinboards;
    for (ItemCard *card : std::as_const(m_cards))
        card->setPinboards(pinboards);
}

ItemCard *CardStrip::cardAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_cards.value(m_items.at(index).id, nullptr);
}

QList<ItemCard *> CardStrip::cards() const
{
    return m_cards.values();
}

QSize CardStrip::viewportSize() const
{
    // Scroll bars are off, so this is the viewport's size, also before the first layout.
    return maximumViewportSize();
}

int CardStrip::cardSize() const
{
    // The insets come off above and below: a viewport 232 high gives 232 - 2 * 16 = 200. The floor
    // of 1 keeps the size positive while the viewport is lower than its insets.
    return std::max(1, viewportSize().height() - 2 * verticalInset);
}

QRect CardStrip::cardRect(int index) const
{
    // Pure arithmetic from index and offset, so it also serves cards that are not built. With size
    // 200 and offset 100, index 2 starts at 20 + 2 * 214 - 100 = 348.
    const int size = cardSize();
    const int x = horizontalInset + index * (size + spacing) - horizontalScrollBar()->value();
    return {x, (viewportSize().height() - size) / 2, size, size};
}

std::optional<double> CardStrip::centerX(int index) const
{
    const auto it = m_centers.constFind(index);
    if (it == m_centers.constEnd())
        return std::nullopt;
    return *it;
}

void CardStrip::scrollToIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // QRect::right() is the last pixel inside, hence the + 1 below. With width 800, a 200 wide
    // card at 700 ends at 900, needs 920 with the inset, and so moves the bar by 120. The left
    // edge is tested first and wins when the card is wider than the viewport.
    const QRect rect = cardRect(index);
    QScrollBar *bar = horizontalScrollBar();
    const int width = viewportSize().width();
    // The card plus the strip's inset must be in sight; the least move that achieves it.
    if (rect.left() - horizontalInset < 0)
        bar->setValue(bar->value() + rect.left() - horizontalInset);
    else if (rect.right() + 1 + horizontalInset > width)
        bar->setValue(bar->value() + rect.right() + 1 + horizontalInset - width);
}

int CardStrip::selectedIndex() const
{
    return m_navigation ? m_navigation->selectedIndex() : -1;
}

int CardStrip::indexOfItem(const QUuid &id, int hint) const
{
    // The hint saves the linear search when the caller's guess is right; a hint out of range is
    // ignored.
    if (hint >= 0 && hint < m_items.size() && m_items.at(hint).id == id)
        return hint;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return i;
    }
    return -1;
}

QString CardStrip::accessibleItemText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const ClipboardItem &item = m_items.at(index);
    std::optional<QString> dimensions;
    if (item.type == ClipboardItem::ClipboardType::Image && m_stores.images)
        dimensions = ItemImages::dimensionsText(item, *m_stores.images);
    const QDateTime now = m_stores.clock ? m_stores.clock->now() : QDateTime::currentDateTimeUtc();
    return CardTexts::accessibilityLabel(item, dimensions, now, m_settings.showTimestamps);
}

void CardStrip::activateCard(int index)
{
    if (index >= 0 && index < m_items.size())
        Q_EMIT cardClicked(index);
}

void CardStrip::openCardMenu(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Scrolling comes before cardRect, which depends on the offset; otherwise the menu would open
    // where the card used to be.
    scrollToIndex(index);
    const QRect rect = cardRect(index);
    Q_EMIT cardContextMenuRequested(index, viewport()->mapToGlobal(rect.center()));
}

void CardStrip::selectCard(int index)
{
    // Only the navigation state is changed; frame, scrolling and announcement follow from its
    // selectedIndexChanged signal.
    if (m_navigation && index >= 0 && index < m_items.size())
        m_navigation->setSelectedIndex(index);
}

CardListAccessible *CardStrip::accessibleList() const
{
    // Interfaces are built only while accessibility is active, so callers take null as nobody
    // listening and skip their work.
    if (!QAccessible::isActive())
        return nullptr;
    return static_cast<CardListAccessible *>(
        QAccessible::queryAccessibleInterface(const_cast<CardStrip *>(this)));
}

void CardStrip::tellSelection(int index)
{
    CardListAccessible *list = accessibleList();
    if (!list)
        return;
    // The earlier item is looked up by id, as the list may have changed since it was told. If it
    // is gone, or sits at the index now being told, no removal is sent.
    if (m_toldSelected) {
        const int before = indexOfItem(*m_toldSelected);
        if (QAccessibleInterface *previous = before >= 0 ? list->itemInterface(before) : nullptr;
            previous && before != index) {
            QAccessibleEvent removed(previous, QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&removed);
        }
    }
    QAccessibleInterface *item = list->itemInterface(index);
    // Cleared before the null check, so that an index without an interface leaves nothing recorded
    // as selected.
    m_toldSelected.reset();
    if (!item)
        return;
    m_toldSelected = m_items.at(index).id;
    QAccessibleEvent selected(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selected);
    // With the keyboard here the focus event makes the reader speak the item. Otherwise the text
    // is announced with its place, such as ", 3 of 12" for index 2, and only in the active window.
    if (hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    } else if (m_announcer && window()->isActiveWindow()) {
        m_announcer->announce(accessibleItemText(index) + QStringLiteral(", ") +
                              QString::number(index + 1) + QStringLiteral(" of ") +
                              QString::number(m_items.size()));
    }
}

void CardStrip::tellSelectionSoon(bool focusAgain)
{
    // Requests made before the queued call runs merge into one, and a single focusAgain among them
    // is enough to have the item told even if its id is unchanged.
    m_tellFocusAgain = m_tellFocusAgain || focusAgain;
    if (m_tellPending)
        return;
    m_tellPending = true;
    const auto tell = [this] {
        m_tellPending = false;
        const bool again = std::exchange(m_tellFocusAgain, false);
        // While the search field keeps the keyboard, the list changes with every letter: the
        // number of results is told once the query rests, not a card a letter.
        const int index = selectedIndex();
        // State is read when the call runs, not when it was asked for, so focus or items lost in
        // between simply cancel the telling.
        if (!hasFocus() || index < 0 || index >= m_items.size())
            return;
        if (again || m_toldSelected != m_items.at(index).id)
            tellSelection(index);
    };
    if (m_stores.scheduler)
        m_stores.scheduler->post(this, tell);
    else
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
}

void CardStrip::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The list took the focus (the drawer opened, a menu, the preview or the search field gave
    // it back): its selected item is where the user is. Told on the next turn, since Qt tells the
    // strip itself as focused once this returns, and the last focus told is what is read.
    if (accessibleList())
        tellSelectionSoon(true);
}

void CardStrip::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutCards();
}

void CardStrip::scrollContentsBy(int, int)
{
    // The cards are placed anew from the bar's value, so the deltas are not needed.
    layoutCards();
}

void CardStrip::wheelEvent(QWheelEvent *event)
{
    // A plain wheel scrolls the strip sideways.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    int delta = 0;
    // Pixel deltas are used as they are when the device sends them; otherwise half the angle delta
    // serves, so a step of 120 moves 60 pixels. The larger axis wins, and a positive delta scrolls
    // towards the start.
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else
        delta = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

void CardStrip::updateScrollRange()
{
    const int size = cardSize();
    const int count = int(m_items.size());
    // Ten cards of 200 need 40 + 2000 + 9 * 14 = 2166 pixels; in a viewport 800 wide the bar then
    // runs from 0 to 1366. Content that fits gives a range of 0.
    const int content = count == 0 ? 0 : 2 * horizontalInset + count * size + (count - 1) * spacing;
    QScrollBar *bar = horizontalScrollBar();
    bar->setPageStep(viewportSize().width());
    bar->setRange(0, std::max(0, content - viewportSize().width()));
}

void CardStrip::layoutCards()
{
    const int size = cardSize();
    const int step = size + spacing;
    const int offset = horizontalScrollBar()->value();
    const int width = viewportSize().width();
    const int count = int(m_items.size());

    // first 0 and last -1 make both loops below empty for an empty list, which sends every built
    // card to the pool. With step 214, offset 1000 and width 800, the range is 980 / 214 - 2 = 2
    // to 1780 / 214 + 2 = 10.
    int first = 0;
    int last = -1;
    if (count > 0) {
        first = std::max(0, (offset - horizontalInset) / step - overscanCards);
        last = std::min(count - 1, (offset + width - horizontalInset) / step + overscanCards);
    }

    // Cards whose item left the range (or the list) go back to the pool.
    IdHash<ItemCard *> kept;
    for (int i = first; i <= last; ++i) {
        const QUuid &id = m_items.at(i).id;
        if (ItemCard *card = m_cards.take(id))
            kept.insert(id, card);
    }
    // What take() left behind is surplus. It is pooled before the next loop asks for cards, so
    // cards scrolled out at one end are reused at the other in the same pass.
    for (ItemCard *card : std::as_const(m_cards)) {
        card->hide();
        m_free.append(card);
    }
    m_cards = kept;
    // Starting from an empty record gives pooled cards the index -1, so a late signal from one of
    // them is ignored.
    const QHash<const ItemCard *, int> previousIndexes = std::exchange(m_indexes, {});

    const QPoint toWindow = viewport()->mapTo(window(), QPoint());
    for (int i = first; i <= last; ++i) {
        const ClipboardItem &item = m_items.at(i);
        ItemCard *card = m_cards.value(item.id, nullptr);
        const bool fresh = !card;
        if (fresh) {
            card = takeFreeCard();
            m_cards.insert(item.id, card);
        }
        // Item equality ignores the time, so a renewed item (moved to the front with a new
        // age) is compared field by field; a card that moved is drawn again too.
        if (fresh || !sameShownFields(card->item(), item) || previousIndexes.value(card, -1) != i)
            card->setItem(item);
        const QRect rect = cardRect(i);
        m_indexes.insert(card, i);
        card->setGeometry(rect);
        card->show();
        // Stored in window coordinates at layout time; entries of indexes outside the range are
        // left as they were.
        m_centers.insert(i, toWindow.x() + QRectF(rect).center().x());
        // Emitted in the middle of the pass with a reference into m_items, so a directly connected
        // slot must not change the list.
        if (fresh)
            Q_EMIT cardShown(item);
    }
    updateCardStates();
}

void CardStrip::updateCardStates()
{
    const int selected = m_navigation ? m_navigation->selectedIndex() : -1;
    const bool held = m_navigation && m_navigation->isCommandHeld();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        ItemCard *card = it.value();
        const int index = indexOf(card);
        card->setSelected(index == selected);
        std::optional<int> number;
        if (held && index >= 0 && index < 10)
            number = (index + 1) % 10;
        card->setQuickAccessNumber(number);
    }
    // Holding Space edits text; other items have nothing to edit and show no ring.
    ItemCard *card = cardAt(selected);
    if (card && (card->item().type == ClipboardItem::ClipboardType::Text ||
                 card->item().type == ClipboardItem::ClipboardType::Url)) {
        m_holdRing->setGeometry(card->geometry());
        m_holdRing->show();
        // Cards created since the last pass are stacked above their older siblings, so the ring
        // has to be raised again each time.
        m_holdRing->raise();
    } else {
        m_holdRing->hide();
    }
}

int CardStrip::indexOf(const ItemCard *card) const
{
    return m_indexes.value(card, -1);
}

void CardStrip::setDragMonitor(CardDragMonitor *monitor)
{
    m_dragMonitor = monitor;
}

void CardStrip::cardDragStarted(const ItemCard *card)
{
    DragState::shared().setDraggedItemId(card->item().id);
    if (m_dragMonitor)
        m_dragMonitor->start();
}

void CardStrip::cardDragEnded()
{
    // On the next turn, so that a drop target handling the drop reads the record first.
    const auto clear = [] { DragState::shared().setDraggedItemId(std::nullopt); };
    if (m_stores.scheduler)
        m_stores.scheduler->post(clear);
    else
        clear();
}

ItemCard *CardStrip::takeFreeCard()
{
    ItemCard *card = m_free.isEmpty() ? nullptr : m_free.takeLast();
    if (!card) {
        card = new ItemCard(m_stores, viewport());
        card->setSettings(m_settings);
        // Connected once, when the card is created, and kept through every reuse. The index is
        // therefore looked up when the signal fires; a captured one would be out of date after the
        // next scroll.
        connect(card, &ItemCard::selectRequested, this, [this, card] {
            const int index = indexOf(card);
            if (index >= 0)
                Q_EMIT cardClicked(index);
        });
        connect(card, &ItemCard::contextMenuRequested, this,
                [this, card](const QPoint &globalPosition) {
                    const int index = indexOf(card);
                    if (index >= 0)
                        Q_EMIT cardContextMenuRequested(index, globalPosition);
                });
        connect(card, &ItemCard::dragStarted, this, [this, card] { cardDragStarted(card); });
        connect(card, &ItemCard::dragEnded, this, &CardStrip::cardDragEnded);
        connect(card, &ItemCard::textUnreadable, this, &CardStrip::textUnreadable);
    }
    card->setSettings(m_settings);
    card->setPinboards(m_pinboards);
    return card;
}

} // namespace sw
