#include "drawer/Toast.h"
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

    ManualScheduler scheduler;
    QWidget drawer;
    Toast *toast = new Toast(&scheduler, &drawer);
};

TEST_F(ToastTest, TextsReadWithCtrl)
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
        {Toast::removedText(u"⌘ list"_qs), u"Removed from Ctrl list"_qs},
    };
    for (const Row &row : table) {
        toast->showToast(row.given);
        EXPECT_EQ(toast->text(), row.shown);
    }
}

TEST_F(ToastTest, HidesAfterOnePointEightSeconds)
{
    toast->showToast(Toast::copiedText());
    EXPECT_TRUE(toast->isVisible());
    scheduler.advance(1799ms);
    EXPECT_EQ(toast->text(), u"Copied"_qs);
    scheduler.advance(1ms);
    EXPECT_FALSE(toast->text());
    EXPECT_FALSE(toast->isVisible());
}

TEST_F(ToastTest, NewToastReplacesAndRestartsTheTime)
{
    toast->showToast(Toast::copiedText());
    scheduler.advance(1000ms);
    toast->showToast(Toast::pinnedText(u"Ideas"_qs));
    EXPECT_EQ(toast->text(), u"Pinned to Ideas"_qs);
    scheduler.advance(1000ms); // the first toast's hide would have fired here
    EXPECT_EQ(toast->text(), u"Pinned to Ideas"_qs);
    scheduler.advance(800ms);
    EXPECT_FALSE(toast->text());
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

TEST_F(ToastTest, SitsAboveTheKeyHintBarOrTheEdge)
{
    toast->showToast(Toast::copiedText());
    EXPECT_EQ(toast->geometry().bottom() + 1, 300 - 46);
    EXPECT_EQ(toast->geometry().center().x(), 450 - (toast->width() % 2 ? 0 : 1));
    toast->setKeyHintsShown(false);
    EXPECT_EQ(toast->geometry().bottom() + 1, 300 - 22);
    drawer.resize(900, 400);
    EXPECT_EQ(toast->geometry().bottom() + 1, 400 - 22);
}

TEST(ToastLifetime, DestroyedToastLeavesNoPendingWork)
{
    ManualScheduler scheduler;
    auto *parent = new QWidget;
    auto *toast = new Toast(&scheduler, parent);
    toast->showToast(Toast::copiedText());
    delete parent;
    scheduler.advance(2s); // must not touch the deleted toast
    EXPECT_EQ(scheduler.pendingTimers(), 0);
}

} // namespace
} // namespace sw
