#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class SettingsButtonRow;

// Whether a screenshot goes to the clipboard, and the advice about the desktop's own screenshot
// keys, whose "Open" starts the desktop's keyboard-shortcut settings where they are known and
// says so where they are not. Main thread only.
class ScreenCaptureSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit ScreenCaptureSettingsPane(const SettingsPaneServices &services,
                                       QWidget *parent = nullptr);

    SettingsButtonRow *keyboardSettingsRow() const { return m_keyboardRow; }
    void openKeyboardSettings();

    static QString adviceText();
    static QString unknownSettingsText();
    static QString failedStartText();

private:
    SettingsPaneServices m_services;
    SettingsButtonRow *m_keyboardRow;
};

} // namespace sw
