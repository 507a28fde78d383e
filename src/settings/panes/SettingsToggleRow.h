#pragma once

#include "core/SettingsManager.h"
#include "settings/panes/SettingsRow.h"

namespace sw {

class BrandSwitch;
class Scheduler;

// A setting that is on or off: title, optional subtitle and the slide switch, named by the title
// for assistive technologies. Bound to a setting, a click stores the value at once and a change
// made elsewhere moves the switch. Main thread only.
class SettingsToggleRow : public SettingsRow
{
    Q_OBJECT
public:
    SettingsToggleRow(const QString &title, const QString &subtitle, Scheduler &scheduler,
                      QWidget *parent = nullptr);

    BrandSwitch *toggle() const { return m_switch; }
    bool isOn() const;
    void setOn(bool on);

    // Binds the switch to a Boolean setting: its getter, setter and change signal.
    void bind(SettingsManager &settings, bool (SettingsManager::*getter)() const,
              void (SettingsManager::*setter)(bool), void (SettingsManager::*changed)(bool));

Q_SIGNALS:
    // The user flipped the switch.
    void toggled(bool on);

private:
    BrandSwitch *m_switch;
    bool m_settingFromOutside = false;
};

} // namespace sw
