/*
 * Builds the pane's groups in the constructor and ties each control to SettingsManager. The theme
 * picker is wired by hand: its start value is read from the settings, a choice by the user is
 * written back, and a change signalled by the settings is shown in the picker. The on/off rows
 * share one local lambda, which takes a setting's getter, setter and change signal as member
 * pointers and leaves the wiring to the row's bind(). Once the constructor returns, these
 * connections and bindings carry every later change.
 */
#include "settings/panes/AppearanceSettingsPane.h"

#include "core/SettingsManager.h"
#include "settings/panes/SegmentedPicker.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsRow.h"
#include "settings/panes/SettingsToggleRow.h"

namespace sw {

AppearanceSettingsPane::AppearanceSettingsPane(const SettingsPaneServices &services,
                                               QWidget *parent)
    : SettingsPane(QStringLiteral("Appearance"), parent)
    , m_theme(new SegmentedPicker(
          QStringLiteral("Appearance"),
          {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}))
{
    SettingsManager &s = services.settings;
    auto *themeGroup = new SettingsGroupBox(QStringLiteral("Theme"));
    auto *themeRow = new SettingsRow;
    themeRow->setText(QStringLiteral("Appearance"));
    m_theme->setFixedWidth(200);
    themeRow->setTrailing(m_theme);
    themeGroup->addRow(themeRow);
    addElement(themeGroup);
    // Set before the connections below exist, so that filling in the stored theme cannot be taken
    // for a choice and written back.
    m_theme->setValue(s.theme());
    // The settings object is the connection's context, so the connection ends with it and the
    // captured reference is not used afterwards. The string passes unmapped in both directions, so
    // the picker's option texts and the theme names of the settings must stay the same.
    connect(m_theme, &SegmentedPicker::valueChosen, &s,
            [&s](const QString &value) { s.setTheme(value); });
    connect(&s, &SettingsManager::themeChanged, m_theme, &SegmentedPicker::setValue);

    // Capturing by reference is enough because the lambda runs only inside this constructor. Each
    // setting needs a const bool getter, a setter taking a bool and a signal carrying a bool, or
    // the call does not compile.
    const auto toggle = [&](SettingsGroupBox *group, const char *title, const char *subtitle,
                            bool (SettingsManager::*getter)() const,
                            void (SettingsManager::*setter)(bool),
                            void (SettingsManager::*changed)(bool)) {
        auto *row = new SettingsToggleRow(QString::fromUtf8(title), QString::fromUtf8(subtitle),
                                          services.scheduler);
        row->bind(s, getter, setter, changed);
        group->addRow(row);
    };
    auto *window = new SettingsGroupBox(QStringLiteral("Window"));
    toggle(window, "Show item count", "Display number of items in the header",
           &SettingsManager::showItemCount, &SettingsManager::setShowItemCount,
           &SettingsManager::showItemCountChanged);
    toggle(window, "Show source app icons", "Display which app copied the item",
           &SettingsManager::showSourceAppIcons, &SettingsManager::setShowSourceAppIcons,
           &SettingsManager::showSourceAppIconsChanged);
    toggle(window, "Show timestamps", "Display when items were copied",
           &SettingsManager::showTimestamps, &SettingsManager::setShowTimestamps,
           &SettingsManager::showTimestampsChanged);
    toggle(window, "Show keyboard hints", "A strip of shortcuts along the bottom of the drawer",
           &SettingsManager::showKeyboardHints, &SettingsManager::setShowKeyboardHints,
           &SettingsManager::showKeyboardHintsChanged);
    addElement(window);

    auto *preview = new SettingsGroupBox(QStringLiteral("Preview"));
    toggle(preview, "Show link previews", "Fetch and display thumbnails for URLs",
           &SettingsManager::showLinkPreviews, &SettingsManager::setShowLinkPreviews,
           &SettingsManager::showLinkPreviewsChanged);
    toggle(preview, "Syntax highlighting", "Highlight code snippets in preview",
           &SettingsManager::syntaxHighlighting, &SettingsManager::setSyntaxHighlighting,
           &SettingsManager::syntaxHighlightingChanged);
    addElement(preview);
}

} // namespace sw
