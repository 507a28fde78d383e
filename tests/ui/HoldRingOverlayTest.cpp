#include "ui/HoldRingOverlay.h"
#include "ui/HoldProgress.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace sw {
namespace {

// Renders the overlay alone over a red canvas, so every pixel it leaves alone stays red.
QImage render(HoldRingOverlay &overlay)
{
    QImage image(overlay.size(), QImage::Format_ARGB32);
    image.fill(Qt::red);
    overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class HoldRingOverlayTest : public ::testing::Test
{
protected:
    HoldRingOverlayTest()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        overlay.setPalette(dark);
        overlay.resize(80, 80);
    }

    // Grey level of the pixel on the ring at the given clock position (3 = right, 9 = left).
    int ringAt(const QImage &image, int clock) const
    {
        const QPoint centre(40, 40);
        const QPoint offsets[] = {{0, -25}, {25, 0}, {0, 25}, {-25, 0}}; // 12, 3, 6, 9
        return qGray(image.pixel(centre + offsets[clock / 3 % 4]));
    }

    HoldProgress hold;
    HoldRingOverlay overlay{&hold};
};

TEST_F(HoldRingOverlayTest, ZeroDrawsNothing)
{
    for (double value : {0.0, -0.25, std::nan("")}) {
        SCOPED_TRACE(value);
        hold.setValue(value);
        const QImage image = render(overlay);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), QColor(Qt::red).rgb()) << x << "," << y;
        EXPECT_FALSE(overlay.isDrawing());
    }
}

TEST_F(HoldRingOverlayTest, ArcFollowsTheProgressClockwiseFromTheTop)
{
    hold.setValue(0.5);
    QImage half = render(overlay);
    EXPECT_GT(ringAt(half, 3), 180);                      // right-hand side filled
    EXPECT_LT(ringAt(half, 9), 120);                      // left-hand side only the faint track
    EXPECT_GT(ringAt(half, 9), 40);                       // ...which is drawn
    EXPECT_NE(half.pixel(40, 40), QColor(Qt::red).rgb()); // disc behind the pencil

    hold.setValue(1.0);
    const QImage full = render(overlay);
    for (int clock : {12, 3, 6, 9})
        EXPECT_GT(ringAt(full, clock), 180) << clock;

    hold.setValue(0);
    EXPECT_EQ(render(overlay).pixel(40, 40), QColor(Qt::red).rgb());
}

TEST_F(HoldRingOverlayTest, PencilBrightensWithTheHold)
{
    EXPECT_DOUBLE_EQ(HoldRingOverlay::pencilOpacity(0.5), 0.85);
    EXPECT_DOUBLE_EQ(HoldRingOverlay::pencilOpacity(1.0), 1.0);
}

TEST(HoldRingOverlayLifetime, GoneProgressDrawsNothing)
{
    auto hold = std::make_unique<HoldProgress>();
    HoldRingOverlay overlay(hold.get());
    hold->setValue(0.7);
    EXPECT_TRUE(overlay.isDrawing());
    hold.reset();
    EXPECT_FALSE(overlay.isDrawing());
}

} // namespace
} // namespace sw
