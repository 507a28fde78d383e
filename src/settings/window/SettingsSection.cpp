/*
 * Answers every question about a section from one constant table. Name and symbol are looked up by
 * using the enum value as the row index, while the full list and the search by name walk the rows
 * in order. The table must therefore follow the enum's order exactly, and that same order is what
 * callers of the list see.
 */
#include "settings/window/SettingsSection.h"

#include <array>

namespace sw {

namespace {

struct SectionInfo
{
    SettingsSection section;
    const char *name;
    const char *symbol;
};

constexpr std::array<SectionInfo, 8> Sections = {{
    {SettingsSection::General, "General", "gearshape"},
    {SettingsSection::Appearance, "Appearance", "circle.lefthalf.filled"},
    {SettingsSection::Shortcuts, "Shortcuts", "command"},
    {SettingsSection::ScreenCapture, "Screen Capture", "viewfinder"},
    {SettingsSection::Snippets, "Snippets", "text.cursor"},
    {SettingsSection::Privacy, "Privacy", "lock"},
    {SettingsSection::Storage, "Storage", "archivebox"},
    {SettingsSection::About, "About", "info"},
}};

// Storage has the value 6 and sits in row 6. The index is not bounds-checked, so only declared
// enumerators may be passed, and a new one needs its row at the same place.
const SectionInfo &info(SettingsSection section)
{
    return Sections[static_cast<size_t>(section)];
}

} // namespace

QList<SettingsSection> allSettingsSections()
{
    QList<SettingsSection> sections;
    for (const SectionInfo &s : Sections)
        sections.append(s.section);
    return sections;
}

QString settingsSectionName(SettingsSection section)
{
    return QString::fromLatin1(info(section).name);
}

QString settingsSectionSymbol(SettingsSection section)
{
    return QString::fromLatin1(info(section).symbol);
}

std::optional<SettingsSection> settingsSectionFromName(const QString &name)
{
    for (const SectionInfo &s : Sections) {
        if (name == QLatin1String(s.name))
            return s.section;
    }
    return std::nullopt;
}

} // namespace sw
