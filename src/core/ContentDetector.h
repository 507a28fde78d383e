#pragma once

#include "core/ContentTag.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace sw {

// Finds the kinds of content in an item's text (colour, e-mail, phone number, code, JSON, street
// address) and parses colour texts for the swatches. Static functions only; every function is safe
// from any thread. Positions and lengths are UTF-16 code units.
class ContentDetector
{
public:
    // A colour with components in 0...1.
    struct RGB
    {
        double r = 0;
        double g = 0;
        double b = 0;

        friend bool operator==(const RGB &, const RGB &) = default;
    };

    ContentDetector() = delete;

    // Tags of a text. Only the first 20,000 characters (grapheme clusters) of the trimmed text
    // are looked at, except by the JSON test, which sees the whole text.
    static ContentTags detect(const QString &text);

    static bool isLikelyPhoneNumber(QStringView text);

    // Colour of a short colour text ("#f0c", "rgb(1 2 3)", "hsl(120deg 100% 25%)"). Texts over
    // 48 UTF-16 units give no colour at once; other results, failures too, are remembered in a
    // process-wide cache of 500 entries keyed by the exact text.
    static std::optional<RGB> parseColor(const QString &text);

    static bool containsColor(QStringView text);
    static bool containsPhoneNumber(QStringView text);
    // Whether the characters around [start, end), walking outwards over digits, "-" and ".",
    // reach a letter.
    static bool touchesLetter(QStringView text, qsizetype start, qsizetype end);
    static bool isJSON(QStringView text);
    static bool looksLikeCode(QStringView text);
    static std::optional<RGB> parseColorUncached(QStringView text);
    // Hue in degrees, saturation and lightness in 0...1.
    static RGB hslToRGB(double hue, double saturation, double lightness);
};

} // namespace sw
