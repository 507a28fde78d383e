/*
 * Checks a layout that places children left to right and wraps them into rows. The static arrange
 * is tested first on plain sizes, then a real layout on widgets must give the same positions,
 * shifted by the origin of its rectangle.
 */
#include "quickactions/FlowLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <limits>

namespace sw {
namespace {

constexpr double unlimited = std::numeric_limits<double>::infinity();

TEST(FlowLayoutTest, ArrangeMatchesTheWorkedSizes)
{
    struct Row
    {
        QList<QSizeF> sizes;
        double width;
        QList<QPointF> offsets;
        QSizeF size;
    };
    // The reported width counts a gap of 6 after every child, the last one too, but the wrap test
    // does not: 40 + 6 + 54 = 100 still fits in 100, yet the size is 106. Heights have gaps only
    // between rows, as in 20 + 6 + 20 = 46.
    const Row table[] = {
        {{}, 100, {}, {0, 0}},
        {{{50, 20}}, 100, {{0, 0}}, {56, 20}},
        {{{40, 20}, {50, 20}}, 200, {{0, 0}, {46, 0}}, {102, 20}},
        {{{40, 20}, {40, 20}, {40, 20}}, 100, {{0, 0}, {46, 0}, {0, 26}}, {92, 46}},
        // A child ending exactly at the width stays; one too wide overflows its own row.
        {{{40, 20}, {54, 20}}, 100, {{0, 0}, {46, 0}}, {106, 20}},
        {{{30, 10}, {150, 10}, {30, 10}}, 100, {{0, 0}, {0, 16}, {0, 32}}, {156, 42}},
        {{{150, 10}}, 100, {{0, 0}}, {156, 10}},
        // Rows share their tops; the next row starts below the tallest.
        {{{40, 10}, {40, 30}, {40, 10}}, 100, {{0, 0}, {46, 0}, {0, 36}}, {92, 46}},
        {{{40, 20}, {40, 20}, {40, 20}}, unlimited, {{0, 0}, {46, 0}, {92, 0}}, {138, 20}},
    };
    for (const Row &row : table) {
        const FlowLayout::Arrangement a = FlowLayout::arrange(row.sizes, row.width, 6);
        EXPECT_EQ(a.offsets, row.offsets);
        EXPECT_EQ(a.size, row.size);
    }
}

class FixedWidget : public QWidget
{
public:
    FixedWidget(QSize hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

TEST(FlowLayoutTest, PlacesWidgetsAtTheirIdealSizesAndWraps)
{
    QWidget host;
    auto *flow = new FlowLayout(6, &host);
    QList<QWidget *> children;
    for (int i = 0; i < 3; ++i) {
        children.append(new FixedWidget(QSize(40, 20), &host));
        flow->addWidget(children.last());
    }
    // Hiding this child must remove it from every measurement; at 500 by 50 it would otherwise
    // change all three sizes below.
    auto *hidden = new FixedWidget(QSize(500, 50), &host);
    flow->addWidget(hidden);
    hidden->hide();

    EXPECT_EQ(flow->sizeHint(), QSize(138, 20));
    EXPECT_EQ(flow->heightForWidth(100), 46);
    // The minimum is the largest single visible child, without the gap that sizeHint includes.
    EXPECT_EQ(flow->minimumSize(), QSize(40, 20));
    flow->setGeometry(QRect(10, 5, 100, 46));
    EXPECT_EQ(children[0]->geometry(), QRect(10, 5, 40, 20));
    EXPECT_EQ(children[1]->geometry(), QRect(56, 5, 40, 20));
    EXPECT_EQ(children[2]->geometry(), QRect(10, 31, 40, 20));
}

} // namespace
} // namespace sw
