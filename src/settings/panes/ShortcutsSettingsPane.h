#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"
#include "ui/HotkeyConfig.h"

#include <array>

namespace sw {

class HotkeyRecorderView;
class OutlineButton;
class SettingsGroupBox;

// The five global shortcuts, each with its recorder, and "RESET" to put all five back; then the
// drawer's keys as a list to read. A recorded shortcut is stored at once, and the shell
// registers it again. Main thread only.
class ShortcutsSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    // The hot keys in the order of the rows.
    enum Hotkey { History, PasteStack, OCR, Screenshot, FullscreenScreenshot, HotkeyCount };

    explicit ShortcutsSettingsPane(const SettingsPaneServices &services, QWidget *parent = nullptr);

    // Reads the five stored shortcuts into the recorders; an unusable one shows its default.
    void loadConfigs();
    // The recorders' shortcuts, in row order.
    QList<HotkeyConfig> currentConfigs() const;
    // "RESET": stores all five defaults (each written, changed or not), then shows them.
    void resetToDefaults();

    HotkeyRecorderView *recorder(Hotkey hotkey) const { return m_recorders.at(hotkey); }
    OutlineButton *resetButton() const { return m_reset; }
    SettingsGroupBox *navigationGroup() const { return m_navigation; }

private:
    void save(Hotkey hotkey);
    void shareConfigs();

    SettingsManager &m_settings;
    std::array<HotkeyRecorderView *, HotkeyCount> m_recorders{};
    OutlineButton *m_reset;
    SettingsGroupBox *m_navigation;
};

} // namespace sw
