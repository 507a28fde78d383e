#include "platform/ProcessRunTime.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace sw {

namespace {

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

std::optional<quint64> ProcessRunTime::of(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    const QByteArray stat = readSmall(base + QStringLiteral("stat"));
    if (stat.isEmpty())
        return std::nullopt;
    return parse(stat, readSmall(base + QStringLiteral("schedstat")), ::sysconf(_SC_CLK_TCK));
}

std::optional<quint64> ProcessRunTime::parse(QByteArrayView stat, QByteArrayView schedstat,
                                             long ticksPerSecond)
{
    // The name, in parentheses, may hold spaces and parentheses itself: the fields start after
    // the last closing one.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.sliced(close + 1).toByteArray().simplified().split(' ');
    // state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt, utime,
    // stime: utime and stime are the 12th and 13th after the name.
    if (fields.size() < 13 || fields.at(0).size() != 1)
        return std::nullopt;
    switch (fields.at(0).at(0)) {
    case 'T': // stopped
    case 't': // stopped while traced
    case 'Z': // zombie
    case 'X': // dead
    case 'x':
        return std::nullopt;
    default:
        break;
    }
    // The scheduler's own count is in nanoseconds: a process given a few milliseconds a second
    // (nice 19 beside busy loops) shows its progress there long before a clock tick.
    if (!schedstat.isEmpty()) {
        bool ok = false;
        const quint64 ns =
            schedstat.toByteArray().simplified().split(' ').value(0).toULongLong(&ok);
        if (ok)
            return ns;
    }
    bool userOk = false;
    bool systemOk = false;
    const quint64 ticks = fields.at(11).toULongLong(&userOk) + fields.at(12).toULongLong(&systemOk);
    if (!userOk || !systemOk || ticksPerSecond <= 0)
        return std::nullopt;
    return ticks * (1000000000ULL / quint64(ticksPerSecond));
}

} // namespace sw
