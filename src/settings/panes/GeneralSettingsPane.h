#pragma once

#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsPaneServices.h"

namespace sw {

class Announcer;
class SettingsGroupBox;
class SettingsInfoRow;
class SettingsToggleRow;

// Startup, the sync group (only where sync is possible), Clipboard and Behavior switches, each
// bound to its setting. While sync is on, the sync group shows the status line, "Starting…"
// until a sync runs. Main thread only.
class GeneralSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    explicit GeneralSettingsPane(const SettingsPaneServices &services, QWidget *parent = nullptr);

    QList<SettingsGroupBox *> groups() const { return m_groups; }
    // Null where sync is not possible.
    SettingsGroupBox *syncGroup() const { return m_syncGroup; }
    SettingsInfoRow *syncStatusRow() const { return m_syncStatus; }
    // Tells a screen reader each change of the sync status; null without sync.
    Announcer *announcer() const { return m_announcer; }

private:
    SettingsGroupBox *addGroup(const QString &title);
    void addSyncGroup();
    void updateSyncStatus();

    SettingsPaneServices m_services;
    QList<SettingsGroupBox *> m_groups;
    SettingsGroupBox *m_syncGroup = nullptr;
    SettingsInfoRow *m_syncStatus = nullptr;
    Announcer *m_announcer = nullptr;
};

} // namespace sw
