/*
 * Drives AnnotationState, the model the editor works on, without any window: names of tools,
 * default settings, adding and deleting marks, undo and redo, moves, resizes, and the mapping of
 * points when the picture is cropped, turned or flipped. A move runs through beginDrag, updateDrag
 * and endDrag, a resize through its own begin, update and end, and each leaves one undo entry if
 * the mark ended up changed. The selection stays outside the history. Turns and flips map the
 * stored lists too, so an undo gives marks that fit the picture as it now stands.
 */
#include "annotation/AnnotationState.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

Annotation makeNumbered(AnnotationTool tool, QList<QPointF> points, qint64 step = 0)
{
    Annotation annotation;
    annotation.tool = tool;
    annotation.points = std::move(points);
    annotation.stepNumber = step;
    return annotation;
}

// The tests that use it look at the number alone, so the badges may share one spot.
Annotation badge(qint64 number)
{
    return makeNumbered(AnnotationTool::stepCounter, {{0.5, 0.5}}, number);
}

TEST(AnnotationKindsTest, ToolsParseFromRawValuesOnly)
{
    EXPECT_EQ(AnnotationKinds::toolFromRawValue(QStringLiteral("stepCounter")),
              AnnotationTool::stepCounter);
    // Names must match a raw value exactly: another word, an empty string and, below, a capital
    // letter in "Gaussian" all give an empty optional.
    EXPECT_FALSE(AnnotationKinds::toolFromRawValue(QStringLiteral("Step")));
    EXPECT_FALSE(AnnotationKinds::toolFromRawValue(QString()));
    // Each tool goes to its raw value and back, so a tool missing from one direction of the
    // mapping fails here.
    for (int i = 0; i < AnnotationToolCount; ++i) {
        const AnnotationTool tool = *AnnotationKinds::toolAt(i);
        EXPECT_EQ(AnnotationKinds::toolFromRawValue(AnnotationKinds::rawValue(tool)), tool);
    }
    EXPECT_FALSE(AnnotationKinds::toolAt(11));
    EXPECT_EQ(AnnotationKinds::fillModeFromRawValue(QStringLiteral("both")), FillMode::both);
    EXPECT_FALSE(AnnotationKinds::blurStyleFromRawValue(QStringLiteral("Gaussian")));
}

TEST(AnnotationStateTest, StartsWithTheDefaults)
{
    AnnotationState state;
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_EQ(state.selectedTool(), AnnotationTool::pencil);
    EXPECT_EQ(state.strokeWidth(), 3);
    EXPECT_EQ(state.fillMode(), FillMode::stroke);
    EXPECT_EQ(state.fontSize(), 16);
    EXPECT_EQ(state.blurStyle(), BlurStyle::gaussian);
    EXPECT_EQ(state.blurRadius(), 10);
    EXPECT_EQ(state.selectedColor(), AnnotationState::colorPresets().first());
    // With no badge in the list the numbering starts at 1.
    EXPECT_EQ(state.nextStepNumber(), 1);
}

TEST(AnnotationStateTest, AnnotationsThatDifferOnlyInColourAreEqual)
{
    Annotation a = makeNumbered(AnnotationTool::line, {{0, 0}, {1, 1}});
    // The copy shares the id and every field, so colour is the one difference at the first
    // comparison. Comparisons of whole lists in these tests therefore say nothing about colour.
    Annotation b = a;
    b.color = Qt::blue;
    EXPECT_EQ(a, b);
    b.strokeWidth = 4;
    EXPECT_NE(a, b);
}

TEST(AnnotationStateTest, StepNumbersAreNeverRefilled)
{
    // After deleting 3 the badges 1 and 2 are left and 3 comes next; after deleting 2 the badges 1
    // and 3 are left and 4 comes next. The number follows the highest one left and a gap stays
    // open.
    for (const auto &[deleted, expected] : {std::pair{3, 3}, std::pair{2, 4}}) {
        AnnotationState state;
        QUuid target;
        for (int n = 1; n <= 3; ++n) {
            const Annotation b = badge(n);
            if (n == deleted)
                target = b.id;
            state.addAnnotation(b);
        }
        state.setSelectedAnnotationId(target);
        state.deleteSelected();
        EXPECT_EQ(state.nextStepNumber(), expected) << "deleting badge " << deleted;
    }
}

TEST(AnnotationStateTest, UndoKeepsFiftyLevelsAndANewActionClearsRedo)
{
    AnnotationState state;
    // Each add stores the list as it was before, so 51 adds make 51 entries and the limit drops
    // the oldest, the empty list.
    for (int i = 0; i < 51; ++i)
        state.addAnnotation(makeNumbered(AnnotationTool::line, {{0, 0}, {1, 1}}));
    EXPECT_EQ(state.undoStack().size(), 50);
    while (state.canUndo())
        state.undo();
    // The state before the first action is gone; the one after it is the oldest left.
    EXPECT_EQ(state.annotations().size(), 1);
    EXPECT_EQ(state.redoStack().size(), 50);

    // Redo brings back the second mark and leaves 49 entries waiting. The next add starts a new
    // branch, to which those entries no longer belong.
    state.redo();
    EXPECT_EQ(state.annotations().size(), 2);
    state.addAnnotation(makeNumbered(AnnotationTool::line, {{0, 0}, {1, 1}}));
    EXPECT_TRUE(state.redoStack().isEmpty());
}

TEST(AnnotationStateTest, UndoRedoRestoreTheListAndKeepTheSelection)
{
    AnnotationState state;
    state.undo(); // nothing to undo: nothing changes
    EXPECT_TRUE(state.redoStack().isEmpty());

    const Annotation a = makeNumbered(AnnotationTool::rectangle, {{0, 0}, {0.5, 0.5}});
    state.addAnnotation(a);
    state.setSelectedAnnotationId(a.id);
    const AnnotationList before = state.annotations();
    state.undo();
    EXPECT_TRUE(state.annotations().isEmpty());
    // The selection still names the mark while the mark is gone, so it is selected again after the
    // redo without further work.
    EXPECT_EQ(state.selectedAnnotationId(), a.id);
    state.redo();
    EXPECT_EQ(state.annotations(), before);
}

TEST(AnnotationStateTest, DeleteAndClearAddUndoEntriesOnlyWhenTheyMayChangeSomething)
{
    AnnotationState state;
    state.deleteSelected();
    EXPECT_TRUE(state.undoStack().isEmpty());

    // A selection counts as a possible change even when its id matches nothing: the delete adds an
    // entry and drops the selection.
    state.setSelectedAnnotationId(QUuid::createUuid()); // no such annotation
    state.deleteSelected();
    EXPECT_EQ(state.undoStack().size(), 1);
    EXPECT_FALSE(state.selectedAnnotationId());

    // With no marks to remove, clearAll adds no entry but still resets the selection, the text
    // position and the editing flag.
    AnnotationState empty;
    empty.setTextPlacementPoint(QPointF(0.2, 0.2));
    empty.setEditingText(true);
    empty.setSelectedAnnotationId(QUuid::createUuid());
    empty.clearAll();
    EXPECT_TRUE(empty.undoStack().isEmpty());
    EXPECT_FALSE(empty.selectedAnnotationId());
    EXPECT_FALSE(empty.textPlacementPoint());
    EXPECT_FALSE(empty.isEditingText());

    const Annotation a = makeNumbered(AnnotationTool::line, {{0, 0}, {1, 1}});
    empty.addAnnotation(a);
    empty.clearAll();
    empty.undo();
    EXPECT_EQ(empty.annotations(), AnnotationList{a});
}

TEST(AnnotationStateTest, AMoveLeavesOneUndoEntryOnlyWhenItMoved)
{
    AnnotationState state;
    const Annotation a = makeNumbered(AnnotationTool::rectangle, {{0.1, 0.1}, {0.2, 0.2}});
    state.addAnnotation(a);
    const auto entries = state.undoStack().size();

    // The pointer leaves and comes back to where it was pressed. What counts at endDrag is the net
    // change, so no entry is added; beginDrag has still selected the mark.
    state.beginDrag(a.id, {0.15, 0.15});
    EXPECT_EQ(state.selectedAnnotationId(), a.id);
    state.updateDrag({0.3, 0.3});
    state.updateDrag({0.15, 0.15});
    state.endDrag();
    EXPECT_EQ(state.undoStack().size(), entries);

    state.beginDrag(a.id, {0.15, 0.15});
    // The mark moves by the distance from the press, (0.1, 0.2), so its first point goes from
    // (0.1, 0.1) to (0.2, 0.3) wherever inside the mark it was gripped.
    state.updateDrag({0.25, 0.35});
    state.endDrag();
    EXPECT_EQ(state.undoStack().size(), entries + 1);
    EXPECT_NEAR(state.annotations()[0].points[0].x(), 0.2, 1e-12);
    EXPECT_NEAR(state.annotations()[0].points[0].y(), 0.3, 1e-12);
    state.undo();
    // The comparison has no tolerance: undo must bring back the stored points, since subtracting
    // the move again could leave a rounding error.
    EXPECT_EQ(state.annotations()[0].points, a.points);
}

TEST(AnnotationStateTest, AMoveOfAnAnnotationThatWentAwayDoesNothing)
{
    AnnotationState state;
    const Annotation a = makeNumbered(AnnotationTool::line, {{0.1, 0.1}, {0.2, 0.2}});
    state.addAnnotation(a);
    state.beginDrag(a.id, {0.1, 0.1});
    // Undo takes the mark away while the move is still running, so the following calls find
    // nothing with the dragged id.
    state.undo();
    state.updateDrag({0.5, 0.5});
    state.endDrag();
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_FALSE(state.draggingAnnotationId());
    // The redo entry of that undo is still there. A new undo entry from endDrag would have cleared
    // it, and the mark could not be brought back.
    EXPECT_EQ(state.redoStack().size(), 1);
}

struct ResizeCase
{
    const char *name;
    Annotation start;
    ResizeHandle handle;
    QPointF from;
    QPointF to;
    QList<QPointF> points; // expected, empty: unchanged
    double fontSize = 0;   // expected when non-zero
    // Zero means the width is not checked, as with the font size.
    double strokeWidth = 0;
};

Annotation withFont(Annotation a, double size)
{
    a.fontSize = size;
    return a;
}

Annotation withWidth(Annotation a, double width)
{
    a.strokeWidth = width;
    return a;
}

TEST(AnnotationStateTest, ResizeHandlesReshapeByTool)
{
    // The corners are stored bottom-right first, so the expected points show that a resize starts
    // from the sorted box. A corner handle pairs the dragged corner with the fixed opposite one;
    // an edge handle changes one coordinate, so topCenter takes y from the pointer and ignores its
    // x.
    const Annotation box = makeNumbered(AnnotationTool::rectangle, {{0.6, 0.6}, {0.2, 0.2}});
    const Annotation text = makeNumbered(AnnotationTool::text, {{0.1, 0.1}});
    const Annotation step = makeNumbered(AnnotationTool::stepCounter, {{0.5, 0.5}});
    // The bounds run from 0.2 to 0.6 both ways. Pulling the corner to 1.0 doubles them around the
    // fixed top-left: 0.4 becomes 0.2 + 0.2 * 2 = 0.6, and 0.3 becomes 0.4.
    const Annotation stroke =
        makeNumbered(AnnotationTool::pencil, {{0.2, 0.2}, {0.4, 0.3}, {0.6, 0.6}});
    // This stroke is only 0.0005 high, so a scale taken from its height would be enormous. The
    // resize must leave its points alone.
    const Annotation flat = makeNumbered(AnnotationTool::pencil, {{0.2, 0.2}, {0.6, 0.2005}});
    // A line answers to its end handles: endPoint moves the second point and leaves the first,
    // while a corner handle does nothing.
    const Annotation line = makeNumbered(AnnotationTool::line, {{0.1, 0.1}, {0.5, 0.5}});
    const QPointF o(0, 0);
    // The crossed corner stays crossed, with (0.9, 0.9) before (0.6, 0.6), so readers of the
    // points must not expect them sorted. Font sizes are held between 8 and 200, badge widths
    // between 1 and 40.
    const QList<ResizeCase> cases = {
        {"box topLeft", box, ResizeHandle::topLeft, o, {0.1, 0.1}, {{0.1, 0.1}, {0.6, 0.6}}},
        {"box topRight", box, ResizeHandle::topRight, o, {0.7, 0.1}, {{0.2, 0.6}, {0.7, 0.1}}},
        {"box bottomLeft", box, ResizeHandle::bottomLeft, o, {0.1, 0.7}, {{0.1, 0.7}, {0.6, 0.2}}},
        {"box bottomRight",
         box,
         ResizeHandle::bottomRight,
         o,
         {0.9, 0.8},
         {{0.2, 0.2}, {0.9, 0.8}}},
        {"box topCenter", box, ResizeHandle::topCenter, o, {0.9, 0.1}, {{0.2, 0.1}, {0.6, 0.6}}},
        {"box bottomCenter",
         box,
         ResizeHandle::bottomCenter,
         o,
         {0.9, 0.9},
         {{0.2, 0.2}, {0.6, 0.9}}},
        {"box leftCenter",
         box,
         ResizeHandle::leftCenter,
         o,
         {0.05, 0.9},
         {{0.05, 0.2}, {0.6, 0.6}}},
        {"box rightCenter",
         box,
         ResizeHandle::rightCenter,
         o,
         {0.8, 0.1},
         {{0.2, 0.2}, {0.8, 0.6}}},
        {"box crossed corner", box, ResizeHandle::topLeft, o, {0.9, 0.9}, {{0.9, 0.9}, {0.6, 0.6}}},
        {"line end", line, ResizeHandle::endPoint, o, {0.7, 0.2}, {{0.1, 0.1}, {0.7, 0.2}}},
        {"line corner ignored", line, ResizeHandle::topLeft, o, {0.7, 0.2}, {}},
        {"text grows", withFont(text, 16), ResizeHandle::textSize, o, {0.1, 0.1}, {}, 22.4},
        {"text min", withFont(text, 16), ResizeHandle::textSize, o, {-0.5, -0.5}, {}, 8},
        {"text max", withFont(text, 72), ResizeHandle::textSize, o, {1, 1}, {}, 200},
        {"badge grows", withWidth(step, 3), ResizeHandle::stepRadius, o, {0.25, 0.9}, {}, 0, 9},
        {"badge min", withWidth(step, 3), ResizeHandle::stepRadius, o, {-0.2, 0}, {}, 0, 1},
        {"badge max", withWidth(step, 3), ResizeHandle::stepRadius, o, {2, 0}, {}, 0, 40},
        {"stroke scales",
         stroke,
         ResizeHandle::bottomRight,
         o,
         {1.0, 1.0},
         {{0.2, 0.2}, {0.6, 0.4}, {1.0, 1.0}}},
        {"flat stroke refused", flat, ResizeHandle::bottomRight, o, {1.0, 1.0}, {}},
    };
    for (const ResizeCase &c : cases) {
        AnnotationState state;
        state.addAnnotation(c.start);
        state.beginResize(c.start.id, c.handle, c.from);
        state.updateResize(c.to);
        // There is no endResize here: updateResize already writes its result into the list, and
        // that live result is what gets checked.
        const Annotation &result = state.annotations()[0];
        const QList<QPointF> expected = c.points.isEmpty() ? c.start.points : c.points;
        ASSERT_EQ(result.points.size(), expected.size()) << c.name;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(result.points[i].x(), expected[i].x(), 1e-9) << c.name;
            EXPECT_NEAR(result.points[i].y(), expected[i].y(), 1e-9) << c.name;
        }
        if (c.fontSize != 0) {
            EXPECT_NEAR(result.fontSize, c.fontSize, 1e-9) << c.name;
        }
        if (c.strokeWidth != 0) {
            EXPECT_NEAR(result.strokeWidth, c.strokeWidth, 1e-9) << c.name;
        }
    }
}

TEST(AnnotationStateTest, AResizeLeavesOneUndoEntryThatRestoresTheStart)
{
    AnnotationState state;
    Annotation text = makeNumbered(AnnotationTool::text, {{0.1, 0.1}});
    text.textContent = QStringLiteral("Hi");
    state.addAnnotation(text);
    const auto entries = state.undoStack().size();
    state.beginResize(text.id, ResizeHandle::textSize, {0, 0});
    state.updateResize({0.05, 0.05});
    // Each update is measured from the start of the resize. Two updates that end at 0.1 give the
    // same 22.4 as one direct pull; sizes that built on each other would come out larger.
    state.updateResize({0.1, 0.1});
    state.endResize();
    EXPECT_EQ(state.undoStack().size(), entries + 1);
    EXPECT_NEAR(state.annotations()[0].fontSize, 22.4, 1e-9);
    EXPECT_EQ(state.selectedAnnotationId(), text.id);
    state.undo();
    EXPECT_EQ(state.annotations()[0].fontSize, 16);

    state.beginResize(text.id, ResizeHandle::textSize, {0, 0});
    state.endResize();
    EXPECT_EQ(state.redoStack().size(), 1); // an unchanged resize added nothing
}

struct MapCase
{
    const char *name;
    // Holds either a lambda or a pointer to a member function; std::function calls both with the
    // state as its argument.
    std::function<void(AnnotationState &)> apply;
    QPointF from;
    QPointF to;
};

TEST(AnnotationStateTest, CropTurnsAndFlipsMapEveryPoint)
{
    // A crop maps p to (p - origin) / size: 0.75 becomes (0.75 - 0.25) / 0.5 = 1, and 0.1 becomes
    // -0.3. Marks outside the crop keep coordinates beyond 0 to 1 and are neither dropped nor
    // clamped.
    const auto crop = [](AnnotationState &s) { s.applyCrop({0.25, 0.25, 0.5, 0.5}, 0.5, 0.5); };
    // A counterclockwise turn takes (x, y) to (y, 1 - x), a clockwise one to (1 - y, x). A flip
    // replaces one coordinate by its distance from 1.
    const QList<MapCase> cases = {
        {"crop centre", crop, {0.5, 0.5}, {0.5, 0.5}},
        {"crop corner", crop, {0.25, 0.75}, {0, 1}},
        {"crop outside", crop, {0.1, 0.1}, {-0.3, -0.3}},
        {"ccw top-left", &AnnotationState::rotateCounterclockwise, {0, 0}, {0, 1}},
        {"ccw top-right", &AnnotationState::rotateCounterclockwise, {1, 0}, {0, 0}},
        {"cw top-left", &AnnotationState::rotateClockwise, {0, 0}, {1, 0}},
        {"flip h", &AnnotationState::flipHorizontal, {0.2, 0.3}, {0.8, 0.3}},
        {"flip v", &AnnotationState::flipVertical, {0.2, 0.3}, {0.2, 0.7}},
    };
    for (const MapCase &c : cases) {
        AnnotationState state;
        state.addAnnotation(makeNumbered(AnnotationTool::text, {c.from}));
        c.apply(state);
        EXPECT_NEAR(state.annotations()[0].points[0].x(), c.to.x(), 1e-12) << c.name;
        EXPECT_NEAR(state.annotations()[0].points[0].y(), c.to.y(), 1e-12) << c.name;
    }
}

TEST(AnnotationStateTest, QuarterTurnsAndFlipsUndoThemselvesAndTheHistoryFollows)
{
    AnnotationState state;
    const Annotation arrow = makeNumbered(AnnotationTool::arrow, {{0.1, 0.2}, {0.4, 0.2}});
    state.addAnnotation(arrow);
    state.addAnnotation(makeNumbered(AnnotationTool::line, {{0.3, 0.3}, {0.9, 0.1}}));

    // Four quarter turns, a turn and its opposite, and two equal flips each cancel out, so the
    // arrow is back where it began apart from rounding.
    for (int i = 0; i < 4; ++i)
        state.rotateClockwise();
    state.rotateCounterclockwise();
    state.rotateClockwise();
    state.flipHorizontal();
    state.flipHorizontal();
    for (qsizetype i = 0; i < arrow.points.size(); ++i) {
        EXPECT_NEAR(state.annotations()[0].points[i].x(), arrow.points[i].x(), 1e-12);
        EXPECT_NEAR(state.annotations()[0].points[i].y(), arrow.points[i].y(), 1e-12);
    }

    // One flip is left standing before the undo: 0.1 becomes 0.9 and 0.4 becomes 0.6.
    state.flipHorizontal();
    EXPECT_NEAR(state.annotations()[0].points[0].x(), 0.9, 1e-12);
    EXPECT_NEAR(state.annotations()[0].points[1].x(), 0.6, 1e-12);

    // Undo brings back the earlier list in the new frame, not the unflipped one.
    state.undo();
    ASSERT_EQ(state.annotations().size(), 1);
    EXPECT_NEAR(state.annotations()[0].points[0].x(), 0.9, 1e-12);
    // Turns and flips add no entries of their own: two adds made two entries and one of them is
    // undone.
    EXPECT_EQ(state.undoStack().size(), 1);
}

TEST(AnnotationStateTest, AZeroWidthCropGivesLargeFiniteCoordinates)
{
    AnnotationState state;
    state.addAnnotation(makeNumbered(AnnotationTool::text, {{0.6, 0.5}}));
    // The passed width is the divisor: (0.6 - 0.5) / 0.0001 = 1000. Dividing by the rectangle's
    // own width of 0 would give infinity.
    state.applyCrop({0.5, 0, 0, 1}, 0.0001, 1);
    EXPECT_NEAR(state.annotations()[0].points[0].x(), 1000, 1e-6);
}

} // namespace
} // namespace sw
