#pragma once

class QWidget;

namespace sw {

// The drawer header's tabs as a screen reader reads them: one tab list (the pinboard tab row's
// node) holding the "Clipboard" tab and the pinboard tabs in order (or the inline editor in the
// place of the tab it renames), each a page tab, selectable, the one shown selected, with a press
// action that shows it. The Clipboard tab sits beside the row on screen; for a screen reader it
// is the list's first tab and no longer a child of the header. The tabs, the row and the header
// (marked by markTabListHost) get their interfaces from a factory installed on first use.
// Main thread only.
void installHeaderTabAccessibility();

// The header that holds the Clipboard tab and the pinboard tab row side by side.
void markTabListHost(QWidget *header);

} // namespace sw
