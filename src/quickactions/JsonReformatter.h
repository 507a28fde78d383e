#pragma once

#include <QByteArray>

#include <optional>

namespace sw {

// Reads and rewrites JSON documents for the quick actions. A document is one object or array
// (no bare value at the top), nested at most maximumDepth deep; deeper text counts as no
// document, so nothing here recurses without bound. Numbers are written back as the input
// spelled them, so 64-bit identifiers, integers of any length and every double survive; strings
// are written from their decoded value, with "/" never escaped. Safe from any thread.
class JsonReformatter
{
public:
    static constexpr int maximumDepth = 512;

    enum class Style {
        // Two-space indentation, object members sorted by key (UTF-8 byte order).
        PrettySorted,
        // No whitespace, object members in the input's order.
        Compact,
    };

    JsonReformatter() = delete;

    static bool isDocument(const QByteArray &utf8);
    // The document written in the style, or nothing when the text is no document. Of members
    // with the same key the last value counts, at the place of the first.
    static std::optional<QByteArray> reformat(const QByteArray &utf8, Style style);
};

} // namespace sw
