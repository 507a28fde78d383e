/*
 * Drives the colour editing widgets with simulated pointer, key and signal input and checks what
 * they report and draw. The slider and the field turn positions into values and announce them as
 * edits. The editor view writes such an edit to the shared state at once but recomputes the other
 * colour form on a later scheduler turn, so tests call runPending before reading settled values.
 * The chip is built from the same kind of state but keeps its detected text.
 */
#include "platform/memory/ManualScheduler.h"
#include "quickactions/ColorChannelSlider.h"
#include "quickactions/ColorChipView.h"
#include "quickactions/ColorEditorState.h"
#include "quickactions/ColorEditorView.h"
#include "quickactions/ColorSpectrumView.h"
#include "quickactions/InlineColorEditor.h"
#include "ui/Palette.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using Value = ColorEditorState::Value;

// The raw text and the channels are set independently; the default text does not describe the
// colour passed in.
DetectedColor detected(int r, int g, int b, const QString &raw = QStringLiteral("#123456"))
{
    DetectedColor color;
    color.raw = raw;
    color.color = {r, g, b};
    return color;
}

TEST(ColorChannelSliderTest, FillAndThumbFollowTheValue)
{
    ColorChannelSlider slider(QStringLiteral("R"), QStringLiteral("Red"), 0, 255, Qt::red);
    slider.resize(250, ColorChannelSlider::trackHeight);
    const double w = slider.trackArea().width();
    ASSERT_EQ(w, 250 - 12 - 28 - 8);

    // At the minimum the fill still shows 6 wide while the thumb sits at offset 0; at the maximum
    // the thumb's right edge meets the end of the track.
    slider.setValue(0);
    EXPECT_EQ(slider.fillWidth(), 6);
    EXPECT_EQ(slider.thumbOffset(), 0);
    slider.setValue(255);
    EXPECT_EQ(slider.fillWidth(), w);
    EXPECT_EQ(slider.thumbOffset() + ColorChannelSlider::thumbSize, w);
    slider.setValue(127.9);
    EXPECT_EQ(slider.valueText(), QStringLiteral("127"));
    EXPECT_EQ(slider.accessibleName(), QStringLiteral("Red"));
}

TEST(ColorChannelSliderTest, PointerSetsTheValueHeldToTheRange)
{
    ColorChannelSlider slider(QStringLiteral("V"), QStringLiteral("Brightness"), 0, 100, Qt::gray);
    slider.resize(216, ColorChannelSlider::trackHeight);
    QList<double> edits;
    QObject::connect(&slider, &ColorChannelSlider::valueEdited,
                     [&](double value) { edits.append(value); });
    const QRectF area = slider.trackArea(); // 16 ... 184, 168 wide
    const int y = int(area.center().y());
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(area.left()) + 42, y));
    QTest::mouseMove(&slider, QPoint(-50, y));
    QTest::mouseMove(&slider, QPoint(500, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(500, y));
    // Press and both moves report one edit each, and the release adds none. The press lies 42 into
    // a track of 168, giving 25; the moves beyond either end are held to 0 and 100.
    ASSERT_EQ(edits.size(), 3);
    EXPECT_DOUBLE_EQ(edits[0], 42.0 / area.width() * 100);
    EXPECT_EQ(edits[1], 0);
    EXPECT_EQ(edits[2], 100);

    edits.clear();
    slider.setValue(50);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    QTest::keyClick(&slider, Qt::Key_End);
    // Page Down reports 40 and not 41: an edit is only announced, so the slider still holds 50
    // until setValue is called, and each key steps from there.
    EXPECT_EQ(edits, (QList<double>{51, 40, 100}));
}

TEST(ColorSpectrumViewTest, PointerSetsHueAcrossAndSaturationDownwards)
{
    ColorSpectrumView field;
    field.resize(360, ColorSpectrumView::fieldHeight);
    QList<std::pair<double, double>> edits;
    QObject::connect(&field, &ColorSpectrumView::edited, [&](double hue, double saturation) {
        edits.append({hue, saturation});
    });
    QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(90, 20));
    QTest::mouseMove(&field, QPoint(-10, -10));
    QTest::mouseMove(&field, QPoint(400, 200));
    QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(400, 200));
    ASSERT_EQ(edits.size(), 3);
    EXPECT_DOUBLE_EQ(edits[0].first, 90);
    // Saturation is 1 at the top and falls to 0 at the bottom, so a quarter of the way down gives
    // 0.75. With a width of 360, x equals the hue in degrees.
    EXPECT_DOUBLE_EQ(edits[0].second, 0.75);
    EXPECT_EQ(edits[1], std::make_pair(0.0, 1.0));
    EXPECT_EQ(edits[2], std::make_pair(360.0, 0.0));

    // The ring sits where the pointer puts that hue and saturation.
    field.setColor(90, 0.75, 0.5);
    EXPECT_EQ(field.indicatorCenter(), QPointF(90, 20));
}

TEST(ColorEditorViewTest, ChannelEditsSettleIntoHueSaturationBrightnessOnLaterTurns)
{
    ManualScheduler scheduler;
    ColorEditorState state(detected(255, 136, 0));
    ColorEditorView view(state, scheduler);
    view.resize(320, 240);
    InlineColorEditor *editor = view.editor();
    QSignalSpy assigned(&state, &ColorEditorState::assigned);

    // Emitting the child's signal stands in for a user's edit, which keeps slider geometry out of
    // this test.
    Q_EMIT editor->slider(Value::Blue)->valueEdited(255);
    EXPECT_EQ(state.adjustedB(), 255.0);
    EXPECT_NEAR(state.adjustedHue(), 32, 0.01); // not yet: the handler waits for the next turn
    scheduler.runPending();
    // The channels are now 255, 136, 255 with a spread of 119, so hue is 60 * (136 - 255) / 119 =
    // -60, which wraps to 300, and saturation is 119 / 255.
    EXPECT_NEAR(state.adjustedHue(), 300, 1e-9);
    EXPECT_NEAR(state.adjustedSaturation(), 119.0 / 255, 1e-9);
    EXPECT_EQ(state.integerChannels(), (ColorChannels{255, 136, 255}));
    EXPECT_EQ(editor->hexLabel()->text(), QStringLiteral("#FF88FF"));
    EXPECT_EQ(editor->slider(Value::Blue)->value(), 255);
    // A second turn must assign nothing more; otherwise the two colour forms would keep triggering
    // each other.
    const int settled = int(assigned.count());
    scheduler.runPending();
    EXPECT_EQ(assigned.count(), settled);

    // A field edit moves the channels; a red value with a fraction shows truncated.
    Q_EMIT editor->spectrum()->edited(120, 0.5);
    scheduler.runPending();
    // Hue 120 at full brightness gives green 255, and saturation 0.5 leaves red and blue at 255 *
    // 0.5 = 127.5.
    EXPECT_NEAR(state.adjustedR(), 127.5, 1e-9);
    EXPECT_EQ(editor->slider(Value::Red)->valueText(), QStringLiteral("127"));
    EXPECT_EQ(state.hexText(), QStringLiteral("#7FFF7F"));
    EXPECT_EQ(editor->hexLabel()->text(), QStringLiteral("#7FFF7F"));
    EXPECT_NEAR(editor->spectrum()->brightness(), 1, 1e-9);
}

TEST(ColorEditorViewTest, BrightnessDrawsTheFieldDarker)
{
    ManualScheduler scheduler;
    ColorEditorState state(detected(255, 0, 0));
    ColorEditorView view(state, scheduler);
    Q_EMIT view.editor()->slider(Value::Brightness)->valueEdited(50);
    scheduler.runPending();
    // The slider runs from 0 to 100 but the field takes 0 to 1, so 50 arrives as 0.5. Red becomes
    // 127.5 and is read as 127.
    EXPECT_EQ(view.editor()->spectrum()->brightness(), 0.5);
    EXPECT_EQ(state.integerChannels(), (ColorChannels{127, 0, 0}));
}

TEST(ColorChipViewTest, SelectedChipStandsOutAndTextStaysAsDetected)
{
    ColorEditorState state(detected(51, 102, 204, QStringLiteral("rgb(51, 102, 204")));
    ColorChipView chip(state);
    const QPalette &p = chip.palette();
    EXPECT_NEAR(chip.backgroundColor().alphaF(), 0.06, 0.001);
    EXPECT_EQ(chip.borderColor().alpha(), 0);
    chip.setSelected(true);
    EXPECT_EQ(chip.backgroundColor(), Palette::surfaceElevated(p));
    EXPECT_EQ(chip.borderColor(), Palette::textPrimary(p));

    // The edit reaches the display colour, while the chip's text and accessible name still quote
    // what was detected.
    state.setAdjustedR(255);
    EXPECT_EQ(chip.text(), QStringLiteral("rgb(51, 102, 204"));
    EXPECT_EQ(state.displayColor(), QColor(255, 102, 204));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Colour rgb(51, 102, 204"));
}

} // namespace
} // namespace sw
