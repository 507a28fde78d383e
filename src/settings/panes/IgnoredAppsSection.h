#pragma once

#include "settings/panes/InstalledAppPicker.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace sw {

class IgnoredAppRow;
class Scheduler;
class SettingsManager;
class AppListButton;

// The ignored applications: a heading and note, the list (or "No ignored applications"), and a
// bar with an add button, which opens the picker of installed applications, and a remove button
// for the selected row, disabled while none is selected. Main thread only.
class IgnoredAppsSection : public QWidget
{
    Q_OBJECT
public:
    IgnoredAppsSection(SettingsManager &settings, Scheduler &scheduler,
                       QStringList applicationDirectories, QWidget *parent = nullptr);

    QList<IgnoredAppRow *> rows() const { return m_rows; }
    // Empty when no row is selected.
    QString selectedAppId() const { return m_selected; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *listView() const;
    QWidget *addButton() const;
    QWidget *removeButton() const;
    InstalledAppPicker *picker() const { return m_picker; }

    void openPicker();
    void removeSelected();

private:
    void rebuild(const QStringList &ids);
    void select(const QString &id);

    SettingsManager &m_settings;
    Scheduler &m_scheduler;
    QStringList m_directories;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<IgnoredAppRow *> m_rows;
    AppListButton *m_add;
    AppListButton *m_remove;
    QString m_selected;
    QPointer<InstalledAppPicker> m_picker;
};

} // namespace sw
