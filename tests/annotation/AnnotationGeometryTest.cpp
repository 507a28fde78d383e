/*
 * Checks the geometry behind annotations: which canvas points hit a mark, where its resize handles
 * sit, how points pass between the canvas and the picture, and how shown frames and crop
 * rectangles come out. Marks store their points as fractions of the picture, so make and n build
 * them on a frame 500 wide, where a canvas distance reads directly as a tolerance. Many cases sit
 * just inside and just outside a limit, so a changed comparison shows up at once. Handle lookup
 * takes an AnnotationState as well, because it depends on the selection.
 */
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationState.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

namespace G = AnnotationGeometry;

// A picture shown 500 wide at the origin: one size unit is one point.
const QRectF frame(0, 0, 500, 500);

Annotation make(AnnotationTool tool, QList<QPointF> points)
{
    Annotation annotation;
    annotation.tool = tool;
    annotation.points = std::move(points);
    return annotation;
}

// Normalised point of a canvas point on `frame`.
QPointF n(double x, double y)
{
    // The divisor is the size of `frame`, so both must change together: n(100, 250) is (0.2, 0.5).
    return {x / 500, y / 500};
}

struct HitCase
{
    const char *name;
    Annotation annotation;
    QPointF point;
    bool hit;
};

TEST(AnnotationGeometryTest, HitTestsUseTheirTolerances)
{
    // With no text content the minimum box counts: 30 wide from the point and grown by 10, it
    // spans 90 to 140 across, with the left edge in and the right edge out.
    Annotation text = make(AnnotationTool::text, {n(100, 100)});
    Annotation badge = make(AnnotationTool::stepCounter, {n(200, 200)});
    // A pencil stroke is hit near its samples, so (200, 300) misses although it lies between them.
    // A line with the same points measures to the segment: 9.9 away hits, 10 misses.
    const Annotation stroke = make(AnnotationTool::pencil, {n(0, 300), n(400, 300)});
    const Annotation line = make(AnnotationTool::line, {n(0, 300), n(400, 300)});
    // The corners come in reverse order and still give the box 200 to 300, grown to 190 to 310.
    // The box decides, not the curve, so its corner hits.
    const Annotation ellipse = make(AnnotationTool::ellipse, {n(300, 300), n(200, 200)});
    const QList<HitCase> cases = {
        {"stroke near a sample", stroke, {9.9, 300}, true},
        {"stroke between samples", stroke, {200, 300}, false},
        {"line near the middle", line, {200, 309.9}, true},
        {"line too far", line, {200, 310}, false},
        {"text minimum box grown by 10", text, {139.9, 129.9}, true},
        {"text right edge excluded", text, {140, 110}, false},
        {"text left edge included", text, {90, 90}, true},
        {"badge radius 14", badge, {213.9, 200}, true},
        {"badge outside", badge, {214, 200}, false},
        {"ellipse corner of the grown box", ellipse, {190, 190}, true},
        {"ellipse right edge excluded", ellipse, {310, 250}, false},
        {"one point pencil", make(AnnotationTool::pencil, {n(5, 5)}), {5, 5}, false},
        {"select never", make(AnnotationTool::select, {n(5, 5), n(9, 9)}), {5, 5}, false},
    };
    for (const HitCase &c : cases)
        EXPECT_EQ(G::hitTest(c.annotation, c.point, frame), c.hit) << c.name;
}

TEST(AnnotationGeometryTest, BoxesOverThirtyPointsOfferEdgeHandles)
{
    // The limit is strict: a side of exactly 30 keeps four handles, 31 gives eight.
    for (const auto &[side, count] : {std::pair{30.0, 4}, std::pair{31.0, 8}}) {
        // The mark is stored as top-right and bottom-left, so the handles must come from the
        // sorted box and not from the stored points.
        const Annotation box =
            make(AnnotationTool::rectangle, {n(100 + side, 100), n(100, 100 + side)});
        const auto handles = G::handlePositions(box, frame);
        ASSERT_EQ(handles.size(), count) << side;
        EXPECT_EQ(handles[0].first, ResizeHandle::topLeft);
        EXPECT_EQ(handles[0].second, QPointF(100, 100));
        // Index 3 is the bottom-right corner in the short and the long list alike.
        EXPECT_EQ(handles[3].second, QPointF(100 + side, 100 + side));
    }
    const Annotation badge = make(AnnotationTool::stepCounter, {n(200, 200)});
    const auto handles = G::handlePositions(badge, frame);
    ASSERT_EQ(handles.size(), 1);
    // The handle sits one radius right of the centre: 200 + 14.
    EXPECT_EQ(handles[0], std::make_pair(ResizeHandle::stepRadius, QPointF(214, 200)));
    EXPECT_TRUE(G::handlePositions(make(AnnotationTool::line, {n(1, 1)}), frame).isEmpty());
}

TEST(AnnotationGeometryTest, OnlyTheSelectedAnnotationsHandlesAreHit)
{
    AnnotationState state;
    const Annotation box = make(AnnotationTool::rectangle, {n(100, 100), n(200, 200)});
    state.addAnnotation(box);
    EXPECT_FALSE(G::handleAt(state, {100, 100}, frame));
    state.setSelectedAnnotationId(box.id);
    // A handle reaches less than 8 points: 7.9 from the corner hits, 8 misses.
    const auto corner = G::handleAt(state, {107.9, 100}, frame);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->second, ResizeHandle::topLeft);
    EXPECT_FALSE(G::handleAt(state, {108, 100}, frame));
    EXPECT_EQ(G::handleAt(state, {150, 203}, frame)->second, ResizeHandle::bottomCenter);
}

TEST(AnnotationGeometryTest, PointsMapThroughTheImageFrame)
{
    const QRectF shown(50, 20, 200, 100);
    EXPECT_EQ(G::normalizedPoint({150, 70}, shown), QPointF(0.5, 0.5));
    // Points off the picture are not clamped: (0 - 50) / 200 is -0.25.
    EXPECT_EQ(G::normalizedPoint({0, 0}, shown), QPointF(-0.25, -0.2));
    EXPECT_EQ(G::viewPoint({1, 1}, shown), QPointF(250, 120));
    // A frame without width gives the origin, which avoids a division by zero.
    EXPECT_EQ(G::normalizedPoint({150, 70}, QRectF(0, 0, 0, 100)), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(G::distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5, 5));
    // The foot of the perpendicular falls before the start, so the distance is to the start:
    // hypot(3, 4) = 5.
    EXPECT_DOUBLE_EQ(G::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
}

TEST(AnnotationGeometryTest, FittedFramesAreCentredAndZoomed)
{
    struct Case
    {
        QSizeF image;
        QSizeF view;
        double factor;
        QRectF expected;
    };
    // The smaller ratio wins: min(800 / 400, 600 / 200) = 2 gives 800 by 400, centred at y = (600
    // - 400) / 2 = 100. Zoom 2 doubles that around the same centre, hence the negative origin.
    const Case cases[] = {
        {{400, 200}, {800, 600}, 1, {0, 100, 800, 400}},
        {{200, 400}, {800, 600}, 1, {250, 0, 300, 600}},
        {{400, 200}, {800, 600}, 2, {-400, -100, 1600, 800}},
        {{0, 200}, {800, 600}, 1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::fittedImageFrame(c.image, c.view, c.factor), c.expected);
}

TEST(AnnotationGeometryTest, CropSelectionsAreCutToThePictureAndNormalised)
{
    const QRectF picture(0, 100, 800, 400);
    struct Case
    {
        QPointF start;
        QPointF end;
        QRectF expected;
    };
    // In the third case (-50, 50) to (400, 700) is cut to (0, 100) to (400, 500), half the width
    // and the full height. The last drag lies above the picture, so its height is 0.
    const Case cases[] = {
        {{200, 100}, {600, 300}, {0.25, 0, 0.5, 0.5}},
        {{600, 300}, {200, 100}, {0.25, 0, 0.5, 0.5}},
        {{-50, 50}, {400, 700}, {0, 0, 0.5, 1}},
        {{100, 10}, {300, 60}, {0.125, 0, 0.25, 0}},
    };
    for (const Case &c : cases) {
        const QRectF result = G::normalizedCropRect(G::selectionRect(c.start, c.end), picture);
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-12);
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-12);
        EXPECT_NEAR(result.width(), c.expected.width(), 1e-12);
        EXPECT_NEAR(result.height(), c.expected.height(), 1e-12);
    }
}

} // namespace
} // namespace sw
