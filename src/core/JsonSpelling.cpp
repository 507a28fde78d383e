#include "core/JsonSpelling.h"

#include "core/HistoryReader.h"
#include "core/JsonWriter.h"

namespace sw::JsonSpelling {

std::optional<QByteArray> writersForm(QByteArrayView json, qsizetype skipFrom, qsizetype skipTo)
{
    QByteArray out;
    out.reserve(json.size());
    JsonWriter encoded;
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n;) {
        const char c = json[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++i;
            continue;
        }
        if (c != '"') {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        bool escaped = false;
        while (end < n && json[end] != '"') {
            escaped = escaped || json[end] == '\\';
            end += json[end] == '\\' ? 2 : 1;
        }
        if (end >= n)
            return std::nullopt;
        const QByteArrayView raw = json.sliced(i + 1, end - i - 1);
        if (i + 1 == skipFrom && end == skipTo) {
            out += "\"\"";
        } else if (!escaped) {
            // Without escapes the reader took strict UTF-8 and no control character: the
            // writer writes those bytes as they are.
            out += '"';
            out += raw;
            out += '"';
        } else {
            const std::optional<QString> text = HistoryReader::decodeText(raw);
            if (!text || !QStringView(*text).isValidUtf16())
                return std::nullopt;
            encoded.discardBytes();
            encoded.restart();
            encoded.string(*text);
            out += encoded.bytes();
        }
        i = end + 1;
    }
    return out;
}

} // namespace sw::JsonSpelling
