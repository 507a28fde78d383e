/*
 * Runs a table of window class names through isTerminalWindowClass() and compares each answer with
 * the expected one.
 */
#include "platform/x11/TerminalWindowClasses.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(TerminalWindowClassesTest, TerminalsAreKnownByEitherWmClassName)
{
    // Names match as a whole: "xterm" passes but "xterm-ish" does not, and "tilix" passes while
    // "com.gexperts.Tilix" does not. Both spellings "xterm" and "XTerm" are accepted.
    const struct
    {
        const char *name;
        bool terminal;
    } cases[] = {
        {"xterm", true},
        {"XTerm", true},
        {"UXTerm", true},
        {"urxvt", true},
        {"gnome-terminal-server", true},
        {"Gnome-terminal", true},
        {"konsole", true},
        {"xfce4-terminal", true},
        {"Alacritty", true},
        {"kitty", true},
        {"terminator", true},
        {"com.gexperts.Tilix", false},
        {"tilix", true},
        {"st-256color", true},
        {"foot", true},
        {"firefox", false},
        {"stashwell_text_field_helper", false},
        {"", false},
        {"xterm-ish", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTerminalWindowClass(QByteArray(c.name)), c.terminal) << c.name;
}

} // namespace
} // namespace sw
