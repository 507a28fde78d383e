/*
 * Builds the hint texts afresh from the flags passed in and keeps no state, so a changed flag
 * shows only after another call.
 */
#include "drawer/panel/DrawerKeyHints.h"

#include <optional>

namespace sw {

QList<KeyHint> drawerKeyHints(bool searching, bool pinboardShown, bool hasPinboards)
{
    // Returns before the other two flags are read, so searching on a pinboard tab gives the same
    // three hints.
    if (searching) {
        return {{QStringLiteral("←→"), QStringLiteral("Browse results")},
                {QStringLiteral("↩"), QStringLiteral("Paste")},
                {QStringLiteral("esc"), QStringLiteral("Clear search")}};
    }
    QList<KeyHint> hints{
        {QStringLiteral("↩"), QStringLiteral("Paste")},
        {QStringLiteral("⇧↩"), QStringLiteral("Plain text")},
        {QStringLiteral("⌘C"), QStringLiteral("Copy")},
        {QStringLiteral("space"), QStringLiteral("Preview")},
        {QStringLiteral("hold space"), QStringLiteral("Edit")},
        {QStringLiteral("⌫"), pinboardShown ? QStringLiteral("Unpin") : QStringLiteral("Delete")},
    };
    // Goes last: six hints without pinboards, seven with them, the first six keeping their places.
    if (hasPinboards)
        hints.append({QStringLiteral("⌘←→"), QStringLiteral("Pinboards")});
    return hints;
}

std::optional<QString> drawerKeyHintsTrailing(bool searching)
{
    if (searching)
        return std::nullopt;
    return QStringLiteral("Type to search");
}

} // namespace sw
