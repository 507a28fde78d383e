#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class Announcer;
class SettingsButtonRow;

// Whether a screenshot goes to the clipboard, and the advice about the desktop's own screenshot
// keys, whose "Open" starts the desktop's keyboard-shortcut settings where they are known and
// installed, and otherwise says which (an unknown desktop, or the program it lacks). Main
// thread only.
class ScreenCaptureSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit ScreenCaptureSettingsPane(const SettingsPaneServices &services,
                                       QWidget *parent = nullptr);

    SettingsButtonRow *keyboardSettingsRow() const { return m_keyboardRow; }
    // Starts the desktop's keyboard settings; when they do not start, says why (the row's text,
    // and told to a screen reader, the Open button keeping the focus).
    void openKeyboardSettings();

    static QString adviceText();
    static QString unknownSettingsText();
    // A known desktop without its settings program ("GNOME", "gnome-control-center").
    static QString missingProgramText(const QString &desktop, const QString &program);
    static QString failedStartText();

private:
    SettingsPaneServices m_services;
    SettingsButtonRow *m_keyboardRow;
    Announcer *m_announcer;
};

} // namespace sw
