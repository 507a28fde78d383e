#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace sw {

// Places its children left to right at their ideal sizes (size hints) and wraps them into
// further rows when the width runs out; the spacing lies between neighbours and between rows.
// Children of a row share its top. A child too wide for an empty row stays there and overflows.
// Hidden children take no place. Main thread only.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    struct Arrangement
    {
        // The top-left offset of every child, in child order.
        QList<QPointF> offsets;
        // The widest row's width with one spacing after its last child; the last row's bottom.
        QSizeF size;
    };

    // The row computation behind measuring and placing; an infinite width gives one row.
    static Arrangement arrange(const QList<QSizeF> &sizes, double availableWidth, double spacing);

    explicit FlowLayout(double spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    double flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // All children in one row.
    QSize sizeHint() const override;
    // The widest child, so that the layout may wrap down to it.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> visibleItems() const;
    QList<QSizeF> idealSizes(const QList<QLayoutItem *> &items) const;
    QSize outerSize(QSizeF inner) const;

    QList<QLayoutItem *> m_items;
    double m_spacing;
};

} // namespace sw
