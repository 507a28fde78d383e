#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace sw {

// Keeps a second copy of the program from running for the same user, so two monitors never
// write the same files. The lock lives in the runtime folder and goes away with the process,
// even after a crash. That folder must be a real folder owned by us: one that another user
// made (a shared temporary folder lets anyone create any name) is refused, never used.
class SingleInstanceLock
{
public:
    enum class Result {
        Locked,
        HeldByAnotherInstance,
        FolderNotOurs, // a link, not a folder, or owned by another user
        Failed,        // the folder or the lock file cannot be made
    };

    explicit SingleInstanceLock(QString folder);

    Result tryLock();
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace sw
