#pragma once

#include "annotation/Annotation.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

namespace sw {

// The document of one editor window: the committed annotations, the one being drawn, the tool
// settings for new annotations, the selection, text entry, a move or resize under way and the
// undo history (50 snapshots). Crops, quarter turns and flips remap every point, the history
// included, and add no undo entry. changed() follows every change of a published field.
// Main thread only.
class AnnotationState : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxUndoLevels = 50;
    // The swatches of the options bar, red first; red is also the starting colour.
    static QList<QColor> colorPresets();

    explicit AnnotationState(QObject *parent = nullptr);

    const AnnotationList &annotations() const { return m_annotations; }
    void setAnnotations(AnnotationList annotations);
    const std::optional<Annotation> &currentAnnotation() const { return m_currentAnnotation; }
    void setCurrentAnnotation(std::optional<Annotation> annotation);

    AnnotationTool selectedTool() const { return m_selectedTool; }
    void setSelectedTool(AnnotationTool tool);
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor &color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    BlurStyle blurStyle() const { return m_blurStyle; }
    void setBlurStyle(BlurStyle style);
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);

    std::optional<QUuid> selectedAnnotationId() const { return m_selectedAnnotationId; }
    void setSelectedAnnotationId(std::optional<QUuid> id);
    std::optional<QPointF> textPlacementPoint() const { return m_textPlacementPoint; }
    void setTextPlacementPoint(std::optional<QPointF> point);
    bool isEditingText() const { return m_isEditingText; }
    void setEditingText(bool editing);

    std::optional<QUuid> draggingAnnotationId() const { return m_draggingAnnotationId; }
    std::optional<QUuid> resizingAnnotationId() const { return m_resizingAnnotationId; }
    std::optional<ResizeHandle> activeResizeHandle() const { return m_activeResizeHandle; }

    const QList<AnnotationList> &undoStack() const { return m_undoStack; }
    const QList<AnnotationList> &redoStack() const { return m_redoStack; }
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }

    // One more than the highest step number in use; badges are never renumbered.
    qint64 nextStepNumber() const;
    const Annotation *find(const QUuid &id) const;

    void pushUndo();
    void undo();
    void redo();
    void addAnnotation(const Annotation &annotation);
    void deleteSelected();
    void clearAll();

    // A move: every point follows the pointer from where it began; one undo entry if it moved.
    void beginDrag(const QUuid &id, QPointF pointer);
    void updateDrag(QPointF pointer);
    void endDrag();
    // A resize by one handle, computed from the start each time; one undo entry if it changed.
    void beginResize(const QUuid &id, ResizeHandle handle, QPointF pointer);
    void updateResize(QPointF pointer);
    void endResize();
    void resetResizeState();

    // The picture was cut to `rect` (normalised); w and h are the divisors (at least 0.0001).
    void applyCrop(const QRectF &rect, double w, double h);
    void rotateClockwise();
    void rotateCounterclockwise();
    void flipHorizontal();
    void flipVertical();

Q_SIGNALS:
    void changed();

private:
    int indexOf(const QUuid &id) const;
    void mapAllPoints(const std::function<QPointF(QPointF)> &map);
    void moveSnapshot(QList<AnnotationList> &from, QList<AnnotationList> &to);
    std::optional<Annotation> resized(const Annotation &start, QPointF pointer) const;

    AnnotationList m_annotations;
    std::optional<Annotation> m_currentAnnotation;
    AnnotationTool m_selectedTool = AnnotationTool::pencil;
    QColor m_selectedColor;
    double m_strokeWidth = 3;
    FillMode m_fillMode = FillMode::stroke;
    double m_fontSize = 16;
    BlurStyle m_blurStyle = BlurStyle::gaussian;
    double m_blurRadius = 10;
    std::optional<QUuid> m_selectedAnnotationId;
    std::optional<QPointF> m_textPlacementPoint;
    bool m_isEditingText = false;

    std::optional<QUuid> m_draggingAnnotationId;
    std::optional<QList<QPointF>> m_dragStartPoints;
    std::optional<QPointF> m_dragStartNormalized;
    std::optional<QUuid> m_resizingAnnotationId;
    std::optional<ResizeHandle> m_activeResizeHandle;
    std::optional<QList<QPointF>> m_resizeStartPoints;
    std::optional<QPointF> m_resizeStartNormalized;
    std::optional<double> m_resizeStartFontSize;
    std::optional<double> m_resizeStartStrokeWidth;

    QList<AnnotationList> m_undoStack;
    QList<AnnotationList> m_redoStack;
};

} // namespace sw
