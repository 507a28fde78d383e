#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace sw {

// The processor time a process on this machine has been given so far, in nanoseconds. None
// when it cannot run now (stopped by a signal or a debugger, a zombie), is gone, or cannot be
// read: a wait for such a process learns nothing by waiting longer.
class ProcessRunTime
{
public:
    ProcessRunTime() = delete;

    static std::optional<quint64> of(qint64 pid);

    // From the texts of /proc/<pid>/stat and /proc/<pid>/schedstat (empty where the kernel has
    // none: the clock ticks of stat count then).
    static std::optional<quint64> parse(QByteArrayView stat, QByteArrayView schedstat,
                                        long ticksPerSecond);
};

} // namespace sw
