#pragma once

#include <QAccessible>

class QWidget;

namespace sw {

// Gives a plain widget the role a screen reader announces: a window as a frame or a dialog, a
// group as a panel or a page tab list. Qt gives every plain QWidget the role of a filler, which
// screen readers pass over. Best called in the widget's constructor. Main thread only.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Installs the accessibility factory behind setAccessibleRole(), SymbolView and
// LabelledComboBox. Idempotent; the functions and classes that need it call it themselves.
void installAccessibleFactory();

} // namespace sw
