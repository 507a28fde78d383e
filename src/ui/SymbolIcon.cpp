/*
 * Draws small single-colour symbols, looked up by name, as vector shapes. paint() finds the
 * drawing function in the table from drawings(), maps the 24-unit grid onto the target box, sets a
 * round pen without a brush and calls the function. The functions therefore rely on that state:
 * outlines come from the pen, and filled parts take their colour from the pen too. Coordinates
 * grow to the right and downwards. Painter changes a function leaves behind are undone by the
 * restore() in paint().
 */
#include "ui/SymbolIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace sw {
namespace {

// Every drawing works in a 24 × 24 box; the painter is scaled to the target.
using Drawing = std::function<void(QPainter &)>;

// Draws an outline only, because paint() has cleared the brush.
void strokeRoundRect(QPainter &p, QRectF r, qreal radius)
{
    p.drawRoundedRect(r, radius, radius);
}

void magnifier(QPainter &p)
{
    p.drawEllipse(QRectF(3, 3, 13, 13));
    // The handle starts on the rim: the circle has its centre at 9.5 and radius 6.5, so its
    // diagonal point lies at about 14.1.
    p.drawLine(QPointF(14.2, 14.2), QPointF(21, 21));
}

void xmarkCircleFill(QPainter &p)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(2, 2, 20, 20));
    QPainterPath cross;
    // createStroke() turns the two lines into an area 2.4 wide. Subtracting that area from the
    // disc leaves a see-through cross, where painting a cross on top would need to know the
    // background colour.
    QPainterPathStroker stroker;
    stroker.setWidth(2.4);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath lines;
    lines.moveTo(8, 8);
    lines.lineTo(16, 16);
    lines.moveTo(16, 8);
    lines.lineTo(8, 16);
    p.fillPath(disc.subtracted(stroker.createStroke(lines)), p.pen().color());
}

void plus(QPainter &p)
{
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
}

void textViewfinder(QPainter &p)
{
    // Each row is one bracket: the end of one arm, the corner, the end of the other arm. The arms
    // are 5 units long.
    const QPointF corners[4][3] = {{{3, 8}, {3, 3}, {8, 3}},
                                   {{16, 3}, {21, 3}, {21, 8}},
                                   {{21, 16}, {21, 21}, {16, 21}},
                                   {{8, 21}, {3, 21}, {3, 16}}};
    for (const auto &c : corners)
        p.drawPolyline(c, 3);
    p.drawLine(QPointF(8, 9), QPointF(16, 9));
    p.drawLine(QPointF(12, 9), QPointF(12, 16));
}

void gearshape(QPainter &p)
{
    p.save();
    // With the origin in the centre, eight turns of 45 degrees place the teeth evenly. Each tooth
    // spans radius 7 to 10 and so touches the stroked ring of radius 6.8. The restore() below
    // takes back the shift, the rotation and the brush, so the two circles stay outlines at their
    // normal place.
    p.translate(12, 12);
    p.setBrush(p.pen().color());
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.6, -10, 3.2, 3));
        p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(12, 12), 6.8, 6.8);
    p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
}

void clipboard(QPainter &p)
{
    strokeRoundRect(p, QRectF(5, 5, 14, 17), 2);
    // The clip straddles the board's top edge at y = 5, reaching from 2.5 to 6.5.
    strokeRoundRect(p, QRectF(9, 2.5, 6, 4), 1);
    p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
    p.drawLine(QPointF(8.5, 16), QPointF(13.5, 16));
}

void trayFull(QPainter &p)
{
    // The front edge dips between x = 8 and 16 to form the tray's opening; the two lines above are
    // the stacked sheets, the upper one shorter.
    QPainterPath tray;
    tray.moveTo(3, 13);
    tray.lineTo(8, 13);
    tray.lineTo(9.5, 16);
    tray.lineTo(14.5, 16);
    tray.lineTo(16, 13);
    tray.lineTo(21, 13);
    tray.lineTo(21, 20);
    tray.lineTo(3, 20);
    tray.closeSubpath();
    p.drawPath(tray);
    p.drawLine(QPointF(6, 9), QPointF(18, 9));
    p.drawLine(QPointF(7, 5), QPointF(17, 5));
}

void link(QPainter &p)
{
    p.save();
    p.translate(12, 12);
    // Positive angles turn clockwise on screen, so -45 makes the chain rise to the right. The two
    // links meet at the origin, and a radius of half their height gives them round ends.
    p.rotate(-45);
    strokeRoundRect(p, QRectF(-10, -3.5, 10, 7), 3.5);
    strokeRoundRect(p, QRectF(0, -3.5, 10, 7), 3.5);
    p.restore();
}

void photo(QPainter &p)
{
    strokeRoundRect(p, QRectF(2.5, 4.5, 19, 15), 2);
    // The hills stay an open path, so no line is drawn along their foot.
    QPainterPath hills;
    hills.moveTo(3, 18);
    hills.lineTo(9, 11);
    hills.lineTo(13, 15);
    hills.lineTo(16, 12.5);
    hills.lineTo(21, 18);
    p.drawPath(hills);
    p.drawEllipse(QPointF(16, 8.5), 1.5, 1.5);
}

void doc(QPainter &p)
{
    QPainterPath page;
    page.moveTo(5, 2.5);
    page.lineTo(14, 2.5);
    page.lineTo(19, 7.5);
    page.lineTo(19, 21.5);
    page.lineTo(5, 21.5);
    page.closeSubpath();
    p.drawPath(page);
    // The crease of the folded corner; it joins the two ends of the slanted edge in the page
    // outline.
    p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
}

void code(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(2.5, 12), QPointF(7, 17)}));
    p.drawPolyline(QPolygonF({QPointF(17, 7), QPointF(21.5, 12), QPointF(17, 17)}));
    p.drawLine(QPointF(14, 5), QPointF(10, 19));
}

// A closed outline that starts and ends at the top centre and runs down the left side first. The
// curves through (13, 18) and (15, 15) form the notch at the lower right. The outlined and the
// filled symbol share it, so a change here alters both.
QPainterPath paletteShape()
{
    QPainterPath shape;
    shape.moveTo(12, 2.5);
    shape.cubicTo(4, 2.5, 2.5, 9, 2.5, 12);
    shape.cubicTo(2.5, 17, 7, 21.5, 12, 21.5);
    shape.cubicTo(14, 21.5, 14, 19.5, 13, 18);
    shape.cubicTo(12, 16.5, 13, 15, 15, 15);
    shape.lineTo(17, 15);
    shape.cubicTo(20, 15, 21.5, 13, 21.5, 11);
    shape.cubicTo(21.5, 6, 17, 2.5, 12, 2.5);
    return shape;
}

// The paint dots, shared by both palette symbols. In the outlined one the pen adds to the radius,
// 1.2 + 0.9 = 2.1 with a pen of 1.8; in the filled one they are holes of exactly 1.6.
const QPointF paletteDots[] = {{7, 12}, {9, 7.5}, {14.5, 7}, {18, 10.5}};

void paintpalette(QPainter &p)
{
    p.drawPath(paletteShape());
    p.save();
    p.setBrush(p.pen().color());
    for (QPointF dot : paletteDots)
        p.drawEllipse(dot, 1.2, 1.2);
    p.restore();
}

// The filled symbols cut their inner lines out of the fill, so they read on any background.
void paintpaletteFill(QPainter &p)
{
    QPainterPath holes;
    for (QPointF dot : paletteDots)
        holes.addEllipse(dot, 1.6, 1.6);
    p.fillPath(paletteShape().subtracted(holes), p.pen().color());
}

void envelope(QPainter &p)
{
    strokeRoundRect(p, QRectF(2.5, 5, 19, 14), 2);
    p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(12, 13), QPointF(21, 6)}));
}

void envelopeFill(QPainter &p)
{
    QPainterPath body;
    // Half a unit larger on each side than the outlined envelope, whose pen reaches beyond its
    // rectangle while a plain fill does not.
    body.addRoundedRect(QRectF(2, 4.5, 20, 15), 2.5, 2.5);
    QPainterPath flap;
    flap.moveTo(3, 6);
    flap.lineTo(12, 13);
    flap.lineTo(21, 6);
    QPainterPathStroker stroker;
    stroker.setWidth(1.8);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(body.subtracted(stroker.createStroke(flap)), p.pen().color());
}

void curlybraces(QPainter &p)
{
    for (int side : {-1, 1}) {
        QPainterPath brace;
        const qreal x = 12 + side * 7;
        const qreal in = side * 2.5;
        brace.moveTo(x + in, 3);
        brace.cubicTo(x, 3, x, 4, x, 6);
        brace.lineTo(x, 9.5);
        brace.cubicTo(x, 11, x - in, 12, x - in, 12);
        brace.cubicTo(x - in, 12, x, 13, x, 14.5);
        brace.lineTo(x, 18);
        brace.cubicTo(x, 20, x, 21, x + in, 21);
        p.drawPath(brace);
    }
}

// The closed silhouette used by both phone symbols; it ends at its starting point, so the stroke
// has no gap.
QPainterPath handset()
{
    QPainterPath handset;
    handset.moveTo(6, 3);
    handset.lineTo(9, 3);
    handset.lineTo(10.5, 7.5);
    handset.lineTo(8.5, 9.5);
    handset.cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5);
    handset.lineTo(16.5, 13.5);
    handset.lineTo(21, 15);
    handset.lineTo(21, 18);
    handset.cubicTo(21, 20, 19.5, 21, 18, 21);
    handset.cubicTo(10, 20, 4, 14, 3, 6);
    handset.cubicTo(3, 4.5, 4, 3, 6, 3);
    return handset;
}

void phone(QPainter &p)
{
    p.drawPath(handset());
}

void phoneFill(QPainter &p)
{
    p.fillPath(handset(), p.pen().color());
    // Stroking over the fill adds the pen's outer half and its round corners, so the filled phone
    // is as large as the outlined one.
    p.drawPath(handset());
}

// A round head on a needle.
void mappin(QPainter &p)
{
    p.save();
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(12, 7.5), 4.5, 4.5);
    p.restore();
    // The needle starts at the lower edge of the head, 7.5 + 4.5 = 12.
    p.drawLine(QPointF(12, 12), QPointF(12, 21.5));
}

void pin(QPainter &p)
{
    QPainterPath head;
    // The head narrows at y = 9 and widens again to the collar at y = 13, where the needle begins.
    head.moveTo(8, 3);
    head.lineTo(16, 3);
    head.lineTo(15, 9);
    head.lineTo(18, 13);
    head.lineTo(6, 13);
    head.lineTo(9, 9);
    head.closeSubpath();
    p.drawPath(head);
    p.drawLine(QPointF(12, 13), QPointF(12, 21.5));
}

void docOnClipboard(QPainter &p)
{
    strokeRoundRect(p, QRectF(3, 5, 12, 16), 2);
    strokeRoundRect(p, QRectF(6, 3, 6, 3.5), 1);
    strokeRoundRect(p, QRectF(11, 10, 10, 12), 1.5);
}

void pauseCircle(QPainter &p)
{
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
    p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
}

void pencil(QPainter &p)
{
    QPainterPath body;
    body.moveTo(16, 3.5);
    body.lineTo(20.5, 8);
    body.lineTo(8.5, 20);
    body.lineTo(3, 21);
    body.lineTo(4, 15.5);
    body.closeSubpath();
    p.drawPath(body);
    // Marks off the pencil's end: the line is parallel to the end edge, and both its points lie on
    // the long sides.
    p.drawLine(QPointF(13.5, 6), QPointF(18, 10.5));
}

// A sheet with a folded top-right corner, in the 24-point grid.
void sheet(QPainter &p, const QRectF &r)
{
    // The corner is cut 5 units from each side, so the rectangle must be larger than that both
    // ways. For QRectF(5, 2.5, 14, 19) the cut runs from (14, 2.5) to (19, 7.5).
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void arrowDownDoc(QPainter &p)
{
    sheet(p, QRectF(5, 2.5, 14, 19));
    p.drawLine(QPointF(12, 7), QPointF(12, 16));
    p.drawPolyline(QList<QPointF>{{8.5, 12.5}, {12, 16}, {15.5, 12.5}});
}

void docPlaintext(QPainter &p)
{
    sheet(p, QRectF(5, 2.5, 14, 19));
    for (qreal y : {9.0, 12.5, 16.0})
        p.drawLine(QPointF(8.5, y), QPointF(15.5, y));
}

void docOnDoc(QPainter &p)
{
    // Only the visible part of the rear sheet is drawn, as nothing here is filled that could cover
    // the rest. Its ends stop short of the front sheet, at x = 5 against 8 and y = 4 against 6.5,
    // which leaves a gap between the two.
    p.drawPolyline(QList<QPointF>{{5, 17}, {3.5, 17}, {3.5, 2.5}, {14, 2.5}, {14, 4}});
    sheet(p, QRectF(8, 6.5, 12.5, 15));
}

void eye(QPainter &p)
{
    QPainterPath outline;
    outline.moveTo(2, 12);
    outline.quadTo(12, 1, 22, 12);
    outline.quadTo(12, 23, 2, 12);
    p.drawPath(outline);
    // Set after the outline is drawn, so only the pupil is filled. The brush stays set; a drawing
    // that calls this one and goes on would have to save the painter first.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void trash(QPainter &p)
{
    p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
    p.drawPolyline(QList<QPointF>{{9, 6}, {9, 3}, {15, 3}, {15, 6}});
    // The can is open at the top, where the lid line at y = 6 closes it.
    p.drawPolyline(QList<QPointF>{{5.5, 6}, {7, 21}, {17, 21}, {18.5, 6}});
    p.drawLine(QPointF(10, 10), QPointF(10.5, 17));
    p.drawLine(QPointF(14, 10), QPointF(13.5, 17));
}

void boltFill(QPainter &p)
{
    const QPolygonF bolt{{{14, 2}, {4.5, 13.5}, {11, 13.5}, {9.5, 22}, {19.5, 10}, {13, 10}}};
    // The polygon is filled and stroked, so the round pen joins soften its points.
    p.setBrush(p.pen().color());
    p.drawPolygon(bolt);
}

// "#": two slanted uprights crossed by two bars.
void number(QPainter &p)
{
    p.drawLine(QPointF(10, 3), QPointF(7.5, 21));
    p.drawLine(QPointF(16.5, 3), QPointF(14, 21));
    p.drawLine(QPointF(4, 8.5), QPointF(20.5, 8.5));
    p.drawLine(QPointF(3.5, 15.5), QPointF(20, 15.5));
}

void textAlignleft(QPainter &p)
{
    // The x positions where the lines end, not their lengths: the first runs from 3.5 to 20. The
    // lines lie at y = 5, 9.7, 14.4 and 19.1.
    const qreal ends[] = {20, 14, 20, 12};
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(3.5, 5 + i * 4.7), QPointF(ends[i], 5 + i * 4.7));
}

void arrowRightArrowLeft(QPainter &p)
{
    p.drawLine(QPointF(4, 8), QPointF(20, 8));
    p.drawPolyline(QPolygonF({QPointF(16, 4), QPointF(20, 8), QPointF(16, 12)}));
    p.drawLine(QPointF(20, 16), QPointF(4, 16));
    p.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(4, 16), QPointF(8, 20)}));
}

void docText(QPainter &p)
{
    // Reuses the page with its crease; the text lines start at 11.5, below the fold that ends at
    // 7.5.
    doc(p);
    for (qreal y : {11.5, 14.5, 17.5})
        p.drawLine(QPointF(8, y), QPointF(16, y));
}

void at(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3.8, 3.8);
    QPainterPath ring;
    ring.moveTo(15.8, 8.5);
    ring.lineTo(15.8, 13.5);
    ring.cubicTo(15.8, 16.5, 20.5, 16.5, 20.5, 12);
    // Angle 0 of this circle is (20.5, 12), exactly where the curve before it ends, so arcTo()
    // adds no connecting line. The arc runs 290 degrees counter-clockwise and stops near (14.9,
    // 20), leaving the ring open at the lower right.
    ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 290);
    p.drawPath(ring);
}

void decreaseIndent(QPainter &p)
{
    p.drawLine(QPointF(3.5, 4), QPointF(20.5, 4));
    // The two middle lines start at x = 11 to leave room for the arrowhead on the left.
    p.drawLine(QPointF(11, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(11, 14.5), QPointF(20.5, 14.5));
    p.drawLine(QPointF(3.5, 20), QPointF(20.5, 20));
    p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(3.5, 12), QPointF(7.5, 15.5)}));
}

// The body with its tab at the upper left, shared by the outlined and the filled folder.
QPainterPath folderShape()
{
    QPainterPath folder;
    folder.moveTo(2.5, 6);
    folder.lineTo(2.5, 19.5);
    folder.lineTo(21.5, 19.5);
    folder.lineTo(21.5, 8);
    folder.lineTo(11.5, 8);
    folder.lineTo(9.5, 5);
    folder.lineTo(3.5, 5);
    folder.closeSubpath();
    return folder;
}

void folder(QPainter &p)
{
    p.drawPath(folderShape());
    p.drawLine(QPointF(2.5, 10.5), QPointF(21.5, 10.5));
}

void folderFill(QPainter &p)
{
    p.fillPath(folderShape(), p.pen().color());
}

// Three tracks, each with a knob at another place.
void sliderHorizontal3(QPainter &p)
{
    const qreal knobs[] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) {
        // The tracks lie at y = 5.5, 12 and 18.5, centred on the grid.
        const qreal y = 5.5 + i * 6.5;
        p.drawLine(QPointF(3, y), QPointF(21, y));
        p.save();
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(knobs[i], y), 2.2, 2.2);
        p.restore();
    }
}

void chevronUp(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(4.5, 16), QPointF(12, 8.5), QPointF(19.5, 16)}));
}

// The table is built on the first call and then shared. The names are matched exactly, including
// case and dots, and a new symbol needs both its function and a row here, or has() denies it and
// paint() draws nothing.
const QHash<QString, Drawing> &drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("magnifyingglass"), magnifier},
        {QStringLiteral("xmark.circle.fill"), xmarkCircleFill},
        {QStringLiteral("plus"), plus},
        {QStringLiteral("text.viewfinder"), textViewfinder},
        {QStringLiteral("gearshape"), gearshape},
        {QStringLiteral("sparkle.text.clipboard"), clipboard},
        {QStringLiteral("tray.full"), trayFull},
        {QStringLiteral("link"), link},
        {QStringLiteral("photo"), photo},
        {QStringLiteral("doc"), doc},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), code},
        {QStringLiteral("paintpalette"), paintpalette},
        {QStringLiteral("paintpalette.fill"), paintpaletteFill},
        {QStringLiteral("envelope"), envelope},
        {QStringLiteral("envelope.fill"), envelopeFill},
        {QStringLiteral("curlybraces"), curlybraces},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("phone.fill"), phoneFill},
        {QStringLiteral("mappin"), mappin},
        {QStringLiteral("pin"), pin},
        {QStringLiteral("doc.on.clipboard"), docOnClipboard},
        {QStringLiteral("pause.circle"), pauseCircle},
        {QStringLiteral("pencil"), pencil},
        {QStringLiteral("arrow.down.doc"), arrowDownDoc},
        {QStringLiteral("doc.plaintext"), docPlaintext},
        {QStringLiteral("doc.on.doc"), docOnDoc},
        {QStringLiteral("eye"), eye},
        {QStringLiteral("trash"), trash},
        {QStringLiteral("bolt.fill"), boltFill},
        {QStringLiteral("number"), number},
        {QStringLiteral("text.alignleft"), textAlignleft},
        {QStringLiteral("arrow.right.arrow.left"), arrowRightArrowLeft},
        {QStringLiteral("doc.text"), docText},
        {QStringLiteral("at"), at},
        {QStringLiteral("decrease.indent"), decreaseIndent},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("folder.fill"), folderFill},
        {QStringLiteral("slider.horizontal.3"), sliderHorizontal3},
        {QStringLiteral("chevron.up"), chevronUp},
    };
    return table;
}

} // namespace

bool SymbolIcon::has(const QString &name)
{
    return drawings().contains(name);
}

void SymbolIcon::paint(QPainter &painter, const QString &name, const QRectF &box,
                       const QColor &color)
{
    const auto it = drawings().constFind(name);
    // An unknown name or a box without area draws nothing and leaves the painter untouched.
    if (it == drawings().constEnd() || box.isEmpty())
        return;
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the largest square that fits: a 40 × 20 box at the origin gives side 20 and an
    // offset of (10, 0). The shift must come before scale(), or it would be scaled as well.
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    // The pen width is scaled too: at side 12 a width of 2.4 gives 1.2 on the target, where 1.8
    // would give only 0.9.
    painter.scale(side / 24, side / 24);
    // Thin symbols stay legible when small: the stroke grows a little as the symbol shrinks.
    QPen pen(color, side < 16 ? 2.4 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    (*it)(painter);
    painter.restore();
}

} // namespace sw
