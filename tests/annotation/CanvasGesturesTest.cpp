/*
 * Checks how drags and taps on the canvas become changes of an AnnotationState. A drag is a run of
 * changed calls, each carrying the press point, closed by one ended call. The press point decides
 * what the drag does: a handle of the selected mark comes first, then a mark under the pointer,
 * and otherwise the chosen tool draws. Canvas points become fractions of the image frame, which
 * the fixture sets beforehand, so 100 on the 500 wide frame is 0.2.
 */
#include "annotation/CanvasGestures.h"
#include "annotation/AnnotationState.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

class CanvasGesturesTest : public ::testing::Test
{
protected:
    CanvasGesturesTest() { gestures.setImageFrame(QRectF(0, 0, 500, 500)); }

    void drag(QPointF from, QList<QPointF> through)
    {
        for (const QPointF &point : through)
            gestures.handleDragChanged(from, point);
        gestures.handleDragEnded();
    }

    // Goes around the gestures and adds the mark directly. The returned copy keeps the id and the
    // first points for later comparison.
    Annotation rectangleAt(QPointF a, QPointF b)
    {
        Annotation box;
        box.tool = AnnotationTool::rectangle;
        box.points = {a / 500, b / 500};
        state.addAnnotation(box);
        return box;
    }

    // Must stay above `gestures`, which is built from it: members are constructed in the order
    // they are declared.
    AnnotationState state;
    CanvasGestures gestures{state};
};

TEST_F(CanvasGesturesTest, ADragDrawsWithTheToolSettings)
{
    state.setSelectedTool(AnnotationTool::highlighter);
    state.setStrokeWidth(7);
    drag({100, 100}, {{150, 120}, {200, 100}, {250, 150}});
    ASSERT_EQ(state.annotations().size(), 1);
    const Annotation &drawn = state.annotations()[0];
    EXPECT_EQ(drawn.tool, AnnotationTool::highlighter);
    EXPECT_EQ(drawn.opacity, 0.4);
    EXPECT_EQ(drawn.strokeWidth, 7);
    EXPECT_EQ(drawn.points.size(), 4); // the start and every pointer position
    EXPECT_FALSE(state.currentAnnotation());
    EXPECT_EQ(state.undoStack().size(), 1);

    state.setSelectedTool(AnnotationTool::arrow);
    drag({0, 0}, {{50, 50}, {100, 25}});
    // An arrow keeps the press point and the last position, (100, 25) / 500; the position in
    // between is replaced.
    EXPECT_EQ(state.annotations()[1].points, (QList<QPointF>{{0, 0}, {0.2, 0.05}}));

    // A drag that ends after one change still commits its two points.
    state.setSelectedTool(AnnotationTool::line);
    drag({300, 300}, {{310, 300}});
    EXPECT_EQ(state.annotations().size(), 3);
}

TEST_F(CanvasGesturesTest, PressingOnAnAnnotationMovesItWhateverTheTool)
{
    const Annotation box = rectangleAt({100, 100}, {200, 200});
    state.setSelectedTool(AnnotationTool::rectangle);
    // The press is inside the box, so the rectangle tool draws nothing and the box moves by 50 /
    // 500 = 0.1.
    drag({150, 150}, {{200, 150}});
    ASSERT_EQ(state.annotations().size(), 1);
    EXPECT_EQ(state.selectedAnnotationId(), box.id);
    EXPECT_EQ(state.annotations()[0].points[0], QPointF(0.3, 0.2));
    EXPECT_FALSE(gestures.isDraggingAnnotation());
}

TEST_F(CanvasGesturesTest, AHandleOfTheSelectionWinsOverAnAnnotationOnTop)
{
    const Annotation below = rectangleAt({100, 100}, {200, 200});
    const Annotation above = rectangleAt({90, 90}, {300, 300});
    state.setSelectedAnnotationId(below.id);
    // The press is about 5.4 from the lower box's corner and also inside the upper box. Without
    // the priority of handles the upper box would move instead.
    drag({105, 102}, {{50, 50}});
    EXPECT_EQ(state.annotations()[0].points[0], QPointF(0.1, 0.1));
    EXPECT_EQ(state.annotations()[1].points, above.points);
}

TEST_F(CanvasGesturesTest, TapsSelectPlaceBadgesAndAskForText)
{
    const Annotation lower = rectangleAt({100, 100}, {200, 200});
    const Annotation upper = rectangleAt({150, 150}, {250, 250});
    state.setSelectedTool(AnnotationTool::select);
    // Both boxes contain this point; the one added later lies on top and is taken.
    gestures.handleTap({160, 160});
    EXPECT_EQ(state.selectedAnnotationId(), upper.id);
    gestures.handleTap({400, 20});
    EXPECT_FALSE(state.selectedAnnotationId());

    state.setSelectedTool(AnnotationTool::pencil);
    gestures.handleTap({400, 20});
    EXPECT_EQ(state.annotations().size(), 2);

    state.setSelectedTool(AnnotationTool::stepCounter);
    for (int i = 0; i < 3; ++i)
        gestures.handleTap({400, 20.0 + 50 * i});
    ASSERT_EQ(state.annotations().size(), 5);
    EXPECT_EQ(state.annotations()[4].stepNumber, 3);
    EXPECT_EQ(state.annotations()[4].fontSize, 16);
    state.undo();
    // Undo removed badge 3, so its number is free for the next one.
    EXPECT_EQ(state.nextStepNumber(), 3);

    std::optional<QPointF> asked;
    gestures.setOnTextPlacement([&](QPointF point) { asked = point; });
    state.setSelectedTool(AnnotationTool::text);
    gestures.handleTap({-50, 250});
    // A tap left of the picture is passed on unclamped, -50 / 500 = -0.1, and the state keeps the
    // same point for the text.
    EXPECT_EQ(asked, QPointF(-0.1, 0.5));
    EXPECT_TRUE(state.isEditingText());
    EXPECT_EQ(state.textPlacementPoint(), asked);
    (void)lower;
}

} // namespace
} // namespace sw
