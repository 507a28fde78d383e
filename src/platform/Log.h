#pragma once

#include <QString>

#include <functional>

namespace sw {

// The program's few console lines ("[HistoryStore] Failed to load history: ..."), on standard
// output. Tests can replace the sink. Safe from any thread.
void logLine(const QString &line);
void setLogSink(std::function<void(const QString &)> sink);

} // namespace sw
