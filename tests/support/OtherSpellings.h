#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sw::test {

// How another program may spell the history our writer writes compactly.
enum class Spelling {
    Ours,
    // Python's json.dumps: ", " and ": " between, every character past ASCII as a \u escape.
    Spaced,
    // json.dumps(indent=2): each member and element on its own line, indented.
    Indented,
    // "/" as "\/" and key names as \u escapes, as some encoders and hand edits write them.
    Escaped,
};

// Our compact JSON (no spaces outside strings) in another spelling; depth is where the value
// lies (1 for an element of the history's array).
inline QByteArray respelled(QByteArrayView json, Spelling spelling, int depth = 0)
{
    if (spelling == Spelling::Ours)
        return json.toByteArray();
    QByteArray out;
    out.reserve(json.size() + json.size() / 8);
    const auto newLine = [&](int level) {
        out += '\n';
        out += QByteArray(2 * level, ' ');
    };
    const auto unitEscape = [&](char32_t unit) {
        out += "\\u";
        out += QByteArray::number(uint(unit), 16).rightJustified(4, '0');
    };
    bool inString = false;
    bool inKey = false;
    bool afterColon = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (inString) {
            if (c == '\\') {
                out += json.sliced(i, json[i + 1] == 'u' ? 6 : 2);
                i += json[i + 1] == 'u' ? 5 : 1;
            } else if (c == '"') {
                out += '"';
                inString = false;
            } else if (c >= 0x80 && spelling != Spelling::Escaped) {
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                char32_t u = c & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
                for (int k = 1; k < length; ++k)
                    u = (u << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
                i += length - 1;
                if (u >= 0x10000) {
                    unitEscape(0xD800 + ((u - 0x10000) >> 10));
                    unitEscape(0xDC00 + ((u - 0x10000) & 0x3FF));
                } else {
                    unitEscape(u);
                }
            } else if (c == '/' && spelling == Spelling::Escaped) {
                out += "\\/";
            } else if (inKey && spelling == Spelling::Escaped) {
                unitEscape(c);
            } else {
                out += char(c);
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            // A string where a key may stand (after '{' or ',' in an object) is one.
            inKey = !afterColon && (i > 0 && (json[i - 1] == '{' || json[i - 1] == ','));
            afterColon = false;
            out += '"';
            break;
        case ':':
            out += spelling == Spelling::Escaped ? ":" : ": ";
            afterColon = true;
            break;
        case ',':
            out += ',';
            afterColon = false;
            if (spelling == Spelling::Indented)
                newLine(depth);
            else if (spelling == Spelling::Spaced)
                out += ' ';
            break;
        case '{':
        case '[':
            out += char(c);
            afterColon = false;
            ++depth;
            if (spelling == Spelling::Indented && i + 1 < json.size() && json[i + 1] != '}' &&
                json[i + 1] != ']')
                newLine(depth);
            break;
        case '}':
        case ']':
            --depth;
            if (spelling == Spelling::Indented && json[i - 1] != '{' && json[i - 1] != '[')
                newLine(depth);
            out += char(c);
            break;
        default:
            out += char(c);
            afterColon = false;
        }
    }
    return out;
}

} // namespace sw::test
