#pragma once

#include "core/ClipboardItem.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace sw {

// The drawer's type filter, in the order of its pills.
enum class FilterTag { All, Links, Images, Files, Code, Colors, Emails, Json, Phones };

inline constexpr std::array<FilterTag, 9> allFilterTags{
    FilterTag::All,    FilterTag::Links,  FilterTag::Images, FilterTag::Files, FilterTag::Code,
    FilterTag::Colors, FilterTag::Emails, FilterTag::Json,   FilterTag::Phones};

// The pill's text: "All", "Links", "Images", "Files", "Code", "Colors", "Emails", "JSON", "Phones".
QString filterTagString(FilterTag tag);
// Exactly one of those texts; anything else gives none.
std::optional<FilterTag> filterTagFromString(QStringView text);

// Whether the item shows under the filter: Links, Images and Files go by the item's type; Code,
// Colors, Emails, JSON and Phones by its detected tags; All takes everything. Untagged text shows
// only under All, and addresses have no filter of their own.
bool filterAccepts(FilterTag tag, const ClipboardItem &item);

inline size_t qHash(FilterTag tag, size_t seed = 0) noexcept
{
    return ::qHash(int(tag), seed);
}

} // namespace sw
