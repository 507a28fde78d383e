#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class IgnoredAppsSection;

// The content filters (concealed and transient copies) and the ignored applications.
// Main thread only.
class PrivacySettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit PrivacySettingsPane(const SettingsPaneServices &services, QWidget *parent = nullptr);

    IgnoredAppsSection *ignoredApps() const { return m_ignoredApps; }

private:
    IgnoredAppsSection *m_ignoredApps;
};

} // namespace sw
