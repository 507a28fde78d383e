#include "settings/panes/DesktopKeyboardSettings.h"

#include <QStandardPaths>

namespace sw {

namespace {

struct KnownDesktop
{
    const char *name;
    // Tried in order: newer releases renamed some programs.
    QList<KeyboardSettingsCommand> commands;
};

const QList<KnownDesktop> &knownDesktops()
{
    static const QList<KnownDesktop> desktops = {
        {"GNOME", {{QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}}}},
        {"KDE",
         {{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")}},
          {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_keys")}}}},
        {"XFCE", {{QStringLiteral("xfce4-keyboard-settings"), {}}}},
        {"X-Cinnamon", {{QStringLiteral("cinnamon-settings"), {QStringLiteral("keyboard")}}}},
        {"MATE", {{QStringLiteral("mate-keybinding-properties"), {}}}},
    };
    return desktops;
}

} // namespace

std::optional<KeyboardSettingsCommand>
keyboardSettingsCommand(const QStringList &desktops,
                        const std::function<bool(const QString &program)> &isInstalled)
{
    for (const QString &desktop : desktops) {
        for (const KnownDesktop &known : knownDesktops()) {
            if (desktop.trimmed().compare(QLatin1String(known.name), Qt::CaseInsensitive) != 0)
                continue;
            for (const KeyboardSettingsCommand &command : known.commands) {
                if (isInstalled(command.program))
                    return command;
            }
        }
    }
    return std::nullopt;
}

std::optional<KeyboardSettingsCommand> currentKeyboardSettingsCommand()
{
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return keyboardSettingsCommand(desktops, [](const QString &program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
}

} // namespace sw
