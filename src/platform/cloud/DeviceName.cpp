/*
 * Finds a display name for this machine by trying the machine-info file, then the host name, then
 * a fixed word.
 */
#include "platform/cloud/DeviceName.h"

#include <QFile>
#include <QSysInfo>

namespace sw {

namespace {

QString prettyHostName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        // 16 is the length of "PRETTY_HOSTNAME=".
        QString value = line.mid(16).trimmed();
        // Only a matching pair of quotes is removed: "Living room" in quotes loses them, while a
        // lone quote stays.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // The first matching line decides; if its value is empty, deviceName falls back to the
        // host name.
        return value.trimmed();
    }
    return {};
}

} // namespace

QString deviceName(const QString &machineInfoPath)
{
    QString name = prettyHostName(machineInfoPath);
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

} // namespace sw
