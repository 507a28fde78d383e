#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class SettingsButtonRow;

// Whether a screenshot goes to the clipboard, and the advice about the desktop's own screenshot
// keys. Its "Open" names a settings page of the other system, so on Linux it opens nothing.
// Main thread only.
class ScreenCaptureSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit ScreenCaptureSettingsPane(const SettingsPaneServices &services,
                                       QWidget *parent = nullptr);

    SettingsButtonRow *keyboardSettingsRow() const { return m_keyboardRow; }
    void openKeyboardSettings();

private:
    SettingsButtonRow *m_keyboardRow;
};

} // namespace sw
