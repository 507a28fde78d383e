#pragma once

#include <QAccessibleWidget>

namespace sw {

class FilterPillButton;

// A filter pill for a screen reader: one radio button of the row's group, named "Show " and its
// text, checked exactly while it is the chosen filter. Its "Press" and "Toggle" actions do what
// a click does (the row chooses the filter, or returns to All when it was the chosen one), so
// the state read afterwards is the filter the drawer shows. Main thread only.
class FilterPillAccessible : public QAccessibleWidget
{
public:
    explicit FilterPillAccessible(FilterPillButton *pill);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    FilterPillButton *pill() const;
};

} // namespace sw
