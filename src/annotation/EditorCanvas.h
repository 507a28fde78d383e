#pragma once

#include "annotation/CanvasGestures.h"

#include <QImage>
#include <QWidget>

namespace sw {

class AnnotationState;

// The editor's middle band: a chequered backdrop, the picture fitted into the area, zoomed about
// the area's centre and panned, and over it the annotations, drawn and edited in the unzoomed
// frame so they stay on their pixels at every zoom. The wheel pans; Ctrl+wheel and a pinch zoom
// (reported, the editor keeps the level). Children marked by fillCanvas() cover the whole area.
// From the keyboard (Tab reaches it) the arrows move a cursor over the picture, drawn while the
// canvas has the focus, and Return or Space places a mark of the tool there (CanvasGestures::
// placeMark); with an annotation selected under the Select tool the arrows move it instead.
// Shift makes a step one point rather than ten. Main thread only.
class EditorCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit EditorCanvas(AnnotationState &state, QWidget *parent = nullptr);

    static void fillCanvas(QWidget *child);

    void setImage(const QImage &image);
    // Zoom factor (1 is 100 %) and pan in points.
    void setView(double factor, QPointF pan);
    void setBlurImages(const QImage &preview, const QImage &committed);
    // While off (crop mode) no annotation is drawn or edited.
    void setAnnotationsShown(bool shown);

    // The picture's rectangle unzoomed, where annotations are drawn and hit.
    QRectF imageFrame() const;
    // Where the picture is shown, zoom and pan included.
    QRectF displayedImageFrame() const;
    // An area point in the canvas's unzoomed coordinates.
    QPointF toCanvas(QPointF areaPoint) const;
    CanvasGestures &gestures() { return m_gestures; }
    // The keyboard's cursor, in the canvas's unzoomed coordinates.
    QPointF keyCursor() const { return m_keyCursor; }

    static constexpr double keyStep = 10;

Q_SIGNALS:
    void panBy(double dx, double dy);
    void magnifyChanged(double magnification);
    void magnifyEnded();
    // Ctrl+wheel: zoom by this factor from the level shown now.
    void zoomBy(double factor);
    // A mark was added from the keyboard.
    void markPlaced(AnnotationTool tool);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    QTransform viewTransform() const;
    void paintCheckerboard(QPainter &painter);
    void paintKeyCursor(QPainter &painter);
    void keepKeyCursorOnPicture();

    AnnotationState &m_state;
    CanvasGestures m_gestures;
    QImage m_image;
    QImage m_blurPreview;
    QImage m_blurCommitted;
    double m_factor = 1;
    QPointF m_pan;
    bool m_annotationsShown = true;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPoint;
    double m_pinch = 1;
    QPointF m_keyCursor;
    bool m_keyCursorPlaced = false;
};

} // namespace sw
