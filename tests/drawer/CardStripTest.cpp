/*
 * Checks a horizontal strip of clipboard cards that builds widgets only for the part of a long
 * list near the viewport. The fixture owns a navigation state and one strip that listens to it. A
 * test fills the strip, changes the selection or the held modifier on the navigation, and reads
 * back the built cards, the scroll position or the hold ring. The results are read straight after
 * the call, with no event loop run in between, so the strip has to update synchronously.
 */
#include "drawer/cards/CardStrip.h"

#include "drawer/cards/ItemCard.h"
#include "ui/HoldRingOverlay.h"
#include "ui/NavigationState.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

QList<ClipboardItem> textItems(int count)
{
    QList<ClipboardItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.content = QStringLiteral("item %1").arg(i);
        items.append(item);
    }
    return items;
}

class CardStripTest : public ::testing::Test
{
protected:
    // The strip is sized and shown before the items arrive, so the cards are built against the
    // real viewport. The reference stays good until the next call, which replaces the strip.
    CardStrip &makeStrip(int count, QSize size = {1000, 232})
    {
        strip = std::make_unique<CardStrip>(CardStores{}, &navigation);
        strip->resize(size);
        strip->show();
        strip->setItems(textItems(count));
        return *strip;
    }

    // Declared before the strip, which is given a pointer to it: members are destroyed in reverse
    // order, so the navigation outlives the strip.
    NavigationState navigation;
    std::unique_ptr<CardStrip> strip;
};

TEST_F(CardStripTest, BuildsOnlyTheCardsNearTheViewport)
{
    CardStrip &s = makeStrip(10000);
    // 200-point cards 14 apart in 1000 points: five in sight, plus the overscan.
    ASSERT_EQ(s.cardSize(), 200);
    EXPECT_LE(s.cards().size(), 5 + 2 * CardStrip::overscanCards);
    EXPECT_NE(s.cardAt(0), nullptr);
    EXPECT_EQ(s.cardAt(9999), nullptr);
    EXPECT_EQ(s.cardAt(0)->item().content, QStringLiteral("item 0"));

    // A jump to the far end moves the window of built cards with it. Card 0 then has no widget, so
    // cardAt(0) gives null, and the bound on built cards must hold here too.
    navigation.setSelectedIndex(9999);
    ASSERT_NE(s.cardAt(9999), nullptr);
    EXPECT_EQ(s.cardAt(9999)->item().content, QStringLiteral("item 9999"));
    EXPECT_TRUE(s.cardAt(9999)->isSelected());
    EXPECT_EQ(s.cardAt(0), nullptr);
    EXPECT_LE(s.cards().size(), 5 + 2 * CardStrip::overscanCards);
    // Each built card shows the item of its place.
    for (ItemCard *card : s.cards())
        EXPECT_EQ(s.items().at(s.items().indexOf(card->item())).id, card->item().id);
}

// Ctrl+C moves an item to the front with a new time; the card must say so, although the
// renewed item compares equal to the old one.
TEST_F(CardStripTest, BumpedItemShowsItsNewAge)
{
    CardStrip &s = makeStrip(0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<ClipboardItem> items = textItems(3);
    // Item i is i + 1 hours old, so the last of the three is three hours old before it is bumped.
    for (int i = 0; i < items.size(); ++i)
        items[i].timestamp = now.addSecs(-3600 * (i + 1));
    s.setItems(items);
    const QString threeHours = s.cardAt(2)->ageText();

    ClipboardItem bumped = items.takeLast();
    bumped.timestamp = now;
    items.prepend(bumped);
    s.setItems(items);
    ASSERT_EQ(s.cardAt(0)->item().id, bumped.id);
    // The time is compared on its own because equality of items does not cover it.
    EXPECT_EQ(s.cardAt(0)->item().timestamp, now);
    EXPECT_NE(s.cardAt(0)->ageText(), threeHours);
}

TEST_F(CardStripTest, SelectionScrollsTheLeastDistanceIntoView)
{
    CardStrip &s = makeStrip(50);
    QScrollBar *bar = s.horizontalScrollBar();
    // Cards 0 to 3 span 4 * 200 + 3 * 14 = 842 points after the inset, so card 3 is already in
    // sight and the bar stays at 0.
    navigation.setSelectedIndex(3);
    EXPECT_EQ(bar->value(), 0);

    navigation.setSelectedIndex(20);
    // QRect::right() is the last column inside the rectangle, hence the + 1. Coming from the left,
    // the card stops with its right edge one inset short of the viewport's.
    EXPECT_EQ(s.cardRect(20).right() + 1 + CardStrip::horizontalInset, s.viewport()->width());
    const int atTwenty = bar->value();
    navigation.setSelectedIndex(18); // already in sight
    EXPECT_EQ(bar->value(), atTwenty);
    navigation.setSelectedIndex(10);
    // Card 10 lies to the left of the view, so this time the left edge is the one brought to its
    // inset.
    EXPECT_EQ(s.cardRect(10).left(), CardStrip::horizontalInset);
    navigation.setSelectedIndex(60); // out of range: no scroll
    EXPECT_EQ(s.cardRect(10).left(), CardStrip::horizontalInset);
}

TEST_F(CardStripTest, QuickAccessNumbersOnTheFirstTenCardsWhileCommandIsHeld)
{
    // Twelve cards need 12 * 200 + 11 * 14 = 2554 points, so 3000 keeps all of them built and the
    // loop can read each one.
    CardStrip &s = makeStrip(12, {3000, 232});
    ASSERT_NE(s.cardAt(11), nullptr);
    navigation.setCommandHeld(true);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const std::optional<int> expected = i < 9    ? std::optional<int>(i + 1)
                                            : i == 9 ? std::optional<int>(0)
                                                     : std::nullopt;
        EXPECT_EQ(s.cardAt(i)->quickAccessNumber(), expected);
    }
    navigation.setCommandHeld(false);
    EXPECT_FALSE(s.cardAt(0)->quickAccessNumber());
}

TEST_F(CardStripTest, HoldRingStandsOnlyOverTextAndLinkCards)
{
    using Type = ClipboardItem::ClipboardType;
    CardStrip &s = makeStrip(0, {3000, 232});
    QList<ClipboardItem> items;
    for (Type type : {Type::Text, Type::Url, Type::Image, Type::File}) {
        ClipboardItem item;
        item.type = type;
        item.content = QStringLiteral("x");
        items.append(item);
    }
    s.setItems(items);
    auto *ring = s.findChild<HoldRingOverlay *>();
    ASSERT_NE(ring, nullptr);
    const bool expected[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        navigation.setSelectedIndex(i);
        EXPECT_EQ(ring->isVisible(), expected[i]);
    }
}

TEST_F(CardStripTest, CardsKeepTheirItemWhenTheListChangesAround)
{
    CardStrip &s = makeStrip(3);
    QList<ClipboardItem> items = s.items();
    // The pointer is kept to compare the widget itself: its item moves from place 1 to place 2,
    // and the same card must follow it.
    ItemCard *second = s.cardAt(1);
    ClipboardItem fresh;
    fresh.content = QStringLiteral("new");
    items.prepend(fresh);
    s.setItems(items);
    EXPECT_EQ(s.cardAt(2), second);
    EXPECT_EQ(s.cardAt(0)->item().content, QStringLiteral("new"));
}

} // namespace
} // namespace sw
