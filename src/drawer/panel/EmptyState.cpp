#include "drawer/panel/EmptyState.h"

#include "drawer/filters/FilterPillButton.h"

namespace sw {

EmptyState EmptyState::forDrawer(const QString &query, FilterTag filter, bool pinboardShown,
                                 bool monitorClipboard)
{
    if (!query.isEmpty()) {
        return {QStringLiteral("magnifyingglass"),
                QStringLiteral("No results for “") + query + QStringLiteral("”"),
                QStringLiteral("Press Esc to clear the search")};
    }
    if (filter != FilterTag::All) {
        return {FilterPillButton::symbolFor(filter),
                QStringLiteral("No ") + filterTagString(filter).toLower() + QStringLiteral(" here"),
                QStringLiteral("Choose All to see everything")};
    }
    if (pinboardShown) {
        return {QStringLiteral("pin"), QStringLiteral("This pinboard is empty"),
                QStringLiteral("Drag a card onto this tab, or right-click a card and choose Pin")};
    }
    if (monitorClipboard) {
        return {QStringLiteral("doc.on.clipboard"), QStringLiteral("No clipboard history yet"),
                QStringLiteral("Copy something to get started")};
    }
    return {QStringLiteral("pause.circle"), QStringLiteral("No clipboard history yet"),
            QStringLiteral("Clipboard monitoring is paused. Turn it back on from the menu bar or "
                           "Settings.")};
}

} // namespace sw
