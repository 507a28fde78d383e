#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace sw {

// What ⌘ stands for in a text.
enum class CommandKeyRole {
    // It names a global hot key: the shortcut texts and caps, the menu, the tutorial and help
    // texts about the global shortcuts, the recorder. ⌘ is Super.
    GlobalHotKey,
    // Keys inside our windows and the keystrokes we post or watch in other programs. ⌘ is Ctrl.
    InApplication,
};

// The one function that renders key names in texts shown to people. Texts are written with the
// key symbols; on Linux ⌘ (and the word "Cmd") becomes "Super" or "Ctrl" by role, ⌃ "Ctrl",
// ⌥ "Alt" and ⇧ "Shift". A modifier written directly before another key is joined to it with "+"
// ("⇧⌘A" reads "Shift+Super+A", "⌘V" "Ctrl+V"); every other character stays as written.
QString keyNamesForPeople(const QString &text, CommandKeyRole role);

// The text of a Carbon virtual key code as the key tables write it, with the key symbols
// ("A", "↩︎", "⌘", U+F860 "F5"); empty for a code without an entry. Shown to people only
// through keyNamesForPeople().
QString carbonKeyName(quint32 keyCode);

// A key cap's label as a screen reader can say it: symbols become the key's name ("`" "Grave
// accent", "↩︎" "Return", "⌫" "Backspace"), the mark that sorts function keys goes; words,
// letters and digits stay.
QString spokenKeyName(const QString &cap);

// Keys as shown to people ("Shift+↩", "← →", "Ctrl+1–9, Ctrl+0") as a screen reader can say
// them: each key symbol becomes its name ("Shift+Return", "Left Arrow Right Arrow", "Ctrl+1 to
// 9, Ctrl+0"); words, letters and digits stay.
QString spokenKeys(const QString &shown);

// A shortcut's key caps for a screen reader: their spoken names joined by "+"
// ("Shift+Super+Grave accent").
QString spokenShortcut(const QStringList &caps);

} // namespace sw
