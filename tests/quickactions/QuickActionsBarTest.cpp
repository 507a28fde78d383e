/*
 * Checks the bar that offers the quick actions of one clipboard item as buttons, with chips and an
 * editor when the item holds colours. The tests build a bar over the fixture's in-memory services,
 * click its widgets, and read the result from the clipboard, the feedback view or the colour
 * states. Each colour has a state that keeps its adjustments, and the chips choose which state the
 * copy buttons and the editor work on. Clicks, messages and animations go through the manual
 * scheduler, so it has to be run or advanced before their effects are checked.
 */
#include "QuickActionsFixture.h"

#include "quickactions/ColorChannelSlider.h"
#include "quickactions/ColorChipView.h"
#include "quickactions/ColorEditorState.h"
#include "quickactions/ColorEditorToggle.h"
#include "quickactions/ColorEditorView.h"
#include "quickactions/FeedbackMessageView.h"
#include "quickactions/InlineColorEditor.h"
#include "quickactions/QuickActionButton.h"
#include "quickactions/QuickActionsBar.h"

#include <QTest>

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::textItem;
using Value = ColorEditorState::Value;

class QuickActionsBarTest : public test::QuickActionsFixture
{
protected:
    std::unique_ptr<QuickActionsBar> makeBar(const ClipboardItem &item)
    {
        // The bar works with the fixture's quickActions, which outlives it because the returned
        // pointer is a local of the test body.
        auto bar = std::make_unique<QuickActionsBar>(item, quickActions);
        bar->resize(480, 300);
        return bar;
    }

    static QStringList buttonTitles(const QuickActionsBar &bar)
    {
        QStringList titles;
        for (const QuickActionButton *button : bar.flowButtons())
            titles.append(button->text());
        return titles;
    }

    QuickActionButton *button(const QuickActionsBar &bar, const QString &title)
    {
        for (QuickActionButton *b : bar.flowButtons()) {
            if (b->text() == title)
                return b;
        }
        // Records the failure and returns null, so the test goes on; press() checks for null
        // before it clicks.
        ADD_FAILURE() << "no button " << title.toStdString();
        return nullptr;
    }

    void press(const QuickActionsBar &bar, const QString &title)
    {
        if (QuickActionButton *b = button(bar, title))
            b->click();
        // The feedback message appears only on the scheduler's next turn, so without this a test
        // would still see the header empty.
        scheduler.runPending();
    }
};

TEST_F(QuickActionsBarTest, NoActionsNoBarEvenWithColoursInTheText)
{
    // The first item has a colour in its text but is a URL, so it has no actions. The bar must
    // then hold no colour states either, or it would show chips with nothing to do.
    for (const ClipboardItem &item :
         {textItem(QStringLiteral("#3366CC"), ClipboardItem::ClipboardType::Url),
          textItem(QStringLiteral("nothing to do"))}) {
        QWidget host;
        auto *bar = new QuickActionsBar(item, quickActions, &host);
        // A child of a hidden window is never visible. Showing the host makes sure that the bar's
        // own state is what hides it.
        host.show();
        EXPECT_TRUE(bar->isEmpty());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(bar->colorStates().isEmpty());
        EXPECT_TRUE(bar->flowButtons().isEmpty());
    }
}

TEST_F(QuickActionsBarTest, ActionsWithoutColoursShowTheFullList)
{
    auto bar = makeBar(textItem(QStringLiteral("ada@example.io")));
    EXPECT_FALSE(bar->isEmpty());
    EXPECT_TRUE(bar->colorChips().isEmpty());
    EXPECT_EQ(bar->editorToggle(), nullptr);
    EXPECT_EQ(buttonTitles(*bar),
              (QStringList{QStringLiteral("Compose Email"), QStringLiteral("Copy Address")}));
    EXPECT_EQ(bar->flowButtons().first()->symbol(), QStringLiteral("envelope"));
}

TEST_F(QuickActionsBarTest, ColourCopyButtonsReplaceTheConversionsOthersKeepTheirPlace)
{
    // Both colours are found inside one JSON text. The "Copy as ..." conversions of the plain
    // action list give way to a single set of three copy buttons for the selected chip, and the
    // JSON actions follow in their usual order.
    auto bar = makeBar(textItem(QStringLiteral("[\"x #FF8800\", \"rgb(10, 20, 30)\"]")));
    ASSERT_EQ(bar->colorStates().size(), 2);
    ASSERT_EQ(bar->colorChips().size(), 2);
    EXPECT_TRUE(bar->colorChips()[0]->isSelected());
    EXPECT_FALSE(bar->colorChips()[1]->isSelected());
    // The chip shows the text as it was matched, which ends before the closing parenthesis.
    EXPECT_EQ(bar->colorChips()[1]->text(), QStringLiteral("rgb(10, 20, 30"));
    EXPECT_EQ(buttonTitles(*bar),
              (QStringList{QStringLiteral("Copy Hex"), QStringLiteral("Copy RGB"),
                           QStringLiteral("Copy HSL"), QStringLiteral("Pretty Print"),
                           QStringLiteral("Minify"), QStringLiteral("Copy as String")}));
}

TEST_F(QuickActionsBarTest, CopyHexCopiesAndTheHeaderSaysSoForOneAndAHalfSeconds)
{
    auto bar = makeBar(textItem(QStringLiteral("#FF8800")));
    press(*bar, QStringLiteral("Copy Hex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("#FF8800"));
    EXPECT_TRUE(bar->feedbackView()->hasMessage());
    EXPECT_EQ(bar->feedbackView()->text(), QStringLiteral("Copied!"));
    // The message grows in over frames, stays 1.5 s from its showing, then shrinks away.
    const auto fade = FeedbackMessageView::animationDuration + 16ms;
    // fade is one 16 ms frame longer than the animation, so its last frame has run and presence
    // has reached exactly 1.
    scheduler.advance(fade);
    EXPECT_EQ(bar->feedbackView()->presence(), 1);
    // Taking fade off brings the time since the showing to 1499 ms, the last moment before the
    // clearing timer. The growing in is part of the 1.5 seconds, not added to them.
    scheduler.advance(1499ms - fade);
    EXPECT_TRUE(bar->feedbackView()->hasMessage());
    scheduler.advance(1ms);
    EXPECT_FALSE(bar->feedbackView()->hasMessage());
    // Clearing the message only starts the shrinking; the view is hidden once that has finished.
    scheduler.advance(fade);
    EXPECT_EQ(bar->feedbackView()->presence(), 0);
    EXPECT_TRUE(bar->feedbackView()->isHidden());
}

TEST_F(QuickActionsBarTest, CopiesTakeTheAdjustedColourOfTheSelectedChip)
{
    auto bar = makeBar(textItem(QStringLiteral("#FF8800 #3366CC")));
    ColorEditorState *first = bar->colorStates()[0];
    // The fraction is cut off, not rounded: 100.9 is copied as 100, which is 64 in hex further
    // down.
    first->setAdjustedG(100.9);
    press(*bar, QStringLiteral("Copy RGB"));
    EXPECT_EQ(clipboardText(), QStringLiteral("rgb(255, 100, 0)"));

    bar->colorChips()[1]->click();
    EXPECT_EQ(bar->selectedColorIndex(), 1);
    EXPECT_TRUE(bar->colorChips()[1]->isSelected());
    EXPECT_FALSE(bar->colorChips()[0]->isSelected());
    press(*bar, QStringLiteral("Copy Hex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("#3366CC"));
    press(*bar, QStringLiteral("Copy HSL"));
    EXPECT_EQ(clipboardText(), QStringLiteral("hsl(220, 60%, 50%)"));

    // Going back to the first chip brings back its adjusted green of 100 instead of the 136 in the
    // text, so switching chips doesn't reset a state.
    bar->colorChips()[0]->click();
    press(*bar, QStringLiteral("Copy Hex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("#FF6400"));
}

TEST_F(QuickActionsBarTest, ToggleShowsAndHidesTheEditorOfTheSelectedState)
{
    auto bar = makeBar(textItem(QStringLiteral("#FF8800 #3366CC")));
    ColorEditorToggle *toggle = bar->editorToggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->symbol(), QStringLiteral("slider.horizontal.3"));
    toggle->click();
    EXPECT_TRUE(bar->isColorEditorExpanded());
    EXPECT_EQ(toggle->symbol(), QStringLiteral("chevron.up"));
    ASSERT_TRUE(bar->editorView());
    EXPECT_EQ(bar->editorView()->state(), bar->colorStates()[0]);

    // Editing in the open editor, then switching chips: each state keeps its adjustments.
    Q_EMIT bar->editorView()->editor()->slider(Value::Red)->valueEdited(0);
    // Emitting valueEdited takes the place of a drag on the slider. Work queued by the edit is run
    // before the chip changes.
    scheduler.runPending();
    bar->selectColor(1);
    // The view is asked for again after each switch, since it now belongs to another state and an
    // earlier pointer may no longer be valid.
    ASSERT_TRUE(bar->editorView());
    EXPECT_EQ(bar->editorView()->state(), bar->colorStates()[1]);
    bar->selectColor(0);
    EXPECT_EQ(bar->editorView()->editor()->slider(Value::Red)->value(), 0);
    // Red went from 255 to 0, so FF8800 became 008800, and the edit survived the visit to the
    // other chip.
    EXPECT_EQ(bar->colorStates()[0]->hexText(), QStringLiteral("#008800"));

    toggle->click();
    EXPECT_FALSE(bar->isColorEditorExpanded());
    EXPECT_EQ(toggle->symbol(), QStringLiteral("slider.horizontal.3"));
    // The editor goes away only after its closing animation, so the time must pass the full
    // duration; the extra 20 ms leave room for the last frame.
    scheduler.advance(QuickActionsBar::editorAnimationDuration + 20ms);
    EXPECT_EQ(bar->editorView(), nullptr);
    // The states outlive the editor.
    EXPECT_EQ(bar->colorStates()[0]->hexText(), QStringLiteral("#008800"));
}

} // namespace
} // namespace sw
