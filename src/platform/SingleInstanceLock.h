#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace sw {

// Keeps a second copy of the program from running, so two monitors never write the same files.
// The lock lives in the runtime folder and goes away with the process, even after a crash.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString &runtimeDir);
    // False when another running instance holds the lock.
    bool tryLock();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace sw
