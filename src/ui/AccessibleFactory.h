#pragma once

#include <QAccessible>

class QWidget;

namespace sw {

// Installs the accessibility factory behind SymbolView (a button only when its owner names it
// and it takes clicks, else a picture: a symbol's name such as "bolt.fill" never reaches a
// listener) and LabelledComboBox. Idempotent; those classes call it themselves.
void installAccessibleFactory();

// setAccessibleRole() (ui/AccessibleRole.h) for a widget whose accessible object may exist
// already: setting a name, a title or a description makes it, with Qt's role. It is made again,
// with this role, when next asked for. Main thread only.
void giveAccessibleRole(QWidget *widget, QAccessible::Role role);

} // namespace sw
