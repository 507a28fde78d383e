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

// Finds the desktop's keyboard-shortcut settings: desktops are the names of
// XDG_CURRENT_DESKTOP (split at ':'), each looked up case-insensitively in turn; isInstalled
// says whether a program can be found on the PATH. None when no desktop is known or its
// program is missing.
std::optional<KeyboardSettingsCommand>
keyboardSettingsCommand(const QStringList &desktops,
                        const std::function<bool(const QString &program)> &isInstalled);

// The same for this session.
std::optional<KeyboardSettingsCommand> currentKeyboardSettingsCommand();

} // namespace sw
