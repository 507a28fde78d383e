#pragma once

#include <functional>
#include <memory>

namespace sw {

// A read lease on a file this process holds open read-only: the kernel tells us before any
// process (this one included) opens the file for writing or truncates it, and holds that process
// back until we let the lease go or the system's lease-break time (/proc/sys/fs/lease-break-time,
// 45 s by default) has passed. So a caller can keep what it still needs of the file's bytes
// before they change.
//
// One thread of the process waits for the kernel's word (a real-time signal sent to that thread
// alone, so no other thread ever sees it) and runs `broken` there, then lets the lease go.
// Where a lease would not see every writer, none is taken: on network and user-space file systems
// (NFS, SMB, FUSE, overlays) another machine or the layer below writes unseen, so only local
// disk file systems qualify. Safe from any thread.
class ReadLease
{
public:
    // Takes a lease on fd (open read-only, a regular file of ours); null where none can be had:
    // another file system, the file open for writing somewhere, not our file, leases turned off.
    // `broken` runs at most once, on the lease thread, before the writer goes on; it must not
    // wait for anything that may be waiting to open the file.
    static std::unique_ptr<ReadLease> take(int fd, std::function<void()> broken);

    // Lets the lease go; waits for `broken` when it is running on another thread.
    ~ReadLease();
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;

    // Whether the kernel has reported a writer (`broken` has started).
    bool isBroken() const;

    // Tests: treats every file system as local (a test folder may lie on an overlay).
    static void setAnyFileSystemForTesting(bool any);
    // Tests, and where leases cannot be trusted: takes none.
    static void setDisabledForTesting(bool disabled);

    struct Entry;

private:
    explicit ReadLease(std::shared_ptr<Entry> entry);
    std::shared_ptr<Entry> m_entry;
};

} // namespace sw
