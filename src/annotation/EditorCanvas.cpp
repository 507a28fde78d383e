/*
 * Shows the picture with its annotations and turns mouse, key, wheel and pinch input into edits or
 * signals. Two coordinate systems meet here: area points, as events bring them, and unzoomed
 * canvas points, in which the fitted frame, the annotations and the key cursor live.
 * viewTransform() leads from canvas to area and toCanvas() back, so mouse points are mapped before
 * m_gestures sees them. Zoom and pan are only signalled; the owner hands the new values in through
 * setView(). A new picture or size changes the fitted frame, which is then passed on to
 * m_gestures.
 */
#include "annotation/EditorCanvas.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationPainter.h"
#include "annotation/AnnotationState.h"
#include "ui/AccessibleRole.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sw {

namespace {

// A dynamic property on the child itself, so resizeEvent() finds the marked children without a
// list that would have to follow their deletion.
const char *const fillsCanvasProperty = "fillsEditorCanvas";

} // namespace

EditorCanvas::EditorCanvas(AnnotationState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_gestures(state)
{
    setAccessibleRole(this, QAccessible::Canvas);
    setAccessibleName(QStringLiteral("Picture"));
    setAccessibleDescription(
        QStringLiteral("Arrow keys move the cursor, Return places a mark of the tool; with Select, "
                       "Return selects and the arrow keys move the selected mark"));
    // Without tracking, move events come only while a mouse button is held.
    setMouseTracking(false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_state, &AnnotationState::changed, this, qOverload<>(&QWidget::update));
}

void EditorCanvas::fillCanvas(QWidget *child)
{
    child->setProperty(fillsCanvasProperty, true);
    // Sizes the child at once, since resizeEvent() would reach it only at the next change of size.
    if (child->parentWidget())
        child->setGeometry(child->parentWidget()->rect());
}

void EditorCanvas::setImage(const QImage &image)
{
    m_image = image;
    m_gestures.setImageFrame(imageFrame());
    update();
}

// The fitted frame does not depend on zoom or pan, so m_gestures needs no new frame here.
void EditorCanvas::setView(double factor, QPointF pan)
{
    m_factor = factor;
    m_pan = pan;
    update();
}

void EditorCanvas::setBlurImages(const QImage &preview, const QImage &committed)
{
    m_blurPreview = preview;
    m_blurCommitted = committed;
    update();
}

void EditorCanvas::setAnnotationsShown(bool shown)
{
    m_annotationsShown = shown;
    update();
}

QRectF EditorCanvas::imageFrame() const
{
    return AnnotationGeometry::fittedImageFrame(QSizeF(m_image.size()), QSizeF(size()), 1.0);
}

QTransform EditorCanvas::viewTransform() const
{
    // Taken as QRectF to keep the half point: an area 201 wide has its centre at 100.5, where the
    // integer rectangle would give 100.
    const QPointF center = QRectF(rect()).center();
    QTransform transform;
    // The step written last acts on a point first: move the centre to the origin, scale, then move
    // back and pan. With centre 100, factor 2 and pan 10, x = 150 becomes (150 - 100) * 2 + 100 +
    // 10 = 210. The pan is added after scaling, so it is in area points at every zoom.
    transform.translate(center.x() + m_pan.x(), center.y() + m_pan.y());
    transform.scale(m_factor, m_factor);
    transform.translate(-center.x(), -center.y());
    return transform;
}

QRectF EditorCanvas::displayedImageFrame() const
{
    return viewTransform().mapRect(imageFrame());
}

QPointF EditorCanvas::toCanvas(QPointF areaPoint) const
{
    // The inverse exists only for a factor other than 0. With the numbers of viewTransform(), 210
    // comes back as 150.
    return viewTransform().inverted().map(areaPoint);
}

void EditorCanvas::resizeEvent(QResizeEvent *)
{
    m_gestures.setImageFrame(imageFrame());
    for (QObject *child : children()) {
        // children() also lists objects that are not widgets; the cast gives null for those.
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->property(fillsCanvasProperty).toBool())
            widget->setGeometry(rect());
    }
}

void EditorCanvas::paintCheckerboard(QPainter &painter)
{
    constexpr int square = 10;
    const QColor first = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    const QColor second = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
    painter.fillRect(rect(), first);
    for (int row = 0; row * square < height(); ++row) {
        // Even rows start at column 1 and odd rows at column 0, which staggers the squares. The
        // loops run while a square starts inside the area, so a width of 25 is covered up to its
        // edge by a square that sticks out.
        for (int column = row % 2 ? 0 : 1; column * square < width(); column += 2)
            painter.fillRect(column * square, row * square, square, square, second);
    }
}

void EditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted before the transform is set, so the squares keep their size and place while the
    // picture is zoomed and panned.
    paintCheckerboard(painter);
    const QRectF frame = imageFrame();
    if (frame.isEmpty())
        return;
    painter.setTransform(viewTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frame, m_image);
    if (!m_annotationsShown)
        return;
    const AnnotationPainter drawer(AnnotationPainter::Style::canvas);
    const QImage *committed = m_blurCommitted.isNull() ? nullptr : &m_blurCommitted;
    const QImage *preview = m_blurPreview.isNull() ? nullptr : &m_blurPreview;
    const auto selected = m_state.selectedAnnotationId();
    for (const Annotation &annotation : m_state.annotations()) {
        // Finished annotations use the committed blur image and fall back to the preview while
        // there is none. The one being drawn takes the preview only.
        drawer.draw(painter, annotation, frame, selected == annotation.id,
                    committed ? committed : preview);
    }
    if (const auto &drawing = m_state.currentAnnotation())
        drawer.draw(painter, *drawing, frame, false, preview);
    if (hasFocus())
        paintKeyCursor(painter);
}

void EditorCanvas::paintKeyCursor(QPainter &painter)
{
    // A cross in both a light and a dark line, seen on any picture. Drawn in the canvas's own
    // pixels and kept whole inside it: on an edge of a picture that fills the canvas the cross
    // moves in by an arm, while the point it stands for stays on the edge.
    const double arm = 8 * m_factor;
    constexpr double outline = 3;
    // At factor 1 the margin is 8 + 3 = 11, so in a canvas 200 wide the cross is centred between
    // 11 and 189, and a point at 0 is shown at 11.
    const QRectF room =
        QRectF(rect()).adjusted(arm + outline, arm + outline, -arm - outline, -arm - outline);
    const QPointF point = viewTransform().map(m_keyCursor);
    // Not std::clamp: a canvas narrower than the cross has no room at all.
    const auto inside = [](double value, double low, double high) {
        // When low exceeds high, low wins: a canvas 10 wide has room from 11 to -1 and gives 11.
        // std::clamp is undefined for such a range.
        return std::max(low, std::min(high, value));
    };
    const QPointF at(inside(point.x(), room.left(), room.right()),
                     inside(point.y(), room.top(), room.bottom()));
    // The point is already mapped to the area; with the transform still set it would be zoomed and
    // panned twice.
    painter.resetTransform();
    // Black 3 wide goes first and white 1 wide on top, which leaves a dark edge of 1 on either
    // side.
    for (const auto &[color, width] :
         {std::pair{QColor(Qt::black), outline}, {QColor(Qt::white), 1.0}}) {
        painter.setPen(QPen(color, width));
        painter.drawLine(at - QPointF(arm, 0), at + QPointF(arm, 0));
        painter.drawLine(at - QPointF(0, arm), at + QPointF(0, arm));
    }
}

// Puts the cursor at the picture's centre the first time and afterwards only pulls it back inside,
// since a new picture or size may have moved the frame away from it. With an empty frame nothing
// is marked as placed, so the first real picture still gets the centre.
void EditorCanvas::keepKeyCursorOnPicture()
{
    const QRectF frame = imageFrame();
    if (frame.isEmpty())
        return;
    if (!m_keyCursorPlaced) {
        m_keyCursor = frame.center();
        m_keyCursorPlaced = true;
    }
    m_keyCursor.setX(std::clamp(m_keyCursor.x(), frame.left(), frame.right()));
    m_keyCursor.setY(std::clamp(m_keyCursor.y(), frame.top(), frame.bottom()));
}

void EditorCanvas::focusInEvent(QFocusEvent *event)
{
    keepKeyCursorOnPicture();
    update();
    QWidget::focusInEvent(event);
}

void EditorCanvas::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void EditorCanvas::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, on macOS as a rule, and would otherwise be turned
    // away below. Keys with other modifiers than Shift go to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_annotationsShown || (mods & ~Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double step = mods.testFlag(Qt::ShiftModifier) ? 1 : keyStep;
    QPointF offset;
    switch (event->key()) {
    case Qt::Key_Left:
        offset = {-step, 0};
        break;
    case Qt::Key_Right:
        offset = {step, 0};
        break;
    case Qt::Key_Up:
        offset = {0, -step};
        break;
    case Qt::Key_Down:
        offset = {0, step};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        keepKeyCursorOnPicture();
        // Read before placeMark(), so the signal names the tool in force at the key press even if
        // placing the mark changes the selection.
        const AnnotationTool tool = m_state.selectedTool();
        if (m_gestures.placeMark(m_keyCursor))
            Q_EMIT markPlaced(tool);
        update();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Called before the move so that a first arrow key starts from the centre, and again after it
    // to hold the edge: with the frame's left at 20, a step of 10 from 25 gives 15 and ends at 20.
    keepKeyCursorOnPicture();
    if (m_state.selectedTool() == AnnotationTool::select)
        m_gestures.moveSelected(offset);
    // The cursor goes along with a moved mark, so Return selects it again.
    m_keyCursor += offset;
    keepKeyCursorOnPicture();
    update();
}

void EditorCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!m_annotationsShown || event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // Kept in canvas coordinates, so the start stays on its spot of the picture if the view
    // changes during the drag.
    m_pressPoint = toCanvas(event->position());
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF current = toCanvas(event->position());
    // The distance is measured unzoomed, so at factor 2 the pointer travels twice the threshold on
    // screen. Once passed, m_dragging keeps the drag going even when the pointer returns to its
    // start.
    if (!m_dragging && QLineF(m_pressPoint, current).length() < CanvasGestures::dragThreshold)
        return;
    m_dragging = true;
    m_gestures.handleDragChanged(m_pressPoint, current);
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_dragging)
        m_gestures.handleDragEnded();
    else
        m_gestures.handleTap(m_pressPoint);
    m_dragging = false;
}

void EditorCanvas::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Each notch zooms by a tenth of the level shown, as a slider move would: it is no
        // pinch, so it neither starts from nor moves the level the next pinch starts from.
        const double steps = event->angleDelta().y() / 120.0;
        // One notch gives 1.1, two give 1.21 and one back gives 1 / 1.1, so equal turns in and out
        // cancel. A purely horizontal turn emits nothing but is still accepted.
        if (steps != 0)
            Q_EMIT zoomBy(std::pow(1.1, steps));
        event->accept();
        return;
    }
    // Touchpads report pixels; a wheel notch (120) pans 30 points.
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 4.0
                                                       : QPointF(event->pixelDelta());
    if (!delta.isNull())
        Q_EMIT panBy(delta.x(), delta.y());
    event->accept();
}

bool EditorCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinch = 1;
            return true;
        case Qt::ZoomNativeGesture:
            // Each event brings only its own increment, so they are multiplied up: 0.1 twice gives
            // 1.1, then 1.21. The signal carries the total since the pinch began.
            m_pinch *= 1 + gesture->value();
            Q_EMIT magnifyChanged(m_pinch);
            return true;
        case Qt::EndNativeGesture:
            Q_EMIT magnifyEnded();
            m_pinch = 1;
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

} // namespace sw
