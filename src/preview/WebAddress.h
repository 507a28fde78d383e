#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// The address a link item's preview may load or open: http and https only; a text without a
// scheme goes through QUrl::fromUserInput (which makes it https). Any other scheme (file:,
// javascript:, data:...) or a text that is not an address gives nothing. Safe from any thread.
std::optional<QUrl> previewableUrl(const QString &text);

} // namespace sw
