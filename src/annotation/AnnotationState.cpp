/*
 * Holds the annotations being edited with the tool settings, the selection and the undo history,
 * and emits changed() so that views can follow. History is kept as whole copies of the list,
 * stored before an edit. Dragging and resizing run as begin, update and end: begin records the
 * starting values, update recomputes from them for each pointer position, and end turns the
 * gesture into one undo step. Cropping, rotating and flipping rewrite the points in the live list
 * and in the stored copies alike, so undo still fits the altered picture.
 */
#include "annotation/AnnotationState.h"

#include <algorithm>
#include <cmath>

namespace sw {

namespace {

// Returns whether the field changed, which the setters use to emit only on a real change. A
// listener that writes the same value back therefore does not start a signal loop.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool isCorner(ResizeHandle handle)
{
    return handle == ResizeHandle::topLeft || handle == ResizeHandle::topRight ||
           handle == ResizeHandle::bottomLeft || handle == ResizeHandle::bottomRight;
}

// Scales a freehand stroke so its bounding box spans the corner opposite the handle and p.
std::optional<QList<QPointF>> scaledStroke(const QList<QPointF> &start, ResizeHandle handle,
                                           QPointF p)
{
    // Freehand strokes scale by their corners only; the edge centres and the other handles give no
    // result.
    if (start.size() < 2 || !isCorner(handle))
        return std::nullopt;
    double minX = start[0].x(), maxX = minX, minY = start[0].y(), maxY = minY;
    for (const QPointF &q : start) {
        minX = std::min(minX, q.x());
        maxX = std::max(maxX, q.x());
        minY = std::min(minY, q.y());
        maxY = std::max(maxY, q.y());
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    // Both sizes are divisors below, so a nearly flat stroke, such as a straight horizontal one,
    // is not scaled. The negated comparison also turns away a NaN size.
    if (!(width > 0.001) || !(height > 0.001))
        return std::nullopt;
    // The anchor is the corner that stays put while the opposite one follows the pointer.
    QPointF anchor;
    switch (handle) {
    case ResizeHandle::topLeft:
        anchor = {maxX, maxY};
        break;
    case ResizeHandle::topRight:
        anchor = {minX, maxY};
        break;
    case ResizeHandle::bottomLeft:
        anchor = {maxX, minY};
        break;
    // Only bottomRight is left here, since isCorner has turned away the non-corner handles.
    default:
        anchor = {minX, minY};
        break;
    }
    // Taking the minimum and the absolute distance lets the pointer cross the anchor: the box then
    // opens on the other side, and the stroke keeps its orientation instead of being mirrored.
    const QPointF origin(std::min(anchor.x(), p.x()), std::min(anchor.y(), p.y()));
    const QPointF size(std::abs(p.x() - anchor.x()), std::abs(p.y() - anchor.y()));
    QList<QPointF> result;
    result.reserve(start.size());
    // Keeps each point's relative place in the box. With a box from (0.2, 0.2) to (0.4, 0.4) and
    // the bottom right corner pulled to (0.6, 0.8), the middle point (0.3, 0.3) moves to (0.4,
    // 0.5).
    for (const QPointF &q : start) {
        result.append({origin.x() + (q.x() - minX) / width * size.x(),
                       origin.y() + (q.y() - minY) / height * size.y()});
    }
    return result;
}

std::optional<QList<QPointF>> resizedBox(const QList<QPointF> &s, ResizeHandle handle, QPointF p)
{
    if (s.size() < 2)
        return std::nullopt;
    // Sorting the corners first makes the handle names fit the visible sides, whichever way the
    // shape was drawn. Points (0.6, 0.5) and (0.2, 0.1) with rightCenter pulled to (0.8, 0.9) give
    // (0.2, 0.1) and (0.8, 0.5): an edge handle ignores the other axis. The result is not sorted
    // again, so the pointer may pass the fixed side.
    const QPointF mn(std::min(s[0].x(), s[1].x()), std::min(s[0].y(), s[1].y()));
    const QPointF mx(std::max(s[0].x(), s[1].x()), std::max(s[0].y(), s[1].y()));
    switch (handle) {
    case ResizeHandle::topLeft:
        return QList<QPointF>{p, mx};
    case ResizeHandle::topRight:
        return QList<QPointF>{{mn.x(), mx.y()}, p};
    case ResizeHandle::bottomLeft:
        return QList<QPointF>{p, {mx.x(), mn.y()}};
    case ResizeHandle::bottomRight:
        return QList<QPointF>{mn, p};
    case ResizeHandle::topCenter:
        return QList<QPointF>{{mn.x(), p.y()}, mx};
    case ResizeHandle::bottomCenter:
        return QList<QPointF>{mn, {mx.x(), p.y()}};
    case ResizeHandle::leftCenter:
        return QList<QPointF>{{p.x(), mn.y()}, mx};
    case ResizeHandle::rightCenter:
        return QList<QPointF>{mn, {p.x(), mx.y()}};
    // Line ends, text size and step radius do not apply to a box.
    default:
        return std::nullopt;
    }
}

void mapPoints(Annotation &annotation, const std::function<QPointF(QPointF)> &map)
{
    for (QPointF &point : annotation.points)
        point = map(point);
}

} // namespace

QList<QColor> AnnotationState::colorPresets()
{
    // The constructor takes the first entry as the initial colour, so the list must not be empty
    // and its order decides the default.
    return {QColor(255, 59, 48), QColor(255, 149, 0),  QColor(255, 204, 0),   QColor(52, 199, 89),
            QColor(0, 122, 255), QColor(175, 82, 222), QColor(255, 255, 255), QColor(0, 0, 0)};
}

AnnotationState::AnnotationState(QObject *parent)
    : QObject(parent)
    , m_selectedColor(colorPresets().first())
{
}

// Replaces the list without an undo step, leaves history and selection alone, and emits even when
// the new list equals the old one.
void AnnotationState::setAnnotations(AnnotationList annotations)
{
    m_annotations = std::move(annotations);
    Q_EMIT changed();
}

void AnnotationState::setCurrentAnnotation(std::optional<Annotation> annotation)
{
    m_currentAnnotation = std::move(annotation);
    Q_EMIT changed();
}

void AnnotationState::setSelectedTool(AnnotationTool tool)
{
    if (assign(m_selectedTool, tool))
        Q_EMIT changed();
}

void AnnotationState::setSelectedColor(const QColor &color)
{
    if (assign(m_selectedColor, color))
        Q_EMIT changed();
}

void AnnotationState::setStrokeWidth(double width)
{
    if (assign(m_strokeWidth, width))
        Q_EMIT changed();
}

void AnnotationState::setFillMode(FillMode mode)
{
    if (assign(m_fillMode, mode))
        Q_EMIT changed();
}

void AnnotationState::setFontSize(double size)
{
    if (assign(m_fontSize, size))
        Q_EMIT changed();
}

void AnnotationState::setBlurStyle(BlurStyle style)
{
    if (assign(m_blurStyle, style))
        Q_EMIT changed();
}

void AnnotationState::setBlurRadius(double radius)
{
    if (assign(m_blurRadius, radius))
        Q_EMIT changed();
}

void AnnotationState::setSelectedAnnotationId(std::optional<QUuid> id)
{
    if (assign(m_selectedAnnotationId, id))
        Q_EMIT changed();
}

void AnnotationState::setTextPlacementPoint(std::optional<QPointF> point)
{
    if (assign(m_textPlacementPoint, point))
        Q_EMIT changed();
}

void AnnotationState::setEditingText(bool editing)
{
    if (assign(m_isEditingText, editing))
        Q_EMIT changed();
}

// One above the highest number in the list, not the count: badges 1, 2 and 5 give 6, and after
// deleting 5 the next is 3. The annotation still being drawn is not counted.
qint64 AnnotationState::nextStepNumber() const
{
    qint64 highest = 0;
    bool any = false;
    for (const Annotation &annotation : m_annotations) {
        if (annotation.tool != AnnotationTool::stepCounter)
            continue;
        // The first badge sets the maximum instead of being compared with 0, so a lone badge
        // numbered -3 is followed by -2.
        highest = any ? std::max(highest, annotation.stepNumber) : annotation.stepNumber;
        any = true;
    }
    return any ? highest + 1 : 1;
}

int AnnotationState::indexOf(const QUuid &id) const
{
    for (int i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id == id)
            return i;
    }
    return -1;
}

// The pointer refers into m_annotations and must not be kept across a change of the list; null if
// the id is unknown.
const Annotation *AnnotationState::find(const QUuid &id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_annotations[index];
}

// Stores the list as it stands, so it has to run before the edit. Once maxUndoLevels is exceeded
// the oldest snapshots go first.
void AnnotationState::pushUndo()
{
    m_undoStack.append(m_annotations);
    while (m_undoStack.size() > maxUndoLevels)
        m_undoStack.removeFirst();
    // A new edit starts another course of history, in which the undone states no longer follow.
    m_redoStack.clear();
}

// Undo and redo are the same move with the stacks swapped. With A and B on the undo stack and C
// live, undo makes B live and puts C on the redo stack. Each move takes one snapshot and adds one,
// so the limit set by pushUndo holds for both stacks together. Selection and tool settings are not
// part of a snapshot.
void AnnotationState::moveSnapshot(QList<AnnotationList> &from, QList<AnnotationList> &to)
{
    if (from.isEmpty())
        return;
    AnnotationList snapshot = from.takeLast();
    to.append(m_annotations);
    m_annotations = std::move(snapshot);
    Q_EMIT changed();
}

void AnnotationState::undo()
{
    moveSnapshot(m_undoStack, m_redoStack);
}

void AnnotationState::redo()
{
    moveSnapshot(m_redoStack, m_undoStack);
}

void AnnotationState::addAnnotation(const Annotation &annotation)
{
    pushUndo();
    m_annotations.append(annotation);
    // The finished annotation is now in the list; the one in progress would otherwise remain
    // beside it.
    m_currentAnnotation.reset();
    Q_EMIT changed();
}

void AnnotationState::deleteSelected()
{
    if (!m_selectedAnnotationId)
        return;
    pushUndo();
    const QUuid id = *m_selectedAnnotationId;
    m_annotations.removeIf([&id](const Annotation &annotation) { return annotation.id == id; });
    m_selectedAnnotationId.reset();
    Q_EMIT changed();
}

void AnnotationState::clearAll()
{
    // Clearing an empty list adds no undo step and so also keeps the redo stack.
    if (!m_annotations.isEmpty())
        pushUndo();
    m_annotations.clear();
    m_currentAnnotation.reset();
    m_selectedAnnotationId.reset();
    m_textPlacementPoint.reset();
    m_isEditingText = false;
    resetResizeState();
    Q_EMIT changed();
}

// Also selects the annotation. No undo step is taken yet, since a plain click may follow; endDrag
// decides that. An unknown id changes nothing.
void AnnotationState::beginDrag(const QUuid &id, QPointF pointer)
{
    const Annotation *annotation = find(id);
    if (!annotation)
        return;
    m_draggingAnnotationId = id;
    m_dragStartPoints = annotation->points;
    m_dragStartNormalized = pointer;
    m_selectedAnnotationId = id;
    Q_EMIT changed();
}

void AnnotationState::updateDrag(QPointF pointer)
{
    if (!m_draggingAnnotationId || !m_dragStartPoints || !m_dragStartNormalized)
        return;
    const int index = indexOf(*m_draggingAnnotationId);
    if (index < 0)
        return;
    // Measured from where the drag began, not from the last move, so rounding does not add up. A
    // point at 0.30 grabbed at 0.50 lands on 0.45 when the pointer reaches 0.65. Points are not
    // limited to 0..1.
    const QPointF offset = pointer - *m_dragStartNormalized;
    QList<QPointF> moved = *m_dragStartPoints;
    for (QPointF &point : moved)
        point += offset;
    m_annotations[index].points = std::move(moved);
    Q_EMIT changed();
}

void AnnotationState::endDrag()
{
    if (m_draggingAnnotationId && m_dragStartPoints) {
        const int index = indexOf(*m_draggingAnnotationId);
        if (index >= 0 && m_annotations[index].points != *m_dragStartPoints) {
            // The list already holds the moved points, but pushUndo must store the state before
            // the drag. The starting points are therefore put back for the snapshot and the final
            // ones set again, with no signal in between. A drag that ends where it began adds no
            // step.
            const QList<QPointF> finalPoints = m_annotations[index].points;
            m_annotations[index].points = *m_dragStartPoints;
            pushUndo();
            m_annotations[index].points = finalPoints;
        }
    }
    m_draggingAnnotationId.reset();
    m_dragStartPoints.reset();
    m_dragStartNormalized.reset();
    Q_EMIT changed();
}

// Font size and stroke width are recorded along with the points, because resizing a text changes
// the first and resizing a step badge the second.
void AnnotationState::beginResize(const QUuid &id, ResizeHandle handle, QPointF pointer)
{
    const Annotation *annotation = find(id);
    if (!annotation)
        return;
    m_resizingAnnotationId = id;
    m_activeResizeHandle = handle;
    m_resizeStartPoints = annotation->points;
    m_resizeStartNormalized = pointer;
    m_resizeStartFontSize = annotation->fontSize;
    m_resizeStartStrokeWidth = annotation->strokeWidth;
    m_selectedAnnotationId = id;
    Q_EMIT changed();
}

// Builds the resized copy without touching the state. No result means that the handle does not
// suit the tool or the shape cannot be scaled. The starting points and the handle are read
// unchecked, so both must be set, as updateResize ensures.
std::optional<Annotation> AnnotationState::resized(const Annotation &current, QPointF p) const
{
    const QList<QPointF> &start = *m_resizeStartPoints;
    const ResizeHandle handle = *m_activeResizeHandle;
    Annotation result = current;
    switch (current.tool) {
    case AnnotationTool::pencil:
    case AnnotationTool::highlighter: {
        auto points = scaledStroke(start, handle, p);
        if (!points)
            return std::nullopt;
        result.points = *points;
        return result;
    }
    case AnnotationTool::line:
    case AnnotationTool::arrow:
        if (start.size() < 2)
            return std::nullopt;
        // Starts from the recorded points, so the end that is not being dragged stays exactly
        // where it was.
        result.points = start;
        if (handle == ResizeHandle::startPoint)
            result.points[0] = p;
        else if (handle == ResizeHandle::endPoint)
            result.points[1] = p;
        else
            return std::nullopt;
        return result;
    case AnnotationTool::text: {
        if (handle != ResizeHandle::textSize || !m_resizeStartFontSize || !m_resizeStartNormalized)
            return std::nullopt;
        const QPointF d = p - *m_resizeStartNormalized;
        // The mean of both movements, times 4, is added to a factor of 1. Moving by (0.1, 0.1)
        // gives 1.4, so size 20 becomes 28; moving by (-0.25, -0.25) gives 0, which the clamp
        // raises to 8.
        const double size = ((d.x() + d.y()) * 0.5 * 4 + 1) * *m_resizeStartFontSize;
        result.fontSize = std::clamp(size, 8.0, 200.0);
        return result;
    }
    case AnnotationTool::stepCounter: {
        if (handle != ResizeHandle::stepRadius || !m_resizeStartStrokeWidth ||
            !m_resizeStartNormalized)
            return std::nullopt;
        // Only sideways movement counts: 0.05 to the right gives a factor of 1.4, so width 5
        // becomes 7. The badge grows because its radius is derived from the stroke width.
        const double width =
            ((p.x() - m_resizeStartNormalized->x()) * 8 + 1) * *m_resizeStartStrokeWidth;
        result.strokeWidth = std::clamp(width, 1.0, 40.0);
        return result;
    }
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
    case AnnotationTool::blur: {
        auto points = resizedBox(start, handle, p);
        if (!points)
            return std::nullopt;
        result.points = *points;
        return result;
    }
    case AnnotationTool::select:
    case AnnotationTool::crop:
        break;
    }
    return std::nullopt;
}

void AnnotationState::updateResize(QPointF pointer)
{
    if (!m_resizingAnnotationId || !m_activeResizeHandle || !m_resizeStartPoints)
        return;
    const int index = indexOf(*m_resizingAnnotationId);
    if (index < 0)
        return;
    // Without a result the annotation keeps its last valid shape and no signal is sent.
    if (auto result = resized(m_annotations[index], pointer)) {
        m_annotations[index] = *result;
        Q_EMIT changed();
    }
}

void AnnotationState::endResize()
{
    if (m_resizingAnnotationId && m_resizeStartPoints) {
        const int index = indexOf(*m_resizingAnnotationId);
        if (index >= 0) {
            Annotation &annotation = m_annotations[index];
            // A resize may alter points, font size or stroke width depending on the tool, so all
            // three have to match before the undo step is skipped.
            const bool unchanged =
                annotation.points == *m_resizeStartPoints &&
                (!m_resizeStartFontSize || annotation.fontSize == *m_resizeStartFontSize) &&
                (!m_resizeStartStrokeWidth || annotation.strokeWidth == *m_resizeStartStrokeWidth);
            if (!unchanged) {
                // As in endDrag, the starting values return for the snapshot, here after the whole
                // finished annotation has been copied.
                const Annotation finished = annotation;
                annotation.points = *m_resizeStartPoints;
                if (m_resizeStartFontSize)
                    annotation.fontSize = *m_resizeStartFontSize;
                if (m_resizeStartStrokeWidth)
                    annotation.strokeWidth = *m_resizeStartStrokeWidth;
                pushUndo();
                // Indexes the list again instead of writing through the reference: Qt containers
                // share storage between copies, so the reference may point into the snapshot just
                // stored.
                m_annotations[index] = finished;
            }
        }
    }
    resetResizeState();
    Q_EMIT changed();
}

void AnnotationState::resetResizeState()
{
    m_resizingAnnotationId.reset();
    m_activeResizeHandle.reset();
    m_resizeStartPoints.reset();
    m_resizeStartNormalized.reset();
    m_resizeStartFontSize.reset();
    m_resizeStartStrokeWidth.reset();
}

// Takes no undo step itself. Only points are mapped; font sizes and stroke widths stay as they
// are.
void AnnotationState::mapAllPoints(const std::function<QPointF(QPointF)> &map)
{
    for (Annotation &annotation : m_annotations)
        mapPoints(annotation, map);
    if (m_currentAnnotation)
        mapPoints(*m_currentAnnotation, map);
    // Without this, undoing an edit made before a rotation would bring back points laid out for
    // the unrotated picture.
    for (QList<AnnotationList> *stack : {&m_undoStack, &m_redoStack}) {
        for (AnnotationList &snapshot : *stack) {
            for (Annotation &annotation : snapshot)
                mapPoints(annotation, map);
        }
    }
    Q_EMIT changed();
}

// The divisors w and h must not be zero. With the left edge at 0.25, the top at 0.5 and both sizes
// 0.5, the point (0.5, 0.75) becomes (0.5, 0.5). Points outside the crop are kept and fall outside
// 0..1: x = 0.1 becomes -0.3.
void AnnotationState::applyCrop(const QRectF &rect, double w, double h)
{
    // Taking the smaller edge allows for a rectangle with negative width or height.
    const double minX = std::min(rect.left(), rect.right());
    const double minY = std::min(rect.top(), rect.bottom());
    mapAllPoints([=](QPointF p) { return QPointF((p.x() - minX) / w, (p.y() - minY) / h); });
}

void AnnotationState::rotateClockwise()
{
    // The top left corner (0, 0) goes to the top right (1, 0), and (0.2, 0.1) to (0.9, 0.2).
    mapAllPoints([](QPointF p) { return QPointF(1 - p.y(), p.x()); });
}

void AnnotationState::rotateCounterclockwise()
{
    // The inverse of rotateClockwise: (0.9, 0.2) returns to (0.2, 0.1).
    mapAllPoints([](QPointF p) { return QPointF(p.y(), 1 - p.x()); });
}

void AnnotationState::flipHorizontal()
{
    // Mirrors about x = 0.5, so 0.2 becomes 0.8. A box's two points may change sides, which
    // resizedBox allows for by sorting them.
    mapAllPoints([](QPointF p) { return QPointF(1 - p.x(), p.y()); });
}

void AnnotationState::flipVertical()
{
    mapAllPoints([](QPointF p) { return QPointF(p.x(), 1 - p.y()); });
}

} // namespace sw
