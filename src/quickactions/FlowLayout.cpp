/*
 * Lays out items in wrapping rows. arrange() does the row computation without touching any item,
 * and heightForWidth(), sizeHint() and setGeometry() all use it, so measured and placed rows
 * follow the same rules. The layout owns its items until takeAt() hands one over.
 */
#include "quickactions/FlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace sw {

FlowLayout::Arrangement FlowLayout::arrange(const QList<QSizeF> &sizes, double availableWidth,
                                            double spacing)
{
    Arrangement arrangement;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (const QSizeF &size : sizes) {
        // The test on x keeps a child wider than the row from leaving an empty row above it. With
        // three children of 50 by 20, spacing 5 and width 110, the second ends at 105 and fits,
        // the third would end at 160 and wraps to y = 25, and the size is 110 by 45.
        if (x > 0 && x + size.width() > availableWidth) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        arrangement.offsets.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
        widest = std::max(widest, x);
    }
    arrangement.size = QSizeF(widest, y + rowHeight);
    return arrangement;
}

FlowLayout::FlowLayout(double spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // This frees the layout items only; the widgets they refer to belong to their parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt's own loops call itemAt() with rising indexes until it returns null, so an index past the
    // end has to give null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here the caller owns the item and has to delete it.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem *> FlowLayout::visibleItems() const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *item : m_items) {
        // A widget's item counts as empty while the widget is explicitly hidden.
        if (!item->isEmpty())
            items.append(item);
    }
    return items;
}

QList<QSizeF> FlowLayout::idealSizes(const QList<QLayoutItem *> &items) const
{
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

QSize FlowLayout::outerSize(QSizeF inner) const
{
    const QMargins m = contentsMargins();
    // Rounding up keeps a fractional size from cutting off the last pixel.
    return QSize(int(std::ceil(inner.width())) + m.left() + m.right(),
                 int(std::ceil(inner.height())) + m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const Arrangement a =
        arrange(idealSizes(visibleItems()), width - m.left() - m.right(), m_spacing);
    return outerSize(a.size).height();
}

QSize FlowLayout::sizeHint() const
{
    // No row can exceed an infinite width, so nothing wraps.
    return outerSize(
        arrange(idealSizes(visibleItems()), std::numeric_limits<double>::infinity(), m_spacing)
            .size);
}

QSize FlowLayout::minimumSize() const
{
    QSizeF widest;
    // Width and height grow separately: children of 80 by 20 and 30 by 40 give 80 by 40.
    for (const QSizeF &size : idealSizes(visibleItems()))
        widest = widest.expandedTo(size);
    return outerSize(widest);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Sizes and offsets are indexed by this filtered list, not by m_items, so all three must come
    // from the same call.
    const QList<QLayoutItem *> items = visibleItems();
    const QList<QSizeF> sizes = idealSizes(items);
    const Arrangement a = arrange(sizes, area.width(), m_spacing);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QPointF at = area.topLeft() + a.offsets.at(i);
        items.at(i)->setGeometry(
            QRect(QPoint(qRound(at.x()), qRound(at.y())), sizes.at(i).toSize()));
    }
}

} // namespace sw
