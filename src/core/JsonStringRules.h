#pragma once

#include <QtGlobal>

#include <array>

namespace sw::jsonstring {

// The rules of a JSON string's bytes as this program writes and reads them, each written once:
// JsonWriter encodes by them, the history's decoder (JsonStringDecoding) and the archive's
// reader (JsonStreamReader) decode by them, and the decoder tells by them whether a text's
// bytes are exactly what the writer writes.

// A short escape: the letter after the backslash, the unit it stands for, and whether the writer
// writes it so (it writes '/' as itself).
struct ShortEscape
{
    char letter;
    char16_t unit;
    bool written;
};

inline constexpr ShortEscape ShortEscapes[] = {
    {'"', u'"', true},  {'\\', u'\\', true}, {'/', u'/', false}, {'b', u'\b', true},
    {'f', u'\f', true}, {'n', u'\n', true},  {'r', u'\r', true}, {'t', u'\t', true},
};

// By the byte after a backslash: the unit a short escape stands for, 0 for other bytes.
inline constexpr std::array<char16_t, 256> EscapedUnits = [] {
    std::array<char16_t, 256> units{};
    for (const ShortEscape &e : ShortEscapes)
        units[static_cast<unsigned char>(e.letter)] = e.unit;
    return units;
}();

// By the byte after a backslash: whether the writer writes that short escape.
inline constexpr std::array<bool, 256> WrittenEscapes = [] {
    std::array<bool, 256> written{};
    for (const ShortEscape &e : ShortEscapes)
        written[static_cast<unsigned char>(e.letter)] = e.written;
    return written;
}();

// By ASCII unit: the letter of the short escape the writer writes for it, 0 for none.
inline constexpr std::array<char, 128> WrittenLetters = [] {
    std::array<char, 128> letters{};
    for (const ShortEscape &e : ShortEscapes) {
        if (e.written)
            letters[e.unit] = e.letter;
    }
    return letters;
}();

// A byte that never stands for itself inside a string: the quote, the backslash and the control
// characters.
constexpr bool isSpecial(unsigned char c)
{
    return c == '"' || c == '\\' || c < 0x20;
}

// An ASCII byte that no short escape stands for: inside a string it is only ever itself or the
// \u escape of itself.
constexpr bool hasNoShortEscape(unsigned char c)
{
    if (c < 0x20 || c >= 0x80)
        return false;
    for (const ShortEscape &e : ShortEscapes) {
        if (e.unit == c)
            return false;
    }
    return true;
}

// The digits of a \u escape as the writer writes them (lower case).
inline constexpr char HexDigits[] = "0123456789abcdef";

// The writer writes a \u escape only for a control character without a short one.
constexpr bool writesUnicodeEscape(char16_t unit)
{
    return unit < 0x20 && WrittenLetters[unit] == 0;
}

// By byte: its value as a hex digit (either case), -1 for other bytes.
inline constexpr std::array<qint8, 256> HexValues = [] {
    std::array<qint8, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[size_t(c)] = c >= '0' && c <= '9'   ? qint8(c - '0')
                            : c >= 'a' && c <= 'f' ? qint8(c - 'a' + 10)
                            : c >= 'A' && c <= 'F' ? qint8(c - 'A' + 10)
                                                   : qint8(-1);
    }
    return values;
}();

inline int hexValue(char c)
{
    return HexValues[static_cast<unsigned char>(c)];
}

// Whether the four digits of a \u escape are the writer's own for the unit they give.
constexpr bool isWrittenUnicodeEscape(const char *digits, char16_t unit)
{
    if (!writesUnicodeEscape(unit))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (digits[i] != HexDigits[(unit >> (12 - 4 * i)) & 0xF])
            return false;
    }
    return true;
}

} // namespace sw::jsonstring
