#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class SegmentedPicker;

// The theme (System, Light, Dark: every window follows at once) and the switches of the drawer's
// and the preview's optional parts. Main thread only.
class AppearanceSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit AppearanceSettingsPane(const SettingsPaneServices &services,
                                    QWidget *parent = nullptr);

    SegmentedPicker *themePicker() const { return m_theme; }

private:
    SegmentedPicker *m_theme;
};

} // namespace sw
