/*
 * Draws named line symbols from a table that holds one small drawing function per name.
 * SettingsSymbol::paint looks the name up, maps the 16 × 16 space onto a centred square in the
 * caller's box, sets pen and brush and runs the function. Names outside the table go to
 * SymbolIcon.
 */
#include "settings/panes/SettingsSymbol.h"

#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace sw {

namespace {

// Each drawing works in a 16 × 16 box; the painter is scaled to the caller's box.
using Drawing = std::function<void(QPainter &, const QColor &)>;

// Built on the first call and kept from then on. has and paint both read it, so a new symbol needs
// only an entry here.
const std::map<QString, Drawing> &drawings()
{
    static const std::map<QString, Drawing> table = {
        {QStringLiteral("circle.lefthalf.filled"),
         [](QPainter &p, const QColor &c) {
             p.drawEllipse(QRectF(2, 2, 12, 12));
             QPainterPath half;
             half.moveTo(8, 2);
             // Path angles are in degrees, counter-clockwise from three o'clock: from 90, a sweep
             // of 180 runs from (8, 2) over the left side to (8, 14), and closing the path makes
             // the left half.
             half.arcTo(QRectF(2, 2, 12, 12), 90, 180);
             half.closeSubpath();
             p.fillPath(half, c);
         }},
        {QStringLiteral("command"),
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(6, 6, 4, 4));
             p.drawEllipse(QRectF(2, 2, 4, 4));
             p.drawEllipse(QRectF(10, 2, 4, 4));
             p.drawEllipse(QRectF(2, 10, 4, 4));
             p.drawEllipse(QRectF(10, 10, 4, 4));
         }},
        {QStringLiteral("viewfinder"),
         [](QPainter &p, const QColor &) {
             p.drawPolyline(QPolygonF({{2, 6}, {2, 2}, {6, 2}}));
             p.drawPolyline(QPolygonF({{10, 2}, {14, 2}, {14, 6}}));
             p.drawPolyline(QPolygonF({{14, 10}, {14, 14}, {10, 14}}));
             p.drawPolyline(QPolygonF({{6, 14}, {2, 14}, {2, 10}}));
         }},
        {QStringLiteral("text.cursor"),
         [](QPainter &p, const QColor &) {
             p.drawLine(QPointF(8, 2), QPointF(8, 14));
             p.drawLine(QPointF(5, 2), QPointF(11, 2));
             p.drawLine(QPointF(5, 14), QPointF(11, 14));
         }},
        {QStringLiteral("lock"),
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(3, 7, 10, 7));
             // drawArc counts in sixteenths of a degree, unlike arcTo above. This upper half of
             // the ellipse ends at y = 6 and the body starts at 7; the 1.4-wide strokes with round
             // caps close that gap.
             p.drawArc(QRectF(5, 2, 6, 8), 0, 180 * 16);
         }},
        {QStringLiteral("archivebox"),
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(2, 3, 12, 3));
             p.drawRect(QRectF(3, 6, 10, 8));
             p.drawLine(QPointF(6.5, 9), QPointF(9.5, 9));
         }},
        {QStringLiteral("info"),
         [](QPainter &p, const QColor &c) {
             p.drawLine(QPointF(8, 7), QPointF(8, 14));
             p.drawLine(QPointF(6, 14), QPointF(10, 14));
             // paint starts with no brush, so the dot sets its own fill; the restore in paint
             // undoes it.
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 3.5), 1, 1);
         }},
        {QStringLiteral("xmark"),
         [](QPainter &p, const QColor &) {
             p.drawLine(QPointF(3, 3), QPointF(13, 13));
             p.drawLine(QPointF(13, 3), QPointF(3, 13));
         }},
        {QStringLiteral("power"),
         [](QPainter &p, const QColor &) {
             // From 120° a sweep of 300° ends at 60°, which leaves a 60° gap at the top for the
             // vertical stroke.
             p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, 300 * 16);
             p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
         }},
        {QStringLiteral("arrow.counterclockwise"),
         [](QPainter &p, const QColor &) {
             // The arc runs from 110° round to 40°; the arrowhead's corner sits by the 110° end.
             p.drawArc(QRectF(2.5, 2.5, 11, 11), 110 * 16, 290 * 16);
             p.drawPolyline(QPolygonF({{2.5, 2}, {5.5, 3.5}, {4, 6.5}}));
         }},
        {QStringLiteral("minus"),
         [](QPainter &p, const QColor &) { p.drawLine(QPointF(3, 8), QPointF(13, 8)); }},
        {QStringLiteral("app"),
         [](QPainter &p, const QColor &) { p.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3); }},
    };
    return table;
}

} // namespace

bool SettingsSymbol::has(const QString &name)
{
    return drawings().count(name) > 0 || SymbolIcon::has(name);
}

void SettingsSymbol::paint(QPainter &painter, const QString &name, const QRectF &box,
                           const QColor &color)
{
    // The local table comes first, so a name known to both sets is drawn from here.
    const auto found = drawings().find(name);
    if (found == drawings().end()) {
        SymbolIcon::paint(painter, name, box, color);
        return;
    }
    // The shorter side keeps the proportions: a 32 × 20 box gives a side of 20, a scale of 1.25
    // and a left edge 6 in from the box.
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 16, side / 16);
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    found->second(painter, color);
    painter.restore();
}

} // namespace sw
