#pragma once

class QWidget;
class QWindow;

namespace sw {

// Whether the window is the widget's own or was opened from it: a popup, menu, tool tip or
// dialog whose transient parent chain or widget parent chain leads to the widget, or a native
// child window inside one of these. Main thread only.
bool isOwnedWindow(const QWidget *owner, const QWindow *window);

} // namespace sw
