#pragma once

#include <QByteArrayView>

namespace sw {

// Whether a window's WM_CLASS (its instance or class name) names a terminal emulator: those take
// a paste with Shift+Insert from the primary selection, since Ctrl+V is a key the program in the
// terminal receives. Case-insensitive.
bool isTerminalWindowClass(QByteArrayView name);

} // namespace sw
