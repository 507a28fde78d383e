/*
 * Walks the bytes once without building a document: structure, numbers and literals are copied as
 * they come, and only a string with a backslash goes through HistoryReader and back out of
 * JsonWriter.
 */
#include "core/JsonSpelling.h"

#include "core/HistoryReader.h"
#include "core/JsonWriter.h"

#include <algorithm>

namespace sw::JsonSpelling {

std::optional<QByteArray> writersForm(QByteArrayView json, qsizetype skipFrom, qsizetype skipTo)
{
    QByteArray out;
    out.reserve(json.size() - std::max<qsizetype>(skipTo - skipFrom, 0));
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
        // skipFrom is the index just after the opening quote, skipTo that of the closing one: in
        // {"t":"abc"} they are 6 and 9, and the walk resumes at 10. The default -1 never matches,
        // as i + 1 is at least 1.
        if (i + 1 == skipFrom && skipTo < n && json[skipTo] == '"') {
            // Not even looked at: it may be most of the bytes.
            out += "\"\"";
            i = skipTo + 1;
            continue;
        }
        qsizetype end = i + 1;
        bool escaped = false;
        while (end < n && json[end] != '"') {
            escaped = escaped || json[end] == '\\';
            // Taking the escaped byte along keeps \" from ending the string; a backslash as the
            // last byte puts end at n + 1, hence >= below.
            end += json[end] == '\\' ? 2 : 1;
        }
        if (end >= n)
            return std::nullopt;
        const QByteArrayView raw = json.sliced(i + 1, end - i - 1);
        if (!escaped) {
            // Without escapes the reader took strict UTF-8 and no control character: the
            // writer writes those bytes as they are.
            out += '"';
            out += raw;
            out += '"';
        } else {
            const std::optional<QString> text = HistoryReader::decodeText(raw);
            if (!text || !QStringView(*text).isValidUtf16())
                return std::nullopt;
            // One writer serves all strings, so the previous string's bytes must go before the
            // next is appended.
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
