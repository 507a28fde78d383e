/*
 * Extends Qt's icon search once per process, then turns a path into candidate theme names and
 * takes the first one the theme can supply.
 */
#include "ui/FileIconTheme.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace sw {

void useFileIconTheme()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory)) {
            // Appended, so the paths Qt already had keep precedence; the check keeps a folder from
            // being listed twice.
            if (!paths.contains(dir))
                paths.append(dir);
        }
        QIcon::setThemeSearchPaths(paths);
        // A theme already set is kept unless it is the bare hicolor fallback.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

QStringList fileTypeIconNames(const QString &path, bool isDirectory)
{
    if (isDirectory)
        return {QStringLiteral("inode-directory"), QStringLiteral("folder")};
    const QMimeDatabase database;
    // An unknown extension still yields a valid type, application/octet-stream, so there are names
    // to try.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return {type.iconName(), type.genericIconName()};
}

QIcon fileTypeIcon(const QString &path, bool isDirectory)
{
    useFileIconTheme();
    for (const QString &name : fileTypeIconNames(path, isDirectory)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace sw
