#include "core/OrphanSweep.h"

#include "core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sw {

void sweepOrphanFiles(const QString &folder, const QSet<QUuid> &liveIds, const QDateTime &now)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && modified.msecsTo(now) < 300000)
            continue;
        QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
        const auto id = parseUuid(name);
        if (id && liveIds.contains(*id))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace sw
