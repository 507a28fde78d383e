#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <map>

namespace sw::richtext {

// Turns the 8-bit text of an RTF file (raw bytes and \'hh escapes) into Unicode for a Windows
// code page number (\ansicpgN, \cpgN or a font's \fcharsetN). Windows-1252, the code page
// macOS and Windows write, is decoded by a built-in table; other code pages use
// QStringDecoder when this Qt knows them (ICU builds do), else fall back to 1252.
// One instance per read; not shared between threads.
class RtfByteDecoder
{
public:
    QString decode(QByteArrayView bytes, int codePage);

    // The code page that RTF's \fcharsetN stands for, or 0 when the font uses the document's.
    static int codePageForCharset(int charset);
    // The Windows-1252 byte for a character, or 0 when it has none (used by the writer).
    static char windows1252Byte(char16_t c);

private:
    QStringDecoder *decoderFor(int codePage);

    std::map<int, QStringDecoder> m_decoders;
};

} // namespace sw::richtext
