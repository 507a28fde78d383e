/*
 * Puts a switch in a row and, through bind, ties it to a Boolean setting in both directions. A
 * flip by the user leaves as the row's toggled signal and reaches the setter; a change in the
 * settings returns through setOn, which moves the switch without emitting toggled.
 */
#include "settings/panes/SettingsToggleRow.h"

#include "settings/panes/BrandSwitch.h"
#include "settings/panes/PaletteLabel.h"
#include "ui/PeopleText.h"

namespace sw {

SettingsToggleRow::SettingsToggleRow(const QString &title, const QString &subtitle,
                                     Scheduler &scheduler, QWidget *parent)
    : SettingsRow(parent)
    , m_switch(new BrandSwitch(textForPeople(title), scheduler, this))
{
    setText(title, subtitle);
    setTrailing(m_switch);
    if (subtitleLabel())
        m_switch->setAccessibleDescription(subtitleLabel()->text());
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_settingFromOutside)
            Q_EMIT toggled(on);
    });
}

bool SettingsToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void SettingsToggleRow::setOn(bool on)
{
    // setChecked emits the switch's toggled signal before it returns, so raising the flag around
    // this one call is enough to silence the lambda in the constructor.
    m_settingFromOutside = true;
    m_switch->setChecked(on);
    m_settingFromOutside = false;
}

void SettingsToggleRow::bind(SettingsManager &settings, bool (SettingsManager::*getter)() const,
                             void (SettingsManager::*setter)(bool),
                             void (SettingsManager::*changed)(bool))
{
    setOn((settings.*getter)());
    connect(this, &SettingsToggleRow::toggled, &settings,
            [&settings, setter](bool on) { (settings.*setter)(on); });
    connect(&settings, changed, this, [this](bool on) { setOn(on); });
}

} // namespace sw
