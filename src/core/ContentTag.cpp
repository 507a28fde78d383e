/*
 * Maps tags to their lower-case names and back. The reverse lookup and the listing both walk
 * allContentTags and go through contentTagString(), so each name is spelled in one place.
 */
#include "core/ContentTag.h"

namespace sw {

QString contentTagString(ContentTag tag)
{
    switch (tag) {
    case ContentTag::Color:
        return QStringLiteral("color");
    case ContentTag::Email:
        return QStringLiteral("email");
    case ContentTag::Phone:
        return QStringLiteral("phone");
    case ContentTag::Code:
        return QStringLiteral("code");
    case ContentTag::Json:
        return QStringLiteral("json");
    case ContentTag::Address:
        return QStringLiteral("address");
    }
    // Reached only by a value outside the enum, which gets a null string.
    return {};
}

// The match is exact: "Color" gives nullopt.
std::optional<ContentTag> contentTagFromString(const QString &text)
{
    for (auto tag : allContentTags) {
        if (contentTagString(tag) == text)
            return tag;
    }
    return std::nullopt;
}

QStringList ContentTags::toStrings() const
{
    QStringList out;
    for (auto tag : allContentTags) {
        if (contains(tag))
            out.append(contentTagString(tag));
    }
    return out;
}

} // namespace sw
