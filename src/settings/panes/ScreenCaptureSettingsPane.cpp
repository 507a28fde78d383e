#include "settings/panes/ScreenCaptureSettingsPane.h"

#include "core/SettingsManager.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsToggleRow.h"

namespace sw {

ScreenCaptureSettingsPane::ScreenCaptureSettingsPane(const SettingsPaneServices &services,
                                                     QWidget *parent)
    : SettingsPane(QStringLiteral("Screen Capture"), parent)
    , m_keyboardRow(new SettingsButtonRow(
          QStringLiteral("Using \u2318\u21E73 and \u2318\u21E74"),
          QStringLiteral("macOS keeps these for its own screenshots. Turn them off under "
                         "Keyboard Shortcuts \u203A Screenshots, or pick different keys in "
                         "Shortcuts."),
          QStringLiteral("Open"), CommandKeyRole::GlobalHotKey))
{
    auto *after = new SettingsGroupBox(QStringLiteral("After Capture"));
    auto *autoCopy = new SettingsToggleRow(
        QStringLiteral("Auto-copy to clipboard"),
        QStringLiteral("Automatically copy screenshots to the clipboard"), services.scheduler);
    autoCopy->bind(services.settings, &SettingsManager::screenshotAutoCopy,
                   &SettingsManager::setScreenshotAutoCopy,
                   &SettingsManager::screenshotAutoCopyChanged);
    after->addRow(autoCopy);
    addElement(after);

    auto *system = new SettingsGroupBox(QStringLiteral("macOS Shortcuts"));
    system->addRow(m_keyboardRow);
    addElement(system);
    connect(m_keyboardRow, &SettingsButtonRow::clicked, this,
            &ScreenCaptureSettingsPane::openKeyboardSettings);
}

void ScreenCaptureSettingsPane::openKeyboardSettings()
{
    // The address is a settings page of the other system: there is nothing to open here.
}

} // namespace sw
