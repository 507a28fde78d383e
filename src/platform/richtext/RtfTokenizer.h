#pragma once

#include <QByteArrayView>

#include <string_view>

namespace sw::richtext {

// Splits RTF bytes into tokens in one forward pass. A control word keeps at most 32 letters and
// its parameter at most 10 digits (then clamped to int); longer ones are consumed whole and
// marked overlong, so hostile input can neither grow a token nor overflow a number.
// Carriage returns and line feeds outside control symbols are dropped, as RTF asks.
class RtfTokenizer
{
public:
    enum class Type { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text };

    struct Token
    {
        Type type = Type::End;
        std::string_view text; // the letters of a control word, or the bytes of a text run
        int parameter = 0;
        bool hasParameter = false;
        bool overlong = false;  // the word or its parameter was cut to the limits
        char symbol = 0;        // a control symbol's character
        unsigned char byte = 0; // the value of a \'hh escape
    };

    static constexpr int MaxWordLength = 32;
    static constexpr int MaxParameterDigits = 10;

    explicit RtfTokenizer(QByteArrayView data);

    Token next();
    // Steps over the payload of \binN (at most what is left).
    void skipBytes(qint64 count);

private:
    bool readControl(Token &token);

    const char *m_pos;
    const char *m_end;
};

} // namespace sw::richtext
