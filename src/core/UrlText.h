#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// Parses text as an RFC 3986 reference: only the ASCII characters the standard allows
// (no spaces, no "<>\"{}|\\^`", nothing beyond ASCII), so pasted prose never becomes a link.
std::optional<QUrl> parseURL(const QString &text);

} // namespace sw
