#pragma once

#include <QList>
#include <QString>

namespace sw {

// The three channels of a colour, each 0 to 255.
struct ColorChannels
{
    int r = 0;
    int g = 0;
    int b = 0;

    friend bool operator==(const ColorChannels &, const ColorChannels &) = default;
};

// One kind of content found in a text item, with what its actions work on. Only the fields of
// its kind are set.
struct DetectedContentType
{
    // In the order detection appends them.
    enum class Kind { ColorHex, ColorRGB, ColorHSL, Json, Email, Phone, Code, FilePath };

    Kind kind = Kind::Code;
    // ColorHex: the "#" and six digits as written; ColorRGB and ColorHSL: the matched text;
    // Json, Code: the trimmed text; Email: the address; Phone: the trimmed text; FilePath: the
    // path as written (a leading "~" not expanded).
    QString text;
    // Phone: its numeric characters and "+" signs, in order.
    QString digits;
    // The colour kinds: the channels (for ColorHSL converted to RGB).
    ColorChannels color;

    static DetectedContentType colorKind(Kind kind, const QString &text, ColorChannels color)
    {
        return {kind, text, {}, color};
    }
    static DetectedContentType textKind(Kind kind, const QString &text, const QString &digits = {})
    {
        return {kind, text, digits, {}};
    }
};

using DetectedContentTypes = QList<DetectedContentType>;

} // namespace sw
