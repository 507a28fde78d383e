#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sw {

// The sections of the settings window, in sidebar order. Each one's name is also its label.
enum class SettingsSection {
    General,
    Appearance,
    Shortcuts,
    ScreenCapture,
    Snippets,
    Privacy,
    Storage,
    About,
};

QList<SettingsSection> allSettingsSections();
// "General", "Appearance", "Shortcuts", "Screen Capture", "Snippets", "Privacy", "Storage",
// "About".
QString settingsSectionName(SettingsSection section);
// The symbol drawn before the label.
QString settingsSectionSymbol(SettingsSection section);
// The section of exactly that name (case-sensitive, whole text); none for any other text.
std::optional<SettingsSection> settingsSectionFromName(const QString &name);

} // namespace sw
