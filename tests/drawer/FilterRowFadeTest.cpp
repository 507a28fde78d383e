/*
 * Follows the filter row of a full content view as it fades in and out. Changing the filter
 * switches the logical state at once, while opacity catches up as the fixture's scheduler is
 * advanced. The tests therefore compare isFilterRowShown() with what the widget still shows,
 * including when a fade is reversed halfway or the view is hidden.
 */
#include "support/CoreFixture.h"

#include "core/PinboardManager.h"
#include "drawer/animation/OpacityFade.h"
#include "drawer/filters/FilterTag.h"
#include "drawer/panel/ContentView.h"
#include "ui/NavigationState.h"

#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

class FilterRowFadeTest : public test::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Must come before the view is built, because the services dereference the manager.
        startManager();
        view = std::make_unique<ContentView>(
            ContentView::Services{
                *manager, nullptr, *settings, navigation, scheduler, nullptr, {}, QString()},
            ContentView::Hooks{});
        view->resize(800, 308);
        view->show();
    }

    void TearDown() override
    {
        // The view goes first: it was handed the manager, settings and scheduler that the base
        // fixture looks after.
        view.reset();
        CoreFixture::TearDown();
    }

    NavigationState navigation;
    std::unique_ptr<ContentView> view;
};

TEST_F(FilterRowFadeTest, RowFadesInAndOutAndEndsHidden)
{
    OpacityFade *fade = view->findChild<OpacityFade *>();
    ASSERT_NE(fade, nullptr);
    QWidget *row = fade->widget();
    EXPECT_TRUE(row->isHidden());

    view->setSelectedFilter(FilterTag::Links);
    EXPECT_TRUE(view->isFilterRowShown());
    // In the layout at once, still transparent.
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(fade->opacity(), 0);
    // 48 ms lands inside the fade and 120 ms more goes past its end, so the exact length may vary
    // between the two.
    scheduler.advance(48ms);
    EXPECT_GT(fade->opacity(), 0);
    EXPECT_LT(fade->opacity(), 1);
    scheduler.advance(120ms);
    EXPECT_EQ(fade->opacity(), 1);
    EXPECT_FALSE(fade->isFading());

    view->setSelectedFilter(FilterTag::All);
    EXPECT_FALSE(view->isFilterRowShown());
    // Leaving, the row stays drawn until it has faded.
    scheduler.advance(48ms);
    EXPECT_TRUE(row->isVisible());
    EXPECT_LT(fade->opacity(), 1);
    scheduler.advance(120ms);
    EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(fade->opacity(), 0);
    EXPECT_FALSE(fade->isFading());
}

TEST_F(FilterRowFadeTest, ChangeOfMindMidFadeTurnsBackFromWhereItIs)
{
    OpacityFade *fade = view->findChild<OpacityFade *>();
    ASSERT_NE(fade, nullptr);
    view->setSelectedFilter(FilterTag::Images);
    scheduler.advance(48ms);
    const double reached = fade->opacity();
    view->setSelectedFilter(FilterTag::All);
    // Turning back must not jump: opacity is unchanged at the moment of reversal and falls from
    // there with the next 16 ms.
    EXPECT_EQ(fade->opacity(), reached);
    scheduler.advance(16ms);
    EXPECT_LT(fade->opacity(), reached);
    scheduler.advance(200ms);
    EXPECT_TRUE(fade->widget()->isHidden());
    EXPECT_FALSE(view->isFilterRowShown());

    // A drawer that is not on screen takes the state without a fade.
    view->hide();
    // The scheduler is not advanced after this call, so full opacity here can only have been set
    // directly.
    view->setSelectedFilter(FilterTag::Images);
    EXPECT_FALSE(fade->isFading());
    EXPECT_EQ(fade->opacity(), 1);
    EXPECT_FALSE(fade->widget()->isHidden());
}

} // namespace
} // namespace sw
