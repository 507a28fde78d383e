#pragma once

#include <QtGlobal>

#include <array>

namespace sw::jsondecode {

// The decoding of JSON strings' bytes (UTF-8 with escapes) into UTF-16, shared by the history
// reader's parser and the long texts read back from their private copy. Safe from any thread.

// The first quote, backslash or control character in [p, end), or end.
const char *findSpecial(const char *p, const char *end);

constexpr std::array<qint8, 256> makeHexValues()
{
    std::array<qint8, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[size_t(c)] = c >= '0' && c <= '9'   ? qint8(c - '0')
                            : c >= 'a' && c <= 'f' ? qint8(c - 'a' + 10)
                            : c >= 'A' && c <= 'F' ? qint8(c - 'A' + 10)
                                                   : qint8(-1);
    }
    return values;
}

inline constexpr std::array<qint8, 256> HexValues = makeHexValues();

inline int hexValue(char c)
{
    return HexValues[static_cast<unsigned char>(c)];
}

// What decoding learns of a text besides its units.
struct Decoded
{
    // False once an escape is seen that JsonWriter would not write (so encoding the text again
    // would change its bytes).
    bool plain = true;
    // Whether a \u escape gave a surrogate: only so can a text hold a lone one, as strict UTF-8
    // has no surrogates and a character beyond U+FFFF becomes a whole pair.
    bool escapedSurrogate = false;
};

// Decodes the bytes between a string's quotes (UTF-8 with escapes; the scanner has refused raw
// control characters and left no backslash at the end) into out, which has room for one unit
// per byte. Returns the end of the output, or null with *problem set.
char16_t *decodeString(const char *p, const char *end, char16_t *out, const char **problem,
                       Decoded *decoded);

enum class DecodeStop : quint8 {
    Quote, // at the string's closing quote
    More,  // at a character that needs bytes beyond end
    Fault, // at a control character or a character that does not decode
};

// Decodes a string's bytes from p up to its closing quote, as far as [p, end) holds whole
// characters: the scanner's and the decoder's work in one pass. out has room for one unit per
// byte up to end. Faults are only found, not told: the caller reads the string again the
// careful way, which tells the first fault as it always has.
const char *decodeToQuote(const char *p, const char *end, char16_t *&out, Decoded *decoded,
                          DecodeStop *stop);

// decodeToQuote() reads 32 bytes at a time where the processor has AVX2, else 16. Tests take
// each way with this; false when the processor cannot take the one asked for.
bool setWideVectorsForTesting(bool wide);

} // namespace sw::jsondecode
