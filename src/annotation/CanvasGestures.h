#pragma once

#include "annotation/Annotation.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace sw {

class AnnotationState;

// What the pointer does on the annotation canvas, in canvas coordinates (before zoom and pan):
// a tap selects, places a step badge or asks for text entry; a drag resizes by a handle of
// the selected annotation, moves the annotation under its start, or draws a new one. The
// choice is made once, on the start point. Main thread only.
class CanvasGestures
{
public:
    // A press and release closer than this is a tap, never a drag.
    static constexpr double dragThreshold = 2;

    explicit CanvasGestures(AnnotationState &state)
        : m_state(state)
    {
    }

    void setImageFrame(const QRectF &frame) { m_frame = frame; }
    const QRectF &imageFrame() const { return m_frame; }
    // Asked with the normalised point where text entry should open.
    void setOnTextPlacement(std::function<void(QPointF)> callback)
    {
        m_onTextPlacement = std::move(callback);
    }

    void handleTap(QPointF location);
    void handleDragChanged(QPointF start, QPointF current);
    void handleDragEnded();

    // The keyboard's gestures. placeMark() does at one point what a tap or a short drag of the
    // tool would: selects (Select), opens text entry (Text), or adds a mark of markSize from
    // there, turned back from the picture's edges; true when a mark was added. moveSelected()
    // moves the selected annotation by the offset, as one undo step; false when none is.
    static constexpr QSizeF markSize{80, 50};
    bool placeMark(QPointF location);
    bool moveSelected(QPointF offset);

    bool isDraggingAnnotation() const { return m_isDragging; }
    bool isResizingAnnotation() const { return m_isResizing; }

private:
    void startGesture(QPointF start, QPointF s, QPointF c);
    // A new mark of the selected tool from s to c (normalised points) with the chosen settings.
    Annotation newDrawing(QPointF s, QPointF c) const;

    AnnotationState &m_state;
    QRectF m_frame;
    std::function<void(QPointF)> m_onTextPlacement;
    bool m_isDragging = false;
    bool m_isResizing = false;
};

} // namespace sw
