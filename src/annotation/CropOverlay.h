#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace sw {

class EditorButton;

// Crop mode's layer over the canvas: a drag selects a rectangle, everything outside it is
// dimmed, with its frame, a rule-of-thirds grid and corner marks, and "Apply Crop" hands the
// selection, cut to the picture and normalised to it, to the editor. The picture rectangle
// is where the picture is shown, zoom and pan included, so the cut is what the user framed.
// Main thread only.
class CropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CropOverlay(QWidget *parent = nullptr);

    // Where the picture is shown, asked when the crop is applied.
    void setPictureRect(std::function<QRectF()> pictureRect) { m_picture = std::move(pictureRect); }
    // Back to no selection.
    void reset();
    QRectF selection() const;
    bool isDragging() const { return m_dragging; }
    bool showsHint() const { return !m_dragging && selection().width() == 0; }
    bool showsGrid() const;
    EditorButton *applyButton() const { return m_apply; }

Q_SIGNALS:
    void cropConfirmed(const QRectF &normalized);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeApplyButton();
    void paintSelection(QPainter &painter, const QRectF &s);
    void paintHint(QPainter &painter);

    std::function<QRectF()> m_picture;
    QPointF m_start;
    QPointF m_end;
    bool m_dragging = false;
    EditorButton *m_apply;
};

} // namespace sw
