/*
 * Loads an icon in two steps: a worker turns the path into candidate theme names, then render()
 * picks the first that yields an icon. Pictures are kept by names and size, so files of one type
 * share a lookup.
 */
#include "pastestack/ThemeFileIcons.h"

#include "platform/Scheduler.h"
#include "ui/FileIconTheme.h"

#include <QFileInfo>
#include <QIcon>

namespace sw {
namespace {

// The theme names to try for the file, best first; empty when the file is not there. Safe from
// any thread (QMimeDatabase is).
QStringList iconNamesFor(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    return fileTypeIconNames(path, info.isDir());
}

} // namespace

ThemeFileIcons::ThemeFileIcons(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

void ThemeFileIcons::load(const QUrl &url, QSize size, Completion done)
{
    // A URL that is not local becomes an empty path, so it still completes, with a null image.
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
    useFileIconTheme();
    QImage image;
    for (const QString &name : iconNames) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) {
            // At a ratio of 2, a size of 32 × 32 gives up to 64 × 64 pixels, sharp on dense
            // screens.
            image = icon.pixmap(size, 2.0).toImage();
            break;
        }
    }
    // A null image is kept as well, which spares repeating a search that found nothing.
    m_rendered.insert(key, image);
    return image;
}

} // namespace sw
