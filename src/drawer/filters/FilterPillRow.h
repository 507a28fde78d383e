#pragma once

#include "drawer/filters/FilterTag.h"

#include <QList>
#include <QWidget>

namespace sw {

class FilterPillButton;
class NavigationState;

// The row of the nine type-filter pills under the drawer header. Clicking the chosen pill again
// returns to All; any change of filter puts the selection back on the first card. The drawer
// decides when the row is shown (wrapping it in a scroll area without scroll bars).
// Main thread only.
class FilterPillRow : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPillRow(NavigationState *navigation, QWidget *parent = nullptr);

    FilterTag selectedFilter() const { return m_selected; }
    void setSelectedFilter(FilterTag tag);
    // Does what a click on the pill does.
    void choose(FilterTag tag);

    FilterPillButton *pill(FilterTag tag) const;

Q_SIGNALS:
    void selectedFilterChanged(sw::FilterTag tag);

private:
    NavigationState *m_navigation;
    QList<FilterPillButton *> m_pills;
    FilterTag m_selected = FilterTag::All;
};

} // namespace sw
