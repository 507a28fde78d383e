#pragma once

#include "platform/DesktopEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw {

// The installed applications: the desktop entries of the XDG application folders
// ($XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications). Where two folders hold the
// same id, the earlier one wins; an entry with Hidden=true removes its id (NoDisplay entries stay).
// Scans once, on the first lookup; the folders are read from the environment at scan time.
// Main thread only.
class DesktopEntryIndex
{
public:
    // Empty: the XDG application folders.
    explicit DesktopEntryIndex(QStringList applicationDirectories = {});

    std::optional<DesktopEntry> findById(const QString &id) const;
    // The entry for a window's WM_CLASS (instance, class). Tried in order, each with the instance
    // first and then the class: StartupWMClass (case-sensitive); the desktop-file id
    // (case-insensitive); the last component of a reverse-DNS id (case-insensitive).
    std::optional<DesktopEntry> findByWmClass(const QString &instance,
                                              const QString &wmClass) const;
    // Every installed entry, in folder order and by id within a folder.
    QList<DesktopEntry> entries() const;

    // Reads the folders again now.
    void rescan();
    // Reads them again when one of the scanned folders changed (an application was installed or
    // removed); a few stat calls otherwise. Returns whether it rescanned.
    bool rescanIfChanged();

    // $XDG_DATA_HOME, then $XDG_DATA_DIRS (with their defaults).
    static QStringList dataDirectories();
    static QStringList defaultApplicationDirectories();

private:
    void ensureScanned() const;
    void scan() const;
    void index(DesktopEntry entry) const;
    QStringList directories() const;

    QStringList m_fixedDirectories;
    mutable bool m_scanned = false;
    mutable QList<DesktopEntry> m_entries;
    mutable QHash<QString, qsizetype> m_byId;
    mutable QHash<QString, qsizetype> m_byIdFolded;
    mutable QHash<QString, qsizetype> m_byLastComponentFolded;
    mutable QHash<QString, qsizetype> m_byStartupWmClass;
    // Every folder looked at, with its modification time (invalid when it did not exist).
    mutable QHash<QString, QDateTime> m_folderTimes;
};

} // namespace sw
