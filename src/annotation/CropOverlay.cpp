/*
 * Lets the user drag out a rectangle over the picture and confirm it with a button. The mouse
 * handlers store just the press point and the latest position; the dimming, the grid and the
 * button's place are all worked out from these two through selection(). A press starts a new
 * rectangle and hides the button, and a release brings it back if the rectangle is large enough.
 * Clicking it emits cropConfirmed() with the rectangle normalised to the picture's frame.
 */
#include "annotation/CropOverlay.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "annotation/EditorSymbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace sw {

CropOverlay::CropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Crop area"));
    setCursor(Qt::CrossCursor);
    EditorButton::Look look;
    look.arrangement = EditorButton::Arrangement::row;
    look.symbolSize = 12;
    look.labelSize = 12;
    look.mediumLabel = true;
    look.padding = QSize(12, 8);
    // As a child widget the button takes its own clicks, so pressing it does not start a new
    // selection.
    m_apply =
        new EditorButton(QStringLiteral("checkmark"), QStringLiteral("Apply Crop"), look, this);
    m_apply->setColors(Qt::white, EditorStyle::blue);
    m_apply->hide();
    connect(m_apply, &QAbstractButton::clicked, this, [this] {
        // The frame is asked for at the click, so it is the one in force then. Without a callback
        // the whole widget counts as the picture.
        const QRectF picture = m_picture ? m_picture() : QRectF(rect());
        Q_EMIT cropConfirmed(AnnotationGeometry::normalizedCropRect(selection(), picture));
    });
}

void CropOverlay::reset()
{
    m_start = m_end = QPointF();
    m_dragging = false;
    // Both points are equal by now, so the selection is empty and this hides the button.
    placeApplyButton();
    update();
}

QRectF CropOverlay::selection() const
{
    return AnnotationGeometry::selectionRect(m_start, m_end);
}

bool CropOverlay::showsGrid() const
{
    const QRectF s = selection();
    return (m_dragging || s.width() > 0) && s.width() > 30 && s.height() > 30;
}

void CropOverlay::placeApplyButton()
{
    const QRectF s = selection();
    // A plain click leaves an empty selection and so no button; both sides must be longer than 10.
    const bool shown = !m_dragging && s.width() > 10 && s.height() > 10;
    m_apply->setVisible(shown);
    if (shown) {
        const QSize size = m_apply->sizeHint();
        // Centres the button 30 below the selection: for a centre x of 200, a bottom of 300 and a
        // size of 120 by 32, its corner lands at 140, 314.
        m_apply->setGeometry(QRect(QPoint(qRound(s.center().x() - size.width() / 2.0),
                                          qRound(s.bottom() + 30 - size.height() / 2.0)),
                                   size));
    }
}

void CropOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Setting both points drops the previous selection at once.
    m_start = m_end = event->position();
    // Has to be set before placeApplyButton(), which hides the button while a drag is under way.
    m_dragging = true;
    placeApplyButton();
    update();
}

void CropOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_end = event->position();
    update();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of another button in the middle of a drag does not end it.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_end = event->position();
    m_dragging = false;
    placeApplyButton();
    update();
}

void CropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF s = selection();
    // A drag that has just begun has no width yet, but the picture is dimmed from the press on.
    if (m_dragging || s.width() > 0)
        paintSelection(painter, s);
    if (showsHint())
        paintHint(painter);
}

void CropOverlay::paintSelection(QPainter &painter, const QRectF &s)
{
    QPainterPath dim;
    dim.addRect(rect());
    QPainterPath hole;
    hole.addRect(s);
    // Cutting the selection out of the dark layer leaves the picture inside it at full brightness.
    painter.fillPath(dim.subtracted(hole), QColor(0, 0, 0, 128));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(s);
    if (showsGrid()) {
        QList<QLineF> lines;
        // Lines at one and two thirds: a selection from 90 to 390 gets them at 190 and 290.
        for (int i = 1; i <= 2; ++i) {
            const double x = s.left() + i * s.width() / 3;
            const double y = s.top() + i * s.height() / 3;
            lines.append(QLineF(x, s.top(), x, s.bottom()));
            lines.append(QLineF(s.left(), y, s.right(), y));
        }
        // A sharp shadow one point right and down keeps the grid visible on light pictures.
        QList<QLineF> shadow;
        for (const QLineF &line : lines)
            shadow.append(line.translated(1, 1));
        painter.setPen(QPen(QColor(0, 0, 0, 153), 1));
        // Drawn before the white lines, so that these lie on top where the two cross.
        painter.drawLines(shadow);
        painter.setPen(QPen(QColor(255, 255, 255, 179), 1));
        painter.drawLines(lines);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The discs only mark the corners; a press on one starts a new selection like a press anywhere
    // else.
    for (const QPointF &corner : {s.topLeft(), s.topRight(), s.bottomLeft(), s.bottomRight()})
        painter.drawEllipse(corner, 6, 6);
}

void CropOverlay::paintHint(QPainter &painter)
{
    const QString text = QStringLiteral("Drag to select crop area");
    QFont font = this->font();
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    // Room for the 32 pixel symbol, a gap of 8 and one line of text; the box adds 20 on every
    // side.
    const QSizeF content(std::max(metrics.horizontalAdvance(text), 32.0),
                         32 + 8 + metrics.height());
    const QRectF box(QRectF(rect()).center() - QPointF(content.width(), content.height()) / 2 -
                         QPointF(20, 20),
                     content + QSizeF(40, 40));
    painter.fillRect(box, QColor(0, 0, 0, 128));
    const QColor ink(255, 255, 255, 217);
    EditorSymbols::paint(painter, QStringLiteral("crop"),
                         QRectF(box.center().x() - 16, box.top() + 20, 32, 32), ink);
    painter.setFont(font);
    painter.setPen(ink);
    // The text begins below the padding, symbol and gap: 20 + 32 + 8 = 60.
    painter.drawText(QRectF(box.left(), box.top() + 60, box.width(), metrics.height()),
                     Qt::AlignCenter, text);
}

} // namespace sw
