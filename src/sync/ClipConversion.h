#pragma once

#include "core/ClipboardItem.h"
#include "sync/SyncClip.h"
#include "sync/SyncMeta.h"

#include <QString>

#include <optional>
#include <utility>

namespace sw {

// The width and height stated by an image caption ("1920×1080", spaces allowed around each
// number): exactly two decimal integers between the "×" signs, else nothing.
std::optional<std::pair<qint64, qint64>> imageSizeFromCaption(const QString &caption);

// A history item as a clip record; nothing for file items, nor (logged) for a text that cannot be
// read whole. entry: the item's metadata.
std::optional<SyncClip> makeSyncClip(const ClipboardItem &item, const SyncMeta::Clip *entry,
                                     const QString &deviceName);

// A clip record as a history item, keeping what the existing item knows (source, link
// preview, image hash).
ClipboardItem makeClipboardItem(const SyncClip &clip, const ClipboardItem *existing, bool hasImage,
                                bool hasRTF);

} // namespace sw
