#pragma once

class QAction;
class QMenu;

namespace sw {

// Menus that open with their first entry active, as a menu opened from the keyboard does on the
// desktop: Qt tells a screen reader of a menu only through the focus of its active entry, so a
// menu opened with none is silent until Down. Every showing of the menu activates its first
// enabled entry (else its first entry) unless one is active already, once the menu is on screen;
// and the active entry is told again when the focus window changes while the menu shows (on X11
// the window under the menu is told active once the menu holds the keyboard, and a screen reader
// would be left reading that window).
//
// A submenu's entry (QAction::menu()) reads as a menu item that has a popup, expandable, expanded
// while the submenu shows: Qt's own interface for an entry tells neither.
//
// Main thread only.
void activateFirstEntryWhenShown(QMenu *menu);

// The entry activateFirstEntryWhenShown picks; null for a menu without entries.
QAction *firstMenuEntry(const QMenu &menu);

} // namespace sw
