/*
 * Presents a filter pill to assistive technology as a radio button whose checked state follows the
 * pill's selection. Press and toggle both go through the pill's own click(), and other actions
 * pass to QAccessibleWidget.
 */
#include "drawer/filters/FilterPillAccessible.h"

#include "drawer/filters/FilterPillButton.h"

namespace sw {

FilterPillAccessible::FilterPillAccessible(FilterPillButton *pill)
    : QAccessibleWidget(pill, QAccessible::RadioButton)
{
}

FilterPillButton *FilterPillAccessible::pill() const
{
    // The static cast holds because the constructor accepts only a FilterPillButton and hands that
    // same widget to the base.
    return static_cast<FilterPillButton *>(widget());
}

QAccessible::State FilterPillAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = pill()->isSelected();
    return state;
}

QStringList FilterPillAccessible::actionNames() const
{
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
}

void FilterPillAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() || actionName == toggleAction())
        pill()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList FilterPillAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace sw
