/*
 * Drives the floating screenshot card through its whole life: its place on the screen, the fading
 * of its buttons, and copy, save and annotate. The fixture builds a fresh card for each of its
 * tests on in-memory desktop services and hands it hooks that record calls in lists, which the
 * tests then read. Both scheduler arguments are the same ManualScheduler, so fades move only when
 * a test advances it. Most actions end in the removeCard hook, and whether it was called tells a
 * finished action from one that left the card up.
 */
#include "capture/FloatingOverlayLayout.h"
#include "capture/FloatingOverlayPanel.h"
#include "capture/FloatingOverlayView.h"
#include "capture/OverlayCornerButton.h"
#include "capture/OverlayTextButton.h"
#include "platform/PasteboardTypes.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWindowServices.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The visible area ends at y = 25 + 775 = 800. Cards are 150 high and step by 160, which leaves a
// gap of 10, so the three tops lie at 634, 474 and 314.
TEST(FloatingOverlayLayoutTest, CardsStackUpwardFromTheBottomLeft)
{
    const QRect visible(0, 25, 1280, 775); // bottom edge at y = 800
    const QList<QRect> frames =
        FloatingOverlayLayout::stackedFrames(visible, {{240, 150}, {240, 150}, {240, 150}});
    ASSERT_EQ(frames.size(), 3);
    for (const QRect &frame : frames)
        EXPECT_EQ(frame.left(), 16);
    // 16, 176 and 336 points above the bottom edge, the oldest lowest.
    EXPECT_EQ(800 - (frames[0].y() + 150), 16);
    EXPECT_EQ(800 - (frames[1].y() + 150), 176);
    EXPECT_EQ(800 - (frames[2].y() + 150), 336);
    // A new card starts with its top on the bottom edge, just out of sight, and already in its
    // final column, so it has to move only upward.
    EXPECT_EQ(FloatingOverlayLayout::enteringFrame(visible, {240, 150}), QRect(16, 800, 240, 150));
}

TEST(FloatingOverlayLayoutTest, EditorFrameFitsTheScreen)
{
    const QRect large(0, 0, 1920, 1055);
    EXPECT_EQ(FloatingOverlayLayout::editorFrame(&large).size(), QSize(1000, 750));
    // QRect::center() works in whole pixels. The centre of the large screen is (959, 527), which
    // puts the editor's top-left corner at (460, 153).
    EXPECT_EQ(FloatingOverlayLayout::editorFrame(&large).center(), large.center());
    const QRect small(0, 0, 1280, 800);
    // A height of 750 would still fit into 800, but the result is 680: room is kept above and
    // below. The width is limited separately and still reaches 1000.
    EXPECT_EQ(FloatingOverlayLayout::editorFrame(&small).size(), QSize(1000, 680));
    // Without a screen there is nothing to centre on, so a fixed frame is used.
    EXPECT_EQ(FloatingOverlayLayout::editorFrame(nullptr), QRect(100, 100, 800, 600));
}

class FloatingOverlayPanelTest : public ::testing::Test
{
protected:
    // Runs before each test. The hooks capture the fixture and read its members when they are
    // called, so a test can change chosenPath between two saves.
    void SetUp() override
    {
        png = test::pngBytes(64, 40);
        QImage thumbnail(64, 40, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        FloatingOverlayPanel::Hooks hooks;
        // Just records the pointer. The fixture's unique_ptr owns the card, so a hook that deleted
        // it would cause a second delete in TearDown.
        hooks.removeCard = [this](FloatingOverlayPanel *card) { removed.append(card); };
        hooks.chooseSaveFile = [this](const QString &name) {
            suggestedNames.append(name);
            return chosenPath;
        };
        hooks.reportSaveError = [this](const QString &error) { saveErrors.append(error); };
        hooks.openImageEditor = [this](const QImage &image, const QByteArray &data,
                                       const QRect &frame) {
            editors.append({image.size(), data, frame});
        };
        panel = std::make_unique<FloatingOverlayPanel>(thumbnail, png, pasteboard, scheduler,
                                                       scheduler, &windows, std::move(hooks));
    }

    // The card must go first: the lists its hooks write to are declared after it and would
    // otherwise be destroyed before it. No event loop runs here, so objects waiting in
    // deleteLater() are deleted by sending their events by hand.
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One call of the openImageEditor hook, with the picture reduced to its size.
    struct EditorCall
    {
        QSize size;
        QByteArray png;
        QRect frame;
    };

    QByteArray png;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWindowServices windows;
    // Declared after the scheduler, pasteboard and window services it was given, so that they
    // outlive it.
    std::unique_ptr<FloatingOverlayPanel> panel;
    QList<FloatingOverlayPanel *> removed;
    QStringList suggestedNames;
    QString chosenPath;
    QStringList saveErrors;
    QList<EditorCall> editors;
};

// The card is never shown here, so its size and both window settings have to be in place once the
// constructor returns.
TEST_F(FloatingOverlayPanelTest, IsANoFocusCardOnEveryDesktop)
{
    EXPECT_EQ(panel->size(), QSize(240, 150));
    EXPECT_TRUE(windows.isNoFocusPanel(panel.get()));
    EXPECT_TRUE(windows.isOnAllDesktops(panel->windowHandle()));
}

// A full fade takes 160 ms, so 80 ms lands near the middle. The card has to be shown first,
// because isVisible() is false for any child of a hidden widget.
TEST_F(FloatingOverlayPanelTest, HoveringFadesTheFourActionsInAndOut)
{
    FloatingOverlayView *view = panel->view();
    panel->show();
    const QList<QWidget *> buttons{view->copyButton(), view->saveButton(), view->annotateButton(),
                                   view->dismissButton()};
    EXPECT_FALSE(view->copyButton()->isVisible());
    view->setHovered(true);
    // setHovered() only starts the fade; the opacity first changes when the scheduler advances.
    EXPECT_EQ(view->hoverOpacity(), 0);
    scheduler.advance(80ms);
    EXPECT_GT(view->hoverOpacity(), 0.3);
    EXPECT_LT(view->hoverOpacity(), 0.7);
    for (QWidget *button : buttons)
        EXPECT_TRUE(button->isVisible());
    scheduler.advance(80ms);
    EXPECT_EQ(view->hoverOpacity(), 1);
    EXPECT_EQ(view->annotateButton()->accessibleName(), QStringLiteral("Annotate"));
    EXPECT_EQ(view->dismissButton()->toolTip(), QStringLiteral("Dismiss"));

    // Leaving fades out; coming back mid-way turns from where the fade is.
    view->setHovered(false);
    scheduler.advance(80ms);
    const double turning = view->hoverOpacity();
    EXPECT_LT(turning, 0.7);
    EXPECT_TRUE(view->saveButton()->isVisible());
    view->setHovered(true);
    // The new fade starts at the current value. Starting again from 0 would make the buttons
    // flicker.
    EXPECT_EQ(view->hoverOpacity(), turning);
    scheduler.advance(16ms);
    EXPECT_GE(view->hoverOpacity(), turning);
    // 16 + 150 = 166 ms since the turn, more than a complete fade needs.
    scheduler.advance(150ms);
    EXPECT_EQ(view->hoverOpacity(), 1);
    view->setHovered(false);
    scheduler.advance(160ms);
    EXPECT_EQ(view->hoverOpacity(), 0);
    // At opacity 0 the buttons are really hidden, not just drawn transparent.
    for (QWidget *button : buttons)
        EXPECT_FALSE(button->isVisible());
}

// The card's own fade is finished first so that the Save button is showing. Enter and leave events
// are sent straight to the button, so no real pointer is involved.
TEST_F(FloatingOverlayPanelTest, PointingAtAButtonEasesItsHoverOverATenthOfASecond)
{
    panel->show();
    panel->view()->setHovered(true);
    scheduler.advance(160ms);
    OverlayTextButton *save = panel->view()->saveButton();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(save, &enter);
    EXPECT_TRUE(save->isHovered());
    EXPECT_EQ(save->hoverAmount(), 0);
    // 48 ms is about half of the 100 ms the easing takes.
    scheduler.advance(48ms);
    EXPECT_GT(save->hoverAmount(), 0.2);
    EXPECT_LT(save->hoverAmount(), 0.8);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(save, &leave);
    const double turning = save->hoverAmount();
    scheduler.advance(16ms);
    EXPECT_LT(save->hoverAmount(), turning);
    EXPECT_GT(save->hoverAmount(), 0);
    // Together with the 16 ms above this makes 116 ms, enough to get back to 0 from any amount.
    scheduler.advance(100ms);
    EXPECT_EQ(save->hoverAmount(), 0);
    // grab() renders the widget, which runs its painting code as well.
    EXPECT_FALSE(save->grab().isNull());
}

TEST_F(FloatingOverlayPanelTest, CopyPutsTheExactPngOnTheClipboard)
{
    const qint64 before = pasteboard.changeCount();
    panel->view()->setHovered(true);
    panel->view()->copyButton()->click();
    // Exactly one change: the picture is put on the pasteboard in a single write.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.content().dataForType(PasteboardType::PNG), png);
    EXPECT_EQ(removed, QList<FloatingOverlayPanel *>{panel.get()});
}

// Three attempts on the same card: cancelled, failed and successful. The counts add up over all
// three, so the single removal at the end belongs to the last.
TEST_F(FloatingOverlayPanelTest, SaveWritesThePngOrKeepsTheCard)
{
    QTemporaryDir dir;
    // Cancelled: the card stays.
    panel->saveToFile();
    EXPECT_TRUE(removed.isEmpty());
    ASSERT_EQ(suggestedNames.size(), 1);
    // The time of day is taken from the scheduler's clock and turned into local time, so the
    // expected name follows the machine's time zone.
    EXPECT_EQ(suggestedNames.first(),
              QStringLiteral("Screenshot 2025-01-31 at ") +
                  scheduler.now().toLocalTime().toString(QStringLiteral("HH.mm.ss")) +
                  QStringLiteral(".png"));

    // A folder that does not exist: the alert, and the card stays.
    chosenPath = dir.filePath(QStringLiteral("missing/shot.png"));
    panel->saveToFile();
    EXPECT_EQ(saveErrors.size(), 1);
    EXPECT_TRUE(removed.isEmpty());

    chosenPath = dir.filePath(QStringLiteral("shot.png"));
    panel->saveToFile();
    QFile saved(chosenPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the original bytes; the picture is not encoded again.
    EXPECT_EQ(saved.readAll(), png);
    EXPECT_EQ(removed.size(), 1);
}

// The editor receives both the picture and the untouched PNG bytes, and the card is removed once
// it has been handed over.
TEST_F(FloatingOverlayPanelTest, AnnotateOpensTheEditorOnTheDecodedPicture)
{
    panel->openInEditor();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first().size, QSize(64, 40));
    EXPECT_EQ(editors.first().png, png);
    EXPECT_FALSE(editors.first().frame.isEmpty());
    EXPECT_EQ(removed.size(), 1);
}

// Both hooks raise the same counter, so 0 proves that neither the editor was opened nor the card
// removed. The panel is also built without window services here.
TEST(FloatingOverlayPanelUndecodable, AnnotateDoesNothingWithoutAPicture)
{
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    int calls = 0;
    FloatingOverlayPanel::Hooks hooks;
    hooks.removeCard = [&](FloatingOverlayPanel *) { ++calls; };
    hooks.openImageEditor = [&](const QImage &, const QByteArray &, const QRect &) { ++calls; };
    FloatingOverlayPanel panel(QImage(), QByteArray("not a png"), pasteboard, scheduler, scheduler,
                               nullptr, std::move(hooks));
    panel.openInEditor();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace sw
