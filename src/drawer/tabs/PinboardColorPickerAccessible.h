#pragma once

#include <QAccessibleWidget>
#include <QList>

namespace sw {

class PinboardColorPicker;

// The colour row of a pinboard tab's menu for a screen reader: a list named "Color" whose items
// are the offered colours as radio buttons, each named by its colour ("Red"), checked for the
// pinboard's colour, its "Press" action choosing it as a click does. The item under the
// picker's keyboard cursor has the focus while the picker has the keyboard. Main thread only.
class PinboardColorPickerAccessible : public QAccessibleWidget
{
public:
    explicit PinboardColorPickerAccessible(PinboardColorPicker *picker);
    ~PinboardColorPickerAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;

private:
    PinboardColorPicker *picker() const;

    // One registered interface a colour, made when first asked for.
    mutable QList<QAccessible::Id> m_cells;
};

} // namespace sw
