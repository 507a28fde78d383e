#pragma once

#include "settings/panes/InstalledApplications.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace sw {

class Scheduler;
class SettingsManager;

// The popup that adds an ignored application: a search field over the installed applications
// that are not ignored yet, 280 × 320. It scans the application folders off the main thread each
// time it is made; until the result arrives the list is empty. A result that arrives after the
// picker is gone is dropped. Choosing an application adds it and closes the picker.
// Main thread only.
class InstalledAppPicker : public QWidget
{
    Q_OBJECT
public:
    InstalledAppPicker(SettingsManager &settings, Scheduler &scheduler,
                       const QStringList &applicationDirectories, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    // The applications offered now, in list order.
    QList<InstalledApp> shownApps() const { return m_shown; }
    bool hasScanned() const { return m_scanned; }
    // Adds the shown application at that row and closes.
    void choose(int row);

Q_SIGNALS:
    void chosen(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refill();

    SettingsManager &m_settings;
    QLineEdit *m_search;
    QListWidget *m_list;
    QList<InstalledApp> m_installed;
    QList<InstalledApp> m_shown;
    QHash<QString, QIcon> m_icons; // by icon name: a theme lookup costs file checks
    bool m_scanned = false;
};

} // namespace sw
