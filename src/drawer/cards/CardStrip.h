#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/cards/CardSettings.h"
#include "drawer/cards/CardStores.h"
#include "platform/IdKey.h"
#include "ui/Announcer.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace sw {

class CardDragMonitor;
class CardListAccessible;
class HoldRingOverlay;
class ItemCard;
class NavigationState;

// The drawer's horizontal row of item cards. Only the cards in or near the viewport exist: a
// history of thousands of items costs the few cards on screen, and a card that scrolls away is
// reused for the next one. Cards are matched to items by id, so a card keeps its preview while
// the list changes around it. Follows the navigation state: the selected card is framed and
// scrolled into view with the least movement, and while the command key is held the first ten
// cards carry 1…9, 0.
//
// For a screen reader the strip is a list of every item (CardListAccessible), named by its
// accessible name, whose selected item is selected and, while the strip has the keyboard,
// focused: each move of the selection is told as the focus moving to the new item. While the
// keyboard is elsewhere (the search field keeps it as the user types) the new item is announced
// instead. Main thread only.
class CardStrip : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int spacing = 14;
    static constexpr int horizontalInset = 20;
    static constexpr int verticalInset = 16;
    // Cards built beyond each edge of the viewport, so a short scroll shows no gap.
    static constexpr int overscanCards = 2;

    CardStrip(const CardStores &stores, NavigationState *navigation, QWidget *parent = nullptr);

    const QList<ClipboardItem> &items() const { return m_items; }
    void setItems(const QList<ClipboardItem> &items);
    void setSettings(const CardSettings &settings);
    void setPinboards(const QList<Pinboard> &pinboards);
    // The watch a card drag starts (the root view's); may be null.
    void setDragMonitor(CardDragMonitor *monitor);

    // The card showing the item at index, or null when it is not built (out of range, far from
    // the viewport).
    ItemCard *cardAt(int index) const;
    // The cards that exist and show an item.
    QList<ItemCard *> cards() const;
    // The card side: the viewport's height less the insets, at least 1.
    int cardSize() const;
    // Where the card at index lies in the viewport's coordinates (whether built or not).
    QRect cardRect(int index) const;
    // The horizontal centre of a card in window coordinates, as last laid out; kept for indexes
    // that have since left the screen.
    std::optional<double> centerX(int index) const;
    // Scrolls the least distance that brings the card into view; nothing for an index out of
    // range.
    void scrollToIndex(int index);

    // The navigation state's selected index (-1 without one).
    int selectedIndex() const;
    // Where the item with this id is in the list, looking at `hint` first; -1 when it is not.
    int indexOfItem(const QUuid &id, int hint = 0) const;
    // What a screen reader says of the item at the index (CardTexts::accessibilityLabel).
    QString accessibleItemText(int index) const;
    // What a click, a secondary click and a screen reader's focus do to the card at the index.
    void activateCard(int index);
    void openCardMenu(int index);
    void selectCard(int index);
    // Where a selection moved while the strip has no keyboard is announced; may be null.
    void setAnnouncer(Announcer *announcer) { m_announcer = announcer; }

Q_SIGNALS:
    void cardClicked(int index);
    void cardContextMenuRequested(int index, const QPoint &globalPosition);
    // A card was given an item it did not show before.
    void cardShown(const sw::ClipboardItem &item);
    // A dragged card's text could not be read whole (ItemCard::textUnreadable).
    void textUnreadable(const QString &why);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QSize viewportSize() const;
    void updateScrollRange();
    void layoutCards();
    void updateCardStates();
    int indexOf(const ItemCard *card) const;
    void cardDragStarted(const ItemCard *card);
    void cardDragEnded();
    ItemCard *takeFreeCard();
    // The list's interface, when a screen reader is listening; null otherwise.
    CardListAccessible *accessibleList() const;
    void tellSelection(int index);
    // The selected item told on the next turn when it is not the one told last (or, with
    // `focusAgain`, in any case), while the strip has the keyboard.
    void tellSelectionSoon(bool focusAgain);

    CardStores m_stores;
    NavigationState *m_navigation;
    QList<ClipboardItem> m_items;
    CardSettings m_settings;
    QList<Pinboard> m_pinboards;
    // Built cards by the id of the item they show.
    IdHash<ItemCard *> m_cards;
    QList<ItemCard *> m_free;
    // The list index of each built card.
    QHash<const ItemCard *, int> m_indexes;
    QHash<int, double> m_centers;
    HoldRingOverlay *m_holdRing;
    QPointer<CardDragMonitor> m_dragMonitor;
    QPointer<Announcer> m_announcer;
    // The item last told as selected, to tell it unselected.
    std::optional<QUuid> m_toldSelected;
    bool m_tellPending = false;
    bool m_tellFocusAgain = false;
};

} // namespace sw
