/*
 * Keeps one line on disk, "salt digest id", and answers questions from a copy in memory. Questions
 * go through read(), which loads the file at most once; matches() then hashes the asked key with
 * the stored salt and compares digests.
 */
#include "core/DeletedClipMark.h"

#include "core/Log.h"
#include "platform/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace sw {

const QString DeletedClipMark::FileName = QStringLiteral("deleted-clip");

DeletedClipMark::DeletedClipMark(const QString &historyFilePath)
{
    if (!historyFilePath.isEmpty())
        m_path = QFileInfo(historyFilePath).dir().filePath(FileName);
}

QByteArray DeletedClipMark::digest(const QByteArray &salt, const QString &identityKey)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(identityKey.toUtf8());
    return hash.result().toHex();
}

bool DeletedClipMark::set(const QString &identityKey, const QUuid &id)
{
    if (m_path.isEmpty())
        return false;
    // From here on the copy in memory counts, so a later read() must not load the file over it.
    m_read = true;
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          salt.size() / 4);
    // The digest is taken over the salt's hex form, since that is what read() gets back from the
    // file.
    salt = salt.toHex();
    const QByteArray mark = digest(salt, identityKey);
    QString error;
    const QByteArray line = salt + ' ' + mark + ' ' + id.toByteArray(QUuid::WithoutBraces) + '\n';
    if (!writeFileAtomically(m_path, line, &error)) {
        logLine(QStringLiteral("[ClipboardManager] Could not note the deleted clip in %1: %2; a "
                               "crash before the next copy would take it in again")
                    .arg(m_path, error));
        m_mark.reset();
        return false;
    }
    m_mark.emplace(salt, mark);
    m_id = id;
    return true;
}

void DeletedClipMark::read()
{
    if (m_read)
        return;
    m_read = true;
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // A full line has 32 + 1 + 64 + 1 + 36 + 1 = 135 bytes, well within the limit.
    const QList<QByteArray> parts = file.read(256).trimmed().split(' ');
    if (parts.size() >= 2 && !parts[0].isEmpty() && parts[1].size() == 64) {
        m_mark.emplace(parts[0], parts[1]);
        if (parts.size() >= 3)
            m_id = QUuid::fromString(QLatin1StringView(parts[2]));
    }
}

bool DeletedClipMark::matches(const QString &identityKey)
{
    read();
    return m_mark && digest(m_mark->first, identityKey) == m_mark->second;
}

bool DeletedClipMark::isSet()
{
    read();
    return m_mark.has_value();
}

QUuid DeletedClipMark::deletedId()
{
    read();
    return m_mark ? m_id : QUuid();
}

void DeletedClipMark::clear()
{
    // isSet() loads the file first, so a mark left by an earlier run is removed too.
    if (!isSet())
        return;
    m_mark.reset();
    m_id = QUuid();
    QFile::remove(m_path);
}

} // namespace sw
