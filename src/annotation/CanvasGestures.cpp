/*
 * Turns taps, drags and keyboard commands into edits of an AnnotationState. During a drag,
 * handleDragChanged() continues the resize, move or drawing that the state reports as under way;
 * when there is none, startGesture() picks one from the start point. handleDragEnded() then
 * finishes it. The state decides the branch, while m_isDragging and m_isResizing only tell callers
 * what is going on. Points are normalised against the image frame, so setImageFrame() has to come
 * first; hit tests take the canvas location itself.
 */
#include "annotation/CanvasGestures.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationState.h"

namespace sw {

namespace G = AnnotationGeometry;

namespace {

// The tools that draw a mark from where a drag starts to where it is.
bool drawsByDragging(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::pencil:
    case AnnotationTool::line:
    case AnnotationTool::arrow:
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse:
    case AnnotationTool::highlighter:
    case AnnotationTool::blur:
        return true;
    default:
        return false;
    }
}

} // namespace

void CanvasGestures::handleTap(QPointF location)
{
    const QPointF point = G::normalizedPoint(location, m_frame);
    switch (m_state.selectedTool()) {
    case AnnotationTool::text:
        m_state.setTextPlacementPoint(point);
        m_state.setEditingText(true);
        if (m_onTextPlacement)
            m_onTextPlacement(point);
        break;
    case AnnotationTool::select:
        // A tap on an empty spot passes on an empty id, so nothing stays selected.
        m_state.setSelectedAnnotationId(G::topmostHit(m_state.annotations(), location, m_frame));
        break;
    case AnnotationTool::stepCounter: {
        Annotation badge;
        badge.tool = AnnotationTool::stepCounter;
        badge.color = m_state.selectedColor();
        badge.strokeWidth = m_state.strokeWidth();
        badge.points = {point};
        badge.stepNumber = m_state.nextStepNumber();
        m_state.addAnnotation(badge);
        break;
    }
    default:
        break;
    }
}

void CanvasGestures::handleDragChanged(QPointF start, QPointF current)
{
    const QPointF s = G::normalizedPoint(start, m_frame);
    const QPointF c = G::normalizedPoint(current, m_frame);
    if (m_state.resizingAnnotationId()) {
        m_state.updateResize(c);
    } else if (m_state.draggingAnnotationId()) {
        m_state.updateDrag(c);
    } else if (auto drawing = m_state.currentAnnotation()) {
        const AnnotationTool tool = m_state.selectedTool();
        // Freehand tools collect each position, the others only move their second point. After
        // three calls a pencil stroke has four points and a line still two.
        if (tool == AnnotationTool::pencil || tool == AnnotationTool::highlighter)
            drawing->points.append(c);
        else if (drawing->points.size() >= 2)
            drawing->points[1] = c;
        else
            drawing->points.append(c);
        // drawing is a copy, so the change counts only once it is handed back.
        m_state.setCurrentAnnotation(std::move(drawing));
    } else {
        startGesture(start, s, c);
    }
}

void CanvasGestures::startGesture(QPointF start, QPointF s, QPointF c)
{
    // Handles come before bodies, because a press on a handle that also touches an annotation
    // would otherwise move it.
    if (const auto handle = G::handleAt(m_state, start, m_frame)) {
        m_state.beginResize(handle->first, handle->second, s);
        m_isResizing = true;
        // The pointer has already travelled from s to c when the drag is recognised; applying that
        // now keeps the first stretch from being lost.
        m_state.updateResize(c);
        return;
    }
    // This holds for every tool: a drag that starts on an annotation moves it, and drawing needs a
    // free spot.
    if (const auto hit = G::topmostHit(m_state.annotations(), start, m_frame)) {
        m_state.beginDrag(*hit, s);
        m_isDragging = true;
        m_state.updateDrag(c);
        return;
    }
    // With a tool that does not draw, nothing begins, and the next movement comes through here
    // again with the same start.
    m_isDragging = false;
    m_isResizing = false;
    if (drawsByDragging(m_state.selectedTool()))
        m_state.setCurrentAnnotation(newDrawing(s, c));
}

Annotation CanvasGestures::newDrawing(QPointF s, QPointF c) const
{
    const AnnotationTool tool = m_state.selectedTool();
    Annotation drawing;
    drawing.tool = tool;
    drawing.color = m_state.selectedColor();
    drawing.strokeWidth = m_state.strokeWidth();
    drawing.opacity = tool == AnnotationTool::highlighter ? 0.4 : 1.0;
    drawing.fillMode = m_state.fillMode();
    // Two points from the outset, so a drawing that ends after its first movement still passes the
    // size test in handleDragEnded().
    drawing.points = {s, c};
    drawing.fontSize = m_state.fontSize();
    drawing.blurRadius = m_state.blurRadius();
    drawing.blurStyle = m_state.blurStyle();
    return drawing;
}

bool CanvasGestures::placeMark(QPointF location)
{
    const AnnotationTool tool = m_state.selectedTool();
    if (!drawsByDragging(tool)) {
        handleTap(location);
        return tool == AnnotationTool::stepCounter;
    }
    // Down and to the right, unless that leaves the picture.
    QPointF end = location + QPointF(markSize.width(), markSize.height());
    // Each axis turns back on its own: with the right edge at 500, a mark at x = 450 would end at
    // 530 and ends at 370 instead.
    if (end.x() > m_frame.right())
        end.setX(location.x() - markSize.width());
    if (end.y() > m_frame.bottom())
        end.setY(location.y() - markSize.height());
    m_state.addAnnotation(
        newDrawing(G::normalizedPoint(location, m_frame), G::normalizedPoint(end, m_frame)));
    return true;
}

bool CanvasGestures::moveSelected(QPointF offset)
{
    const std::optional<QUuid> id = m_state.selectedAnnotationId();
    if (!id || !m_state.find(*id))
        return false;
    // Plays a whole drag in one call. Only the distance between the two points matters, so the
    // frame's centre serves as the pointer's start.
    const QPointF from = m_frame.center();
    m_state.beginDrag(*id, G::normalizedPoint(from, m_frame));
    m_state.updateDrag(G::normalizedPoint(from + offset, m_frame));
    m_state.endDrag();
    return true;
}

void CanvasGestures::handleDragEnded()
{
    if (m_state.resizingAnnotationId()) {
        m_state.endResize();
        m_isResizing = false;
    } else if (m_state.draggingAnnotationId()) {
        m_state.endDrag();
        m_isDragging = false;
    } else if (const auto drawing = m_state.currentAnnotation()) {
        if (drawing->points.size() > 1)
            m_state.addAnnotation(*drawing);
        else
            m_state.setCurrentAnnotation(std::nullopt);
    }
}

} // namespace sw
