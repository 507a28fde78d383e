#pragma once

#include "settings/panes/SettingsRow.h"

namespace sw {

class OutlineButton;

// A title, optional subtitle and an outlined button at the trailing edge whose title reads in
// capitals. clicked() is the button's. Main thread only.
class SettingsButtonRow : public SettingsRow
{
    Q_OBJECT
public:
    SettingsButtonRow(const QString &title, const QString &subtitle, const QString &buttonTitle,
                      CommandKeyRole role = CommandKeyRole::InApplication,
                      QWidget *parent = nullptr);

    OutlineButton *button() const { return m_button; }
    void setSubtitle(const QString &subtitle);

Q_SIGNALS:
    void clicked();

private:
    OutlineButton *m_button;
};

} // namespace sw
