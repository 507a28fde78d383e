#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace sw {

// How image bytes go onto a clipboard: PNG and JPEG bytes unchanged under their own type,
// anything else decoded and re-encoded as PNG, keeping the resolution of the original so the
// picture keeps its size in points. Nothing when the bytes do not decode. Safe from any thread.
std::optional<std::pair<QByteArray, QString>> pasteboardImageData(const QByteArray &bytes);

} // namespace sw
