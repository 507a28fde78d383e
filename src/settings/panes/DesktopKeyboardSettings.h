#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sw {

// The program with which a Linux desktop edits its keyboard shortcuts.
struct KeyboardSettingsCommand
{
    QString program;
    QStringList arguments;

    bool operator==(const KeyboardSettingsCommand &) const = default;
};

// What a session offers for editing its keyboard shortcuts.
struct KeyboardSettingsLookup
{
    // The program to start; none when the desktop is not known or its program is missing.
    std::optional<KeyboardSettingsCommand> command;
    // A known desktop whose program is not installed: the desktop's name as people know it and
    // the program it needs. Empty otherwise.
    QString desktopName;
    QString missingProgram;

    bool operator==(const KeyboardSettingsLookup &) const = default;
};

// Finds the desktop's keyboard-shortcut settings: desktops are the names of
// XDG_CURRENT_DESKTOP (split at ':'), each looked up case-insensitively in turn; isInstalled
// says whether a program can be found on the PATH.
KeyboardSettingsLookup
findKeyboardSettings(const QStringList &desktops,
                     const std::function<bool(const QString &program)> &isInstalled);

// The same for this session.
KeyboardSettingsLookup currentKeyboardSettings();

} // namespace sw
