#pragma once

#include <QtGlobal>

#include <optional>

#include <sys/types.h>

namespace sw {

// The user who owns the other end of a TCP connection this process accepted from this
// machine: the kernel is asked for the socket with the connection's two ends swapped (socket
// diagnostics over netlink, else /proc/net/tcp and tcp6). Nothing when the other end is gone
// (also when its socket outlives its process, closed, in TIME_WAIT: the kernel names root as
// its owner then), is not on this machine, or the kernel does not say. Linux only; safe from
// any thread.
std::optional<uid_t> loopbackPeerOwner(qintptr descriptor);

} // namespace sw
