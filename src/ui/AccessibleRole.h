#pragma once

#include <QAccessible>

class QWidget;

namespace sw {

// Gives a plain widget (a QWidget, or one that paints itself and has no accessible interface of
// its own in Qt) the role a screen reader should present it as: a window as a frame or a
// dialog, a chip as a notification. Qt picks a widget's interface by its class the first time
// anyone asks, and keeps it: call this before the widget is first shown. The widget keeps
// QAccessibleWidget's name, description, states and actions. Main thread only.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

} // namespace sw
