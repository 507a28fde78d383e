#pragma once

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sw {

// An application as the ignored-applications list shows it: its identity (the desktop-entry
// id), the name shown and the name of its icon (empty when it has none).
struct InstalledApp
{
    QString id;
    QString name;
    QString iconName;

    // The icon through the icon theme, or a file named by an absolute path. Main thread only.
    QIcon icon() const;

    friend bool operator==(const InstalledApp &, const InstalledApp &) = default;
};

// The installed applications for the picker: the desktop entries of the application folders
// (empty: the XDG ones), NoDisplay and Hidden ones and those that are not applications left out,
// sorted by name ignoring case (equal names keep folder order). Reads files: run it off the main
// thread. Safe from any thread.
QList<InstalledApp> scanInstalledApplications(const QStringList &applicationDirectories = {});

// The application with that identity, read from its desktop entry in the application folders;
// the identity itself as name and no icon when nothing is installed under it. A few file checks.
InstalledApp installedApplication(const QString &id,
                                  const QStringList &applicationDirectories = {});

// The picker's list: the applications not already ignored, narrowed to those whose name, or
// failing that identity, contains the search text ignoring case. An empty search keeps all.
QList<InstalledApp> filterInstalledApplications(const QList<InstalledApp> &apps,
                                                const QStringList &ignoredIds,
                                                const QString &searchText);

} // namespace sw
