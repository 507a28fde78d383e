/*
 * Sends each line to the installed sink, or to standard output with a newline when none is set.
 */
#include "platform/Log.h"

#include <QMutex>
#include <cstdio>

namespace sw {

namespace {

QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<void(const QString &)> &logSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

} // namespace

void logLine(const QString &line)
{
    QMutexLocker lock(&logMutex());
    if (logSink()) {
        // The sink runs with the non-recursive mutex held, so it must not call logLine() or
        // setLogSink() itself.
        logSink()(line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setLogSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&logMutex());
    logSink() = std::move(sink);
}

} // namespace sw
