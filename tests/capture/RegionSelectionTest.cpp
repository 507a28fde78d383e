/*
 * Exercises the dragging of a screen region and the list of capture modes. A RegionSelection takes
 * hover and drag positions, and endDrag() turns the drag into a rectangle, or into nothing if it
 * is too small. The mode tests cover conversion to and from raw strings and the cycle through the
 * modes.
 */
#include "capture/RegionSelection.h"
#include "capture/ScreenshotCaptureMode.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// There is no separate start call: the first dragTo() sets the anchor and the second moves the
// opposite corner.
std::optional<QRectF> drag(QPointF from, QPointF to)
{
    RegionSelection selection;
    selection.dragTo(from);
    selection.dragTo(to);
    return selection.endDrag();
}

// The corners are sorted, so (200, 150) to (50, 30) gives the origin (50, 30) and the size 150 x
// 120.
TEST(RegionSelectionTest, ADragInAnyDirectionGivesTheSameRectangle)
{
    EXPECT_EQ(drag({200, 150}, {50, 30}), drag({50, 30}, {200, 150}));
    EXPECT_EQ(drag({200, 150}, {50, 30}), QRectF(50, 30, 150, 120));
}

TEST(RegionSelectionTest, ReportingAndDrawingThresholds)
{
    struct Case
    {
        QSizeF size;
        bool reported;
        bool drawn;
    };
    // Both sides must reach the limit. Exactly 10 is enough to be reported, but drawing needs more
    // than 10; 9.5 x 40 fails on its width alone.
    const QList<Case> cases = {
        {{10, 10}, true, false},   {{10.5, 10.5}, true, true}, {{9.5, 40}, false, false},
        {{40, 9.5}, false, false}, {{0, 0}, false, false},
    };
    for (const Case &c : cases) {
        const QRectF rect(QPointF(5, 5), c.size);
        EXPECT_EQ(RegionSelection::isReportable(rect), c.reported) << c.size.width();
        EXPECT_EQ(RegionSelection::isDrawn(rect), c.drawn) << c.size.width();
        EXPECT_EQ(drag(rect.topLeft(), rect.bottomRight()).has_value(), c.reported);
    }
}

TEST(RegionSelectionTest, TheDragEndsEitherWayAndTheCrosshairStays)
{
    RegionSelection selection;
    selection.hover({3, 4});
    selection.dragTo({5, 5});
    selection.hover({90, 90});
    EXPECT_EQ(selection.mousePosition, QPointF(5, 5)) << "hovering does not move it mid-drag";
    selection.dragTo({9, 9});
    // 4 x 4 is too small to report, yet the drag state is cleared all the same. Only the mouse
    // position is kept.
    EXPECT_FALSE(selection.endDrag());
    EXPECT_FALSE(selection.isDragging());
    EXPECT_FALSE(selection.selectionRect());
    EXPECT_EQ(selection.mousePosition, QPointF(9, 9));
}

// 120.9 becomes 120, where rounding would give 121.
TEST(RegionSelectionTest, SizeLabelTruncates)
{
    EXPECT_EQ(RegionSelection::sizeLabel(QRectF(0, 0, 120.9, 250)), QStringLiteral("120 x 250"));
}

TEST(ScreenshotCaptureModeTest, RawValuesAndCycling)
{
    using namespace ScreenshotCaptureModes;
    EXPECT_EQ(allCases(), (QList<ScreenshotCaptureMode>{ScreenshotCaptureMode::Area,
                                                        ScreenshotCaptureMode::Window,
                                                        ScreenshotCaptureMode::Fullscreen}));
    for (ScreenshotCaptureMode mode : allCases())
        EXPECT_EQ(fromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(ScreenshotCaptureMode::Fullscreen), QStringLiteral("Fullscreen"));
    // Matching is case-sensitive, and unknown text gives no mode instead of a default.
    EXPECT_FALSE(fromRawValue(QStringLiteral("area")));
    EXPECT_FALSE(fromRawValue(QString()));
    EXPECT_EQ(next(ScreenshotCaptureMode::Area), ScreenshotCaptureMode::Window);
    EXPECT_EQ(next(ScreenshotCaptureMode::Window), ScreenshotCaptureMode::Fullscreen);
    // The last mode wraps round to the first.
    EXPECT_EQ(next(ScreenshotCaptureMode::Fullscreen), ScreenshotCaptureMode::Area);
}

} // namespace
} // namespace sw
