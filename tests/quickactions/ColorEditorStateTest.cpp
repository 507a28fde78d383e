/*
 * Exercises an editor state that holds one colour twice, as red, green and blue and as hue,
 * saturation and brightness. The tests start it from a detected colour, change one side through
 * setters, then call syncFromRGB or syncFromHSB to recompute the other. The assigned signal shows
 * which values a sync wrote, and the texts and integer channels are read back from the result.
 */
#include "quickactions/ColorEditorState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sw {
namespace {

using Value = ColorEditorState::Value;

DetectedColor rgbDetected(int r, int g, int b)
{
    DetectedColor color;
    color.raw = QStringLiteral("rgb(%1, %2, %3").arg(r).arg(g).arg(b);
    color.color = {r, g, b};
    return color;
}

// Unpacks the first argument of each recorded signal in emission order, so comparing the list
// checks order and repeats as well as membership.
QList<Value> assignments(const QSignalSpy &spy)
{
    QList<Value> values;
    for (const QList<QVariant> &call : spy)
        values.append(call.at(0).value<Value>());
    return values;
}

TEST(ColorEditorStateTest, CreationDescribesTheDetectedColourInHueSaturationBrightness)
{
    struct Row
    {
        ColorChannels color;
        double hue;
        double saturation;
        double brightness;
    };
    // In the last row the largest channel is 86 and the spread 86 - 18 = 68, so saturation is 68 /
    // 86 = 0.7907, brightness 86 / 255 * 100 = 33.73 and hue 60 * (4 + (18 - 52) / 68) = 210.
    // Greys have no spread, so their hue and saturation are expected as 0.
    const Row table[] = {
        {{255, 136, 0}, 32, 1, 100},
        {{128, 128, 128}, 0, 0, 128 / 255.0 * 100},
        {{0, 0, 0}, 0, 0, 0},
        {{255, 255, 255}, 0, 0, 100},
        {{18, 52, 86}, 210, 0.7907, 33.73},
    };
    for (const Row &row : table) {
        ColorEditorState state(rgbDetected(row.color.r, row.color.g, row.color.b));
        EXPECT_NEAR(state.adjustedHue(), row.hue, 0.01);
        EXPECT_NEAR(state.adjustedSaturation(), row.saturation, 0.0001);
        EXPECT_NEAR(state.adjustedBrightness(), row.brightness, 0.01);
        EXPECT_EQ(state.adjustedR(), row.color.r);
        EXPECT_EQ(state.integerChannels(), row.color);
        EXPECT_FALSE(state.isUpdating());
    }
    // Values within their thresholds of the starting 0, 1 and 100 are not written.
    ColorEditorState orange(rgbDetected(255, 136, 0));
    EXPECT_EQ(orange.adjustedSaturation(), 1.0);
    EXPECT_EQ(orange.adjustedBrightness(), 100.0);
}

TEST(ColorEditorStateTest, SyncFromRGBAssignsOnlyWhatMovedPastItsThreshold)
{
    ColorEditorState state(rgbDetected(18, 52, 86));
    state.setAdjustedHue(210);
    state.setAdjustedSaturation(0.7907);
    state.setAdjustedBrightness(33.73);
    state.setAdjustedR(19);
    QSignalSpy spy(&state, &ColorEditorState::assigned);
    state.syncFromRGB();
    // Red 19 cuts the spread to 67, so saturation becomes 67 / 86 = 0.7791 and is written. Hue
    // works out near 210.45 and brightness near 33.725, too close to the stored values to replace
    // them.
    EXPECT_EQ(assignments(spy), QList<Value>{Value::Saturation});
    EXPECT_EQ(state.adjustedHue(), 210.0);
    EXPECT_NEAR(state.adjustedSaturation(), 0.7791, 0.0001);
    EXPECT_EQ(state.adjustedBrightness(), 33.73);
}

TEST(ColorEditorStateTest, UndefinedHueIsNotRemembered)
{
    ColorEditorState state(rgbDetected(0, 170, 255));
    state.setAdjustedHue(200);
    state.syncFromHSB();
    state.setAdjustedSaturation(0);
    // Saturation 0 makes the three channels equal, so the hue of 200 cannot be recovered from them
    // and the next syncFromRGB puts it at 0.
    state.syncFromHSB();
    EXPECT_EQ(state.adjustedR(), state.adjustedG());
    EXPECT_EQ(state.adjustedG(), state.adjustedB());
    state.syncFromRGB();
    EXPECT_EQ(state.adjustedHue(), 0.0);

    ColorEditorState blue(rgbDetected(0, 0, 255));
    EXPECT_NEAR(blue.adjustedHue(), 240, 1e-9);
    blue.setAdjustedHue(360);
    blue.syncFromHSB();
    EXPECT_EQ(blue.integerChannels(), (ColorChannels{255, 0, 0}));
    blue.syncFromRGB();
    EXPECT_EQ(blue.adjustedHue(), 0.0);
}

TEST(ColorEditorStateTest, TextsUseChannelsTruncatedTowardZero)
{
    ColorEditorState state(rgbDetected(0, 0, 0));
    state.setAdjustedR(254.99);
    state.setAdjustedG(0.5);
    state.setAdjustedB(16.7);
    EXPECT_EQ(state.integerChannels(), (ColorChannels{254, 0, 16}));
    EXPECT_EQ(state.hexText(), QStringLiteral("#FE0010"));
    EXPECT_EQ(state.rgbText(), QStringLiteral("rgb(254, 0, 16)"));
    // Hue is 60 * (0 - 16) / 254, about -3.8, which wraps to 356. Lightness is 127 / 255, about
    // 49.8%, and shows as 50%, so the percentage is not truncated as the channels are.
    EXPECT_EQ(state.hslText(), QStringLiteral("hsl(356, 100%, 50%)"));
    EXPECT_EQ(state.displayColor(), QColor(254, 0, 16));
    EXPECT_EQ(state.original().raw, QStringLiteral("rgb(0, 0, 0"));
}

TEST(ColorEditorStateTest, ASyncStartedInsideAnotherChangesNothing)
{
    ColorEditorState state(rgbDetected(255, 0, 0));
    state.setAdjustedR(0);
    state.setAdjustedB(255);
    // An observer that synchronises at once, inside the assignment.
    int nested = 0;
    QObject::connect(&state, &ColorEditorState::assigned, [&](Value) {
        ++nested;
        state.syncFromHSB();
    });
    state.syncFromRGB();
    EXPECT_GT(nested, 0);
    EXPECT_NEAR(state.adjustedHue(), 240, 1e-9);
    EXPECT_EQ(state.adjustedR(), 0.0);
    EXPECT_EQ(state.adjustedB(), 255.0);
}

TEST(ColorEditorStateTest, RGBFromHSBFollowsTheHexcone)
{
    const auto near = [](std::array<double, 3> a, std::array<double, 3> b) {
        for (int i = 0; i < 3; ++i) {
            if (std::abs(a[i] - b[i]) > 1e-9)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(0, 1, 1), {1, 0, 0}));
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(360, 1, 1), {1, 0, 0}));
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(120, 1, 0.5), {0, 0.5, 0}));
    // 210 / 60 = 3.5 is halfway from cyan to blue: blue is 1, red 1 - 0.5 = 0.5 and green 1 - 0.5
    // * 0.5 = 0.75.
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(210, 0.5, 1), {0.5, 0.75, 1}));
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(300, 1, 1), {1, 0, 1}));
    EXPECT_TRUE(near(ColorEditorState::rgbFromHSB(42, 0, 0.2), {0.2, 0.2, 0.2}));
}

} // namespace
} // namespace sw
