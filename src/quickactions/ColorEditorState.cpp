/*
 * Holds one colour as RGB and as HSB doubles and converts either form into the other on request.
 * Each store after construction goes through setValue(), which emits assigned(); the sync methods
 * store only values that moved past a threshold, so syncing forms that already agree emits
 * nothing. Both syncs share m_isUpdating, so one called from a slot during the other returns at
 * once. Texts and the display colour come from the truncated channels.
 */
#include "quickactions/ColorEditorState.h"

#include "quickactions/QuickActionAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace sw {

ColorEditorState::ColorEditorState(const DetectedColor &color, QObject *parent)
    : QObject(parent)
    , m_original(color)
    , m_red(color.color.r)
    , m_green(color.color.g)
    , m_blue(color.color.b)
{
    // The member defaults (hue 0, saturation 1, brightness 100) are what this first sync compares
    // with, so a difference within the threshold keeps the default: channels 255, 1, 1 give
    // saturation 0.996, and 1 stays.
    syncFromRGB();
}

double &ColorEditorState::slot(Value which)
{
    switch (which) {
    case Value::Hue:
        return m_hue;
    case Value::Saturation:
        return m_saturation;
    case Value::Brightness:
        return m_brightness;
    case Value::Red:
        return m_red;
    case Value::Green:
        return m_green;
    case Value::Blue:
        break;
    }
    // Blue breaks out of the switch to here, so that every path returns a reference.
    return m_blue;
}

double ColorEditorState::value(Value which) const
{
    // The cast is harmless because slot() only selects a member and the value is copied out.
    return const_cast<ColorEditorState *>(this)->slot(which);
}

void ColorEditorState::setValue(Value which, double value)
{
    slot(which) = value;
    Q_EMIT assigned(which);
}

void ColorEditorState::syncFromRGB()
{
    if (m_isUpdating)
        return;
    m_isUpdating = true;
    const double r = m_red / 255;
    const double g = m_green / 255;
    const double b = m_blue / 255;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    // Black has a maximum of 0, so its saturation is set to 0 instead of dividing by zero.
    const double s = max == 0 ? 0 : d / max;
    // Greys have no spread between channels and keep hue 0.
    double h = 0;
    if (d != 0) {
        if (max == r) {
            // The hue is counted in sixths of the circle, from the strongest channel. For 255, 0,
            // 128 this gives about -0.502, raised by 6 to 5.498, which ends as 329.9 degrees.
            h = (g - b) / d;
            if (h < 0)
                h += 6;
        } else if (max == g) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h /= 6;
    }
    if (std::abs(m_hue - h * 360) > 0.5)
        setValue(Value::Hue, h * 360);
    if (std::abs(m_saturation - s) > 0.005)
        setValue(Value::Saturation, s);
    if (std::abs(m_brightness - max * 100) > 0.5)
        setValue(Value::Brightness, max * 100);
    m_isUpdating = false;
}

void ColorEditorState::syncFromHSB()
{
    if (m_isUpdating)
        return;
    m_isUpdating = true;
    const std::array<double, 3> rgb = rgbFromHSB(m_hue, m_saturation, m_brightness / 100);
    const Value channels[3] = {Value::Red, Value::Green, Value::Blue};
    for (int i = 0; i < 3; ++i) {
        const double channel = rgb[std::size_t(i)] * 255;
        if (std::abs(value(channels[i]) - channel) > 0.5)
            setValue(channels[i], channel);
    }
    m_isUpdating = false;
}

std::array<double, 3> ColorEditorState::rgbFromHSB(double hue, double s, double v)
{
    const double x = hue / 360 * 6;
    const double whole = std::floor(x);
    // The second remainder brings negative sectors into 0 to 5. Hue 360 gives x = 6, hence sector
    // 0 with f = 0, the same red as hue 0. Hue 210 with s 0.5 and v 0.8 gives sector 3, f 0.5 and
    // the result 0.4, 0.6, 0.8.
    const int sector = ((int(whole) % 6) + 6) % 6;
    const double f = x - whole;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

ColorChannels ColorEditorState::integerChannels() const
{
    return {int(std::trunc(m_red)), int(std::trunc(m_green)), int(std::trunc(m_blue))};
}

QColor ColorEditorState::displayColor() const
{
    const ColorChannels c = integerChannels();
    // setValue() checks no range, so the channels are clamped here to what QColor accepts.
    return QColor(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255));
}

QString ColorEditorState::hexText() const
{
    return QuickActionAnalyzer::hexString(integerChannels());
}

QString ColorEditorState::rgbText() const
{
    return QuickActionAnalyzer::rgbString(integerChannels());
}

QString ColorEditorState::hslText() const
{
    return QuickActionAnalyzer::hslString(integerChannels());
}

} // namespace sw
