/*
 * Finds the program that edits keyboard shortcuts for the desktop in use.
 * currentKeyboardSettings() takes the desktop names from the environment and supplies a search of
 * the PATH; findKeyboardSettings() matches the names against a fixed table and reaches the system
 * only through the callback it is given. The result holds a command, or a known desktop and its
 * missing program, or nothing.
 */
#include "settings/panes/DesktopKeyboardSettings.h"

#include <QStandardPaths>

namespace sw {

namespace {

struct KnownDesktop
{
    // As XDG_CURRENT_DESKTOP names it, and as people know it.
    const char *name;
    const char *displayName;
    // Tried in order: newer releases renamed some programs.
    QList<KeyboardSettingsCommand> commands;
};

// Built on the first call and shared afterwards. Each entry needs at least one command, because
// the lookup calls first() on the list when none is installed.
const QList<KnownDesktop> &knownDesktops()
{
    static const QList<KnownDesktop> desktops = {
        {"GNOME",
         "GNOME",
         {{QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}}}},
        {"KDE",
         "KDE Plasma",
         {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")}},
          {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_keys")}}}},
        {"XFCE", "Xfce", {{QStringLiteral("xfce4-keyboard-settings"), {}}}},
        {"X-Cinnamon",
         "Cinnamon",
         {{QStringLiteral("cinnamon-settings"), {QStringLiteral("keyboard")}}}},
        {"MATE", "MATE", {{QStringLiteral("mate-keybinding-properties"), {}}}},
    };
    return desktops;
}

} // namespace

KeyboardSettingsLookup
findKeyboardSettings(const QStringList &desktops,
                     const std::function<bool(const QString &program)> &isInstalled)
{
    KeyboardSettingsLookup lookup;
    for (const QString &desktop : desktops) {
        for (const KnownDesktop &known : knownDesktops()) {
            if (desktop.trimmed().compare(QLatin1String(known.name), Qt::CaseInsensitive) != 0)
                continue;
            for (const KeyboardSettingsCommand &command : known.commands) {
                // With only systemsettings5 installed, KDE fails on its first command and returns
                // the second. A hit returns a fresh result, so a missing program noted for an
                // earlier name is dropped.
                if (isInstalled(command.program))
                    return {command, {}, {}};
            }
            // A later name of the session may still have its program; the first known one
            // missing is what the user hears of.
            if (lookup.desktopName.isEmpty()) {
                lookup.desktopName = QString::fromLatin1(known.displayName);
                lookup.missingProgram = known.commands.first().program;
            }
        }
    }
    return lookup;
}

KeyboardSettingsLookup currentKeyboardSettings()
{
    // "ubuntu:GNOME" gives two names, of which the second is in the table. An unset variable gives
    // no names and so an empty result.
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return findKeyboardSettings(desktops, [](const QString &program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
}

} // namespace sw
