#include "pastestack/ThemeFileIcons.h"

#include "platform/Scheduler.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace sw {
namespace {

// Without a desktop's icon theme Qt looks only in "hicolor", which holds no file-type icons:
// the freedesktop default theme stands in. Set before the first lookup, as Qt keeps its misses.
void useFallbackTheme()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory)) {
            if (!paths.contains(dir))
                paths.append(dir);
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(done);
}

// The theme names to try for the file, best first; empty when the file is not there. Safe from
// any thread (QMimeDatabase is).
QStringList iconNamesFor(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    const QMimeDatabase database;
    if (info.isDir())
        return {QStringLiteral("inode-directory"), QStringLiteral("folder")};
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return {type.iconName(), type.genericIconName()};
}

} // namespace

ThemeFileIcons::ThemeFileIcons(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void ThemeFileIcons::load(const QUrl &url, QSize size, Completion done)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    m_scheduler.background(
        [path] { return iconNamesFor(path); }, this,
        [this, size, done = std::move(done)](QStringList names) { done(render(names, size)); });
}

QImage ThemeFileIcons::render(const QStringList &iconNames, QSize size)
{
    if (iconNames.isEmpty())
        return {};
    const QString key =
        iconNames.join(u'|') + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height());
    if (auto it = m_rendered.constFind(key); it != m_rendered.constEnd())
        return *it;
    useFallbackTheme();
    QImage image;
    for (const QString &name : iconNames) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) {
            image = icon.pixmap(size, 2.0).toImage();
            break;
        }
    }
    m_rendered.insert(key, image);
    return image;
}

} // namespace sw
