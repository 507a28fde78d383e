/*
 * Maps each filter to its label and labels back to filters, and decides which clipboard items a
 * filter lets through. The functions keep no state and work from their arguments alone.
 */
#include "drawer/filters/FilterTag.h"

namespace sw {

QString filterTagString(FilterTag tag)
{
    switch (tag) {
    case FilterTag::All:
        return QStringLiteral("All");
    case FilterTag::Links:
        return QStringLiteral("Links");
    case FilterTag::Images:
        return QStringLiteral("Images");
    case FilterTag::Files:
        return QStringLiteral("Files");
    case FilterTag::Code:
        return QStringLiteral("Code");
    case FilterTag::Colors:
        return QStringLiteral("Colors");
    case FilterTag::Emails:
        return QStringLiteral("Emails");
    case FilterTag::Json:
        return QStringLiteral("JSON");
    case FilterTag::Phones:
        return QStringLiteral("Phones");
    }
    return {};
}

std::optional<FilterTag> filterTagFromString(QStringView text)
{
    // Compares with filterTagString() itself, so the labels are spelled in one place; a filter
    // left out of allFilterTags would not be found. The match is case-sensitive: "JSON" gives a
    // filter, "Json" gives none.
    for (FilterTag tag : allFilterTags) {
        if (text == filterTagString(tag))
            return tag;
    }
    return std::nullopt;
}

bool filterAccepts(FilterTag tag, const ClipboardItem &item)
{
    using Type = ClipboardItem::ClipboardType;
    // Filters may overlap, since type and tags are tested independently: a Url item tagged Code
    // passes both Links and Code.
    switch (tag) {
    case FilterTag::All:
        return true;
    case FilterTag::Links:
        return item.type == Type::Url;
    case FilterTag::Images:
        return item.type == Type::Image;
    case FilterTag::Files:
        return item.type == Type::File;
    case FilterTag::Code:
        return item.detectedTags.contains(ContentTag::Code);
    case FilterTag::Colors:
        return item.detectedTags.contains(ContentTag::Color);
    case FilterTag::Emails:
        return item.detectedTags.contains(ContentTag::Email);
    case FilterTag::Json:
        return item.detectedTags.contains(ContentTag::Json);
    case FilterTag::Phones:
        return item.detectedTags.contains(ContentTag::Phone);
    }
    // Reached only with a value outside the enum, which then matches no item.
    return false;
}

} // namespace sw
