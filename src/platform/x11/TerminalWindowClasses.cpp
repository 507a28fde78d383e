/*
 * Compares a window class, put in lower case, with a fixed list of terminal names. The whole name
 * must match: "XTerm" is found as "xterm", while a longer name that merely begins with "xterm" is
 * not.
 */
#include "platform/x11/TerminalWindowClasses.h"

#include <QByteArray>

namespace sw {

bool isTerminalWindowClass(QByteArrayView name)
{
    // Each pastes the primary selection on Shift+Insert.
    static constexpr const char *Terminals[] = {
        "xterm",      "uxterm",         "urxvt",
        "rxvt",       "gnome-terminal", "gnome-terminal-server",
        "konsole",    "xfce4-terminal", "alacritty",
        "kitty",      "terminator",     "tilix",
        "st",         "st-256color",    "foot",
        "lxterminal", "mate-terminal",  "sakura",
    };
    const QByteArray lower = name.toByteArray().toLower();
    for (const char *terminal : Terminals) {
        if (lower == terminal)
            return true;
    }
    return false;
}

} // namespace sw
