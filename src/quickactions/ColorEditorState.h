#pragma once

#include "quickactions/DetectedColor.h"

#include <QColor>
#include <QObject>
#include <QUuid>

#include <array>

namespace sw {

// One adjustable colour of the quick-actions bar: the colour as detected, and the adjusted
// colour held twice, as red/green/blue channels (0 to 255, fractions allowed) and as hue (degrees
// 0 to 360), saturation (0 to 1) and brightness (percent 0 to 100). Assigning one value does not
// move the other form; the colour editor calls syncFromRGB() or syncFromHSB() on the turn after a
// change, and their thresholds end the exchange. Colour maths is done in doubles, never through
// QColor, whose 16-bit components would move the thresholds. Main thread only.
class ColorEditorState : public QObject
{
    Q_OBJECT
public:
    enum class Value { Hue, Saturation, Brightness, Red, Green, Blue };
    Q_ENUM(Value)

    explicit ColorEditorState(const DetectedColor &color, QObject *parent = nullptr);

    QUuid id() const { return m_id; }
    const DetectedColor &original() const { return m_original; }

    double value(Value which) const;
    // Stores the value and reports the assignment, also when it is unchanged.
    void setValue(Value which, double value);

    double adjustedR() const { return m_red; }
    double adjustedG() const { return m_green; }
    double adjustedB() const { return m_blue; }
    double adjustedHue() const { return m_hue; }
    double adjustedSaturation() const { return m_saturation; }
    double adjustedBrightness() const { return m_brightness; }
    void setAdjustedR(double value) { setValue(Value::Red, value); }
    void setAdjustedG(double value) { setValue(Value::Green, value); }
    void setAdjustedB(double value) { setValue(Value::Blue, value); }
    void setAdjustedHue(double value) { setValue(Value::Hue, value); }
    void setAdjustedSaturation(double value) { setValue(Value::Saturation, value); }
    void setAdjustedBrightness(double value) { setValue(Value::Brightness, value); }
    bool isUpdating() const { return m_isUpdating; }

    // Hue, saturation and brightness from the channels: each is assigned only when it moves by
    // more than 0.5 degree, 0.005 or 0.5 percent.
    void syncFromRGB();
    // The channels from hue, saturation and brightness: each is assigned only when it moves by
    // more than 0.5.
    void syncFromHSB();

    // Red, green and blue fractions 0 to 1 of a hue in degrees, a saturation 0 to 1 and a
    // brightness 0 to 1 (the hexcone model; 360 degrees is red).
    static std::array<double, 3> rgbFromHSB(double hue, double saturation, double brightness);

    // The channels truncated toward zero (254.99 gives 254); every text and colour uses these.
    ColorChannels integerChannels() const;
    QColor displayColor() const;
    QString hexText() const;
    QString rgbText() const;
    QString hslText() const;

Q_SIGNALS:
    void assigned(sw::ColorEditorState::Value which);

private:
    double &slot(Value which);

    QUuid m_id = QUuid::createUuid();
    DetectedColor m_original;
    double m_red;
    double m_green;
    double m_blue;
    double m_hue = 0;
    double m_saturation = 1;
    double m_brightness = 100;
    bool m_isUpdating = false;
};

} // namespace sw
