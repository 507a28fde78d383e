/*
 * Asks the desktop's file manager over D-Bus to show a group of files selected, and opens their
 * deepest shared folder when that fails. The request is asynchronous, so the reply handler, not
 * the caller, decides whether the fallback runs. Both routes use one filtered list of absolute
 * paths.
 */
#include "platform/FileSelectionReveal.h"

#include "platform/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace sw {
namespace {

// Duplicates are dropped and the order of first appearance is kept.
QStringList absolutePaths(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths) {
        if (path.startsWith(u'/') && !out.contains(path))
            out.append(path);
    }
    return out;
}

void openCommonFolder(const QStringList &paths, const FileSelectionReveal::OpenFolder &openFolder)
{
    const QString folder = FileSelectionReveal::commonFolder(paths);
    // A folder that has gone by the time a late error arrives fails isDir(), so nothing opens.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    openFolder(QUrl::fromLocalFile(folder));
}

} // namespace

FileSelectionReveal::FileSelectionReveal(QDBusConnection bus, OpenFolder openFolder)
    : m_bus(std::move(bus))
    , m_openFolder(openFolder ? std::move(openFolder) : OpenFolder(&QDesktopServices::openUrl))
{
}

void FileSelectionReveal::reveal(const QStringList &paths) const
{
    const QStringList files = absolutePaths(paths);
    if (files.isEmpty())
        return;
    if (!m_bus.isConnected()) {
        openCommonFolder(files, m_openFolder);
        return;
    }
    QStringList uris;
    for (const QString &path : files)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(replyTimeout.count())));
    // The handler holds copies of the list and the opener, because this object may be gone when
    // the reply comes. The watcher has no parent and must delete itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [files, openFolder = m_openFolder](QDBusPendingCallWatcher *finished) {
                         // A reply that times out is reported as an error too.
                         if (finished->isError())
                             openCommonFolder(files, openFolder);
                         finished->deleteLater();
                     });
}

QString FileSelectionReveal::commonFolder(const QStringList &paths)
{
    std::optional<QStringList> common;
    for (const QString &path : absolutePaths(paths)) {
        const QStringList parts =
            FileManagerReveal::parentFolder(path).split(u'/', Qt::SkipEmptyParts);
        if (!common) {
            common = parts;
            continue;
        }
        // Whole names are compared and the shorter list ends the search: [a, b] against [a, b, d]
        // keeps [a, b], and [ab] against [a] keeps nothing, which yields "/".
        const auto [mismatch, ignored] =
            std::mismatch(common->begin(), common->end(), parts.begin(), parts.end());
        common->erase(mismatch, common->end());
    }
    if (!common)
        return {};
    return u'/' + common->join(u'/');
}

} // namespace sw
