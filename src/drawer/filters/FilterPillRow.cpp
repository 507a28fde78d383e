/*
 * Keeps one filter chosen and the pills in step with it. A pill's clicked() goes to choose(),
 * which settles the new filter and hands it to setSelectedFilter(); there m_selected, the pills
 * and the navigation index are updated before the signal goes out.
 */
#include "drawer/filters/FilterPillRow.h"

#include "drawer/filters/FilterPillButton.h"
#include "ui/NavigationState.h"

#include <QHBoxLayout>

namespace sw {

FilterPillRow::FilterPillRow(NavigationState *navigation, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(20, 8, 20, 2);
    for (FilterTag tag : allFilterTags) {
        auto *pill = new FilterPillButton(tag, this);
        pill->setSelected(tag == m_selected);
        connect(pill, &QAbstractButton::clicked, this, [this, tag] { choose(tag); });
        layout->addWidget(pill, 0, Qt::AlignVCenter);
        m_pills.append(pill);
    }
    layout->addStretch(1);
}

void FilterPillRow::setSelectedFilter(FilterTag tag)
{
    if (tag == m_selected)
        return;
    m_selected = tag;
    for (FilterPillButton *pill : m_pills)
        pill->setSelected(pill->tag() == tag);
    // The index is reset before the signal, so that listeners start from the first card. A null
    // navigation is accepted here.
    if (m_navigation && m_navigation->selectedIndex() != 0)
        m_navigation->setSelectedIndex(0);
    Q_EMIT selectedFilterChanged(tag);
}

void FilterPillRow::choose(FilterTag tag)
{
    // Choosing Links twice in a row gives Links, then All; choosing All while on All changes
    // nothing.
    setSelectedFilter(tag == m_selected ? FilterTag::All : tag);
}

FilterPillButton *FilterPillRow::pill(FilterTag tag) const
{
    for (FilterPillButton *pill : m_pills) {
        if (pill->tag() == tag)
            return pill;
    }
    return nullptr;
}

} // namespace sw
