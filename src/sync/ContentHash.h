#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sw {

struct ClipboardItem;

// The SHA-256 digest as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);
// The digest of the type name ("text", "link", "image"), U+001F and the content.
QString typedContentHash(const QString &typeName, const QString &content);
// A history item's content hash: links and texts by typedContentHash; images "image-" and the
// image hash (else the upper-case id), no digest. Nothing when the text cannot be read whole.
std::optional<QString> computeContentHash(const ClipboardItem &item);

} // namespace sw
