#pragma once

#include <atomic>

namespace sw {

// What the disk or the file system can do to the history's files that a test cannot make
// happen on demand: a full or read-only folder, a file system without unnamed files or hole
// punching (FUSE, NFS). All off in the program; tests switch them on and off again.
struct StorageFaults
{
    // A history write fails with this errno before it writes anything (0: never).
    static inline std::atomic<int> historyWrite{0};
    // Keeping an unreadable history aside fails with this errno (0: never).
    static inline std::atomic<int> keepAside{0};
    // The folder has no unnamed files (O_TMPFILE): temporary files get names.
    static inline std::atomic<bool> noUnnamedFiles{false};
    // The file system cannot punch holes: freed bytes stay on disk.
    static inline std::atomic<bool> noHolePunching{false};
    // Writes into the store (or a file) of long texts fail (a full disk).
    static inline std::atomic<bool> longTextsFull{false};
};

} // namespace sw
