/*
 * Writes through a temporary file that replaces the target only on commit, so a failed write
 * leaves the old content in place.
 */
#include "platform/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

namespace sw {

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // Read before cancelWriting(), so the message describes the original failure.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace sw
