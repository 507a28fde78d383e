/*
 * Shows a file in the desktop's file manager through the org.freedesktop.FileManager1 D-Bus
 * service, and opens the parent folder instead when the bus is not connected or the call fails.
 * reveal() does not wait for the reply; the fallback then runs from the reply handler.
 */
#include "platform/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace sw {
namespace {

void openParentFolder(const QString &path, const FileManagerReveal::OpenFolder &openFolder)
{
    const QString folder = FileManagerReveal::parentFolder(path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    openFolder(QUrl::fromLocalFile(folder));
}

} // namespace

FileManagerReveal::FileManagerReveal(QDBusConnection bus, OpenFolder openFolder)
    : m_bus(std::move(bus))
    , m_openFolder(openFolder ? std::move(openFolder) : OpenFolder(&QDesktopServices::openUrl))
{
}

void FileManagerReveal::reveal(const QString &path) const
{
    if (path.isEmpty())
        return;
    if (!m_bus.isConnected()) {
        openParentFolder(path, m_openFolder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(replyTimeout.count())));
    // The handler holds copies of the path and the function, so this object may be gone when the
    // reply comes. The watcher has no parent and must delete itself; a timeout arrives as an error
    // too.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, openFolder = m_openFolder](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             openParentFolder(path, openFolder);
                         finished->deleteLater();
                     });
}

// "/a/b/" gives "/a", "/a" and "/" give "/", and a bare name gives an empty string, for which no
// folder is opened.
QString FileManagerReveal::parentFolder(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

} // namespace sw
