#pragma once

#include <QtGlobal>

namespace sw::jsondecode {

// The one decoder of JSON strings' bytes (UTF-8 with escapes) into UTF-16, by the rules of
// JsonStringRules.h: the history reader's parser, the heads and the whole long texts read back
// all decode through decodeToQuote(). Safe from any thread.

// Where a string's bytes from p end: its closing quote (the first quote no backslash escapes)
// or the first control character not escaped, in [p, end); else end, or a backslash at
// end - 1, whose escape the next bytes complete.
const char *findStringEnd(const char *p, const char *end);

// What decoding learns of a text besides its units.
struct Decoded
{
    // False once an escape is seen that JsonWriter would not write (so encoding the text again
    // would change its bytes): one the rules do not mark as written.
    bool plain = true;
    // Whether a \u escape gave a surrogate: only so can a text hold a lone one, as strict UTF-8
    // has no surrogates and a character beyond U+FFFF becomes a whole pair.
    bool escapedSurrogate = false;
};

// Decodes all of [p, end), the bytes between a string's quotes, through decodeToQuote() into
// out, which has room for one unit per byte. Returns the end of the output, or null with
// *problem telling the first fault (a raw quote or control character among them is one).
char16_t *decodeString(const char *p, const char *end, char16_t *out, const char **problem,
                       Decoded *decoded);

enum class DecodeStop : quint8 {
    Quote, // at the string's closing quote
    More,  // at a character that needs bytes beyond end
    Fault, // at a control character or a character that does not decode
};

// Decodes a string's bytes from p up to its closing quote, as far as [p, end) holds whole
// characters: the scanner's and the decoder's work in one pass. out has room for one unit per
// byte up to end. Faults are only found, not told: decodeString() tells them.
const char *decodeToQuote(const char *p, const char *end, char16_t *&out, Decoded *decoded,
                          DecodeStop *stop);

// What a string's bytes [p, end), with no closing quote among them, tell without decoding them:
// at least how many UTF-16 units they decode to, and whether they may hold a \u escape (which
// may stand for any unit). Counts as the decoder would when there is none; a backslash before
// a 'u' counts as one even when escaped itself.
struct Survey
{
    qsizetype unitsAtLeast = 0;
    bool unicodeEscape = false;
};
Survey surveyString(const char *p, const char *end);

// decodeToQuote() reads 32 bytes at a time where the processor has AVX2, else 16. Tests take
// each way with this; false when the processor cannot take the one asked for.
bool setWideVectorsForTesting(bool wide);

} // namespace sw::jsondecode
