#pragma once

#include <QPointF>
#include <QRectF>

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

    bool isDraggingAnnotation() const { return m_isDragging; }
    bool isResizingAnnotation() const { return m_isResizing; }

private:
    void startGesture(QPointF start, QPointF s, QPointF c);

    AnnotationState &m_state;
    QRectF m_frame;
    std::function<void(QPointF)> m_onTextPlacement;
    bool m_isDragging = false;
    bool m_isResizing = false;
};

} // namespace sw
