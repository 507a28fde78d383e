/*
 * Turns desktop entries into InstalledApp values and narrows lists of them. The scan walks an
 * index of the folders, while the lookup by id goes straight to one .desktop file; both build
 * their result with appFrom(), so names and icons follow the same rules. Filtering works on a list
 * already in memory and reads no files, which suits the picker's call at each change of the search
 * text.
 */
#include "settings/panes/InstalledApplications.h"

#include "platform/DesktopEntry.h"
#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sw {

namespace {

QStringList folders(const QStringList &given)
{
    return given.isEmpty() ? DesktopEntryIndex::defaultApplicationDirectories() : given;
}

InstalledApp appFrom(const DesktopEntry &entry)
{
    QString name = entry.localizedName();
    if (name.isEmpty())
        name = entry.id;
    return {entry.id, name, entry.icon};
}

} // namespace

QIcon InstalledApp::icon() const
{
    if (iconName.isEmpty())
        return {};
    // A QIcon made from a missing file is not null, so the file is checked first and a null icon
    // returned instead.
    if (QDir::isAbsolutePath(iconName))
        return QFileInfo(iconName).isFile() ? QIcon(iconName) : QIcon();
    return QIcon::fromTheme(iconName);
}

QList<InstalledApp> scanInstalledApplications(const QStringList &applicationDirectories)
{
    // A private index: the shared one belongs to the main thread.
    DesktopEntryIndex index(folders(applicationDirectories));
    QList<InstalledApp> apps;
    for (const DesktopEntry &entry : index.entries()) {
        if (entry.noDisplay || entry.hidden)
            continue;
        // An entry without a type is kept; one of type "Link" is dropped.
        if (!entry.type.isEmpty() && entry.type != QLatin1String("Application"))
            continue;
        apps.append(appFrom(entry));
    }
    // "files" and "Files" compare equal, and the stable sort leaves them in index order.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp &a, const InstalledApp &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return apps;
}

InstalledApp installedApplication(const QString &id, const QStringList &applicationDirectories)
{
    // Identities never become paths that leave the folders.
    if (!id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String("..")) {
        for (const QString &folder : folders(applicationDirectories)) {
            const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".desktop");
            if (!QFileInfo(path).isFile())
                continue;
            // Unlike the scan, this accepts entries marked noDisplay and does not check the type.
            if (const auto entry = DesktopEntry::load(path, id); entry && !entry->hidden)
                return appFrom(*entry);
            // The first folder holding the file decides: if that entry is hidden or does not load,
            // later folders are not tried and the id stands in for the name.
            break;
        }
    }
    return {id, id, {}};
}

QList<InstalledApp> filterInstalledApplications(const QList<InstalledApp> &apps,
                                                const QStringList &ignoredIds,
                                                const QString &searchText)
{
    const QSet<QString> ignored(ignoredIds.begin(), ignoredIds.end());
    const QString search = searchText.toLower();
    QList<InstalledApp> kept;
    for (const InstalledApp &app : apps) {
        // Ids are compared exactly, case included; only the search ignores case, so "EDIT" finds
        // "Text Editor".
        if (ignored.contains(app.id))
            continue;
        if (!search.isEmpty() && !app.name.toLower().contains(search) &&
            !app.id.toLower().contains(search))
            continue;
        kept.append(app);
    }
    return kept;
}

} // namespace sw
