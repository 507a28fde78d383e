/*
 * Builds the symbol, title and hint for an empty drawer from its arguments alone, through a chain
 * of early returns. Each test relies on the earlier ones having failed, so the order of the blocks
 * is the order of priority.
 */
#include "drawer/panel/EmptyState.h"

#include "drawer/filters/FilterPillButton.h"
#include "ui/PeopleText.h"

namespace sw {

EmptyState EmptyState::forDrawer(const QString &query, FilterTag filter, bool pinboardShown,
                                 bool monitorClipboard)
{
    // With the query "abc" and a filter both set, the title is No results for “abc”; the filter's
    // message can appear once the query is empty. The query is joined on outside textForPeople, so
    // it reads as typed.
    if (!query.isEmpty()) {
        return {QStringLiteral("magnifyingglass"),
                textForPeople(QStringLiteral("No results for “")) + query + QStringLiteral("”"),
                textForPeople(QStringLiteral("Press Esc to clear the search"))};
    }
    if (filter != FilterTag::All) {
        return {FilterPillButton::symbolFor(filter),
                QStringLiteral("No ") + filterTagString(filter).toLower() + QStringLiteral(" here"),
                textForPeople(QStringLiteral("Choose All to see everything"))};
    }
    if (pinboardShown) {
        return {QStringLiteral("pin"), textForPeople(QStringLiteral("This pinboard is empty")),
                textForPeople(QStringLiteral(
                    "Drag a card onto this tab, or right-click a card and choose Pin"))};
    }
    if (monitorClipboard) {
        return {QStringLiteral("doc.on.clipboard"),
                textForPeople(QStringLiteral("No clipboard history yet")),
                textForPeople(QStringLiteral("Copy something to get started"))};
    }
    // Reached with no query, the All filter, no pinboard and capture off.
    return {QStringLiteral("pause.circle"),
            textForPeople(QStringLiteral("No clipboard history yet")),
            textForPeople(QStringLiteral("Clipboard monitoring is paused. Turn it back on from "
                                         "the menu bar or Settings."))};
}

} // namespace sw
