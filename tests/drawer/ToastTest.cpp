#include "drawer/panel/Toast.h"
#include "platform/memory/ManualScheduler.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

class ToastTest : public ::testing::Test
{
protected:
    ToastTest()
    {
        drawer.resize(900, 300);
        drawer.show();
    }

    // Shows a text and lets the chip come all the way in.
    void showAndSettle(const QString &text)
    {
        toast->showToast(text);
        scheduler.advance(Toast::fadeInFor + Toast::frameInterval);
    }

    int bottomGap() const { return drawer.height() - (toast->geometry().bottom() + 1); }

    ManualScheduler scheduler;
    QWidget drawer;
    Toast *toast = new Toast(&scheduler, &drawer);
};

TEST_F(ToastTest, FixedTextsReadWithCtrlAndNamesStayAsGiven)
{
    struct Row
    {
        QString given;
        QString shown;
    };
    const Row table[] = {
        {Toast::copiedText(), u"Copied"_qs},
        {Toast::deletedText(), u"Deleted · Ctrl+Z to undo"_qs},
        {Toast::pinnedText(u"Work"_qs), u"Pinned to Work"_qs},
        // A pinboard's name is the user's text, not a key.
        {Toast::removedText(u"⌘ list"_qs), u"Removed from ⌘ list"_qs},
        {Toast::pinnedText(u"Cmd+Shift+`"_qs), u"Pinned to Cmd+Shift+`"_qs},
    };
    for (const Row &row : table) {
        toast->showToast(row.given);
        EXPECT_EQ(toast->text(), row.shown);
        EXPECT_EQ(toast->accessibleName(), row.shown);
    }
}

TEST_F(ToastTest, RisesFromTheBottomEdgeWhileFadingIn)
{
    toast->showToast(Toast::copiedText());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->presence(), 0);
    EXPECT_EQ(toast->y(), drawer.height());

    scheduler.advance(Toast::fadeInFor / 2);
    EXPECT_GT(toast->presence(), 0.5); // easing out: more than half-way at half time
    EXPECT_LT(toast->presence(), 1);
    EXPECT_GT(bottomGap(), -toast->height());
    EXPECT_LT(bottomGap(), 46);

    scheduler.advance(Toast::fadeInFor / 2 + Toast::frameInterval);
    EXPECT_EQ(toast->presence(), 1);
    EXPECT_EQ(bottomGap(), 46);
}

TEST_F(ToastTest, TextGoesAfterOnePointEightSecondsAndTheChipFadesOut)
{
    showAndSettle(Toast::copiedText());
    scheduler.advance(Toast::visibleFor - Toast::fadeInFor - Toast::frameInterval - 1ms);
    EXPECT_EQ(toast->text(), u"Copied"_qs);
    scheduler.advance(1ms);
    EXPECT_FALSE(toast->text());
    // Still readable by a screen reader that gets to the notification late.
    EXPECT_EQ(toast->accessibleName(), u"Copied"_qs);

    scheduler.advance(Toast::fadeOutFor / 2);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_LT(toast->presence(), 1);
    EXPECT_GT(toast->presence(), 0.5); // easing in: less than half gone at half time
    scheduler.advance(Toast::fadeOutFor / 2 + Toast::frameInterval);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_EQ(toast->presence(), 0);
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST_F(ToastTest, NewToastReplacesAndRestartsTheTime)
{
    toast->showToast(Toast::copiedText());
    scheduler.advance(1000ms);
    toast->showToast(Toast::pinnedText(u"Ideas"_qs));
    EXPECT_EQ(toast->text(), u"Pinned to Ideas"_qs);
    EXPECT_EQ(toast->presence(), 1); // replaced in place, not faded in again
    scheduler.advance(1000ms);       // the first toast's hide would have fired here
    EXPECT_EQ(toast->text(), u"Pinned to Ideas"_qs);
    scheduler.advance(800ms);
    EXPECT_FALSE(toast->text());

    // One shown while the last is leaving comes back and stays its own full time.
    scheduler.advance(Toast::fadeOutFor / 2);
    toast->showToast(Toast::copiedText());
    scheduler.advance(Toast::fadeInFor + Toast::frameInterval);
    EXPECT_EQ(toast->presence(), 1);
    scheduler.advance(Toast::visibleFor - Toast::fadeInFor - Toast::frameInterval - 1ms);
    EXPECT_EQ(toast->text(), u"Copied"_qs);
    scheduler.advance(1ms + Toast::fadeOutFor + Toast::frameInterval);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST_F(ToastTest, SitsAboveTheKeyHintBarOrTheEdge)
{
    showAndSettle(Toast::copiedText());
    EXPECT_EQ(bottomGap(), 46);
    EXPECT_EQ(toast->geometry().center().x(), 450 - (toast->width() % 2 ? 0 : 1));
    toast->setKeyHintsShown(false);
    EXPECT_EQ(bottomGap(), 22);
    drawer.resize(900, 400);
    EXPECT_EQ(bottomGap(), 22);
}

TEST_F(ToastTest, LongNamesStayInsideTheDrawerOnOneLine)
{
    const QString names[] = {QString(2000, u'W'),
                             u"first line\nsecond line"_qs + QString(300, u'x')};
    for (const QString &name : names) {
        showAndSettle(Toast::pinnedText(name));
        EXPECT_EQ(toast->text(), u"Pinned to "_qs + name); // the whole text for assistive tools
        EXPECT_GE(toast->x(), 0);
        EXPECT_LE(toast->geometry().right(), drawer.width() - 1);
        EXPECT_EQ(bottomGap(), 46);
        EXPECT_EQ(toast->height(), toast->sizeHint().height());
    }
}

TEST(ToastLifetime, DestroyedToastLeavesNoPendingWork)
{
    for (const auto at : {0ms, 100ms, 1900ms}) {
        ManualScheduler scheduler;
        auto *parent = new QWidget;
        auto *toast = new Toast(&scheduler, parent);
        toast->showToast(Toast::copiedText());
        scheduler.advance(at); // coming in, resting, leaving
        delete parent;
        scheduler.advance(3s); // must not touch the deleted toast
        EXPECT_EQ(scheduler.pendingTimers(), 0);
    }
}

} // namespace
} // namespace sw
