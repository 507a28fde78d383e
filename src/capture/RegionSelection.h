#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace sw {

// The drag state of a capture overlay, in the overlay's own coordinates (points, origin at the
// covered screen's top-left corner): where a drag started, where it is now, and where the
// crosshair stands. A value; the overlays own one each.
struct RegionSelection
{
    // Selections this large in both directions are reported (the bound included); drawing needs
    // more than this in both.
    static constexpr qreal MinimumSide = 10;

    std::optional<QPointF> dragStart;
    std::optional<QPointF> dragCurrent;
    std::optional<QPointF> mousePosition;

    // The rectangle between the drag's two points, whatever the direction; none without a drag.
    std::optional<QRectF> selectionRect() const;
    bool isDragging() const { return dragStart.has_value(); }

    // The pointer moved without a button: the crosshair follows unless a drag runs.
    void hover(const QPointF &point);
    // A button is down at point (the first call starts the drag).
    void dragTo(const QPointF &point);
    // The button went up: the selection when it is large enough to report. The drag is over in
    // every case; the crosshair stays where it was.
    std::optional<QRectF> endDrag();
    // A mode change forgets the drag.
    void clearDrag();

    static bool isReportable(const QRectF &rect);
    static bool isDrawn(const QRectF &rect);
    // "250 x 120": each side truncated toward zero.
    static QString sizeLabel(const QRectF &rect);
};

} // namespace sw
