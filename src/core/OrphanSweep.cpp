/*
 * Clears leftovers from a folder: sweepOrphanFiles() supplies the rule for what stays, and
 * removeEntriesExcept() lists the folder once and deletes what that rule does not claim.
 */
#include "core/OrphanSweep.h"

#include "core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sw {

void removeEntriesExcept(const QString &folder, const std::function<bool(const QFileInfo &)> &keep)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (keep(entry))
            continue;
        // isDir() follows links, so a link to a folder needs the second test to be removed as a
        // link.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void sweepOrphanFiles(const QString &folder, const IdSet &liveIds, const QDateTime &now)
{
    removeEntriesExcept(folder, [&](const QFileInfo &entry) {
        // An entry whose time cannot be read counts as old; one exactly 300 s old goes.
        const QDateTime modified = entry.lastModified();
        // A time in the future gives a negative age and so counts as young.
        if (modified.isValid() &&
            std::chrono::milliseconds(modified.msecsTo(now)) < OrphanFileMinimumAge)
            return true;
        QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A leading dot does not start an extension: .abc keeps its whole name, while a.b.c
        // becomes a.b.
        if (dot > 0)
            name.truncate(dot);
        const auto id = parseUuid(name);
        return id && liveIds.contains(*id);
    });
}

} // namespace sw
