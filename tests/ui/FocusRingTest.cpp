#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sw {
namespace {

class FilledControl : public QWidget
{
public:
    QColor fill;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fill);
        paintFocusRing(painter, *this);
    }
};

double luminance(QColor color)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ring reads against the control under it (3:1, what a control's outline needs) whatever
// the control's fill: a light button, and a dark one such as the chosen tool or Copy, in both
// appearances.
TEST(FocusRingTest, TheRingShowsOnLightAndDarkControls)
{
    FilledControl control;
    control.setFocusPolicy(Qt::TabFocus);
    control.resize(60, 40);
    control.show();
    control.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    control.setFocus(Qt::TabFocusReason);
    control.setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_TRUE(hasKeyboardFocus(control));

    for (const ColorAppearance appearance : {ColorAppearance::Light, ColorAppearance::Dark}) {
        QPalette palette = control.palette();
        palette.setColor(QPalette::Window,
                         Palette::color(PaletteColor::surfaceBackground, appearance));
        control.setPalette(palette);
        for (const PaletteColor fill :
             {PaletteColor::surfaceBackground, PaletteColor::surfaceElevated,
              PaletteColor::textStrong, PaletteColor::textPrimary}) {
            SCOPED_TRACE(testing::Message()
                         << (appearance == ColorAppearance::Light ? "light" : "dark")
                         << " appearance, fill grey " << int(fill));
            control.fill = Palette::color(fill, appearance);
            const QImage shot = control.grab().toImage();
            double best = 0;
            // Across the top edge's first rows, where the ring lies inside the edge.
            for (int y = 0; y < 4; ++y)
                best = std::max(best, contrast(shot.pixelColor(shot.width() / 2, y), control.fill));
            EXPECT_GE(best, 3.0);
        }
    }
}

} // namespace
} // namespace sw
