#include "sync/RetryBackoff.h"

#include <algorithm>

namespace sw {

std::chrono::milliseconds RetryBackoff::next(std::optional<std::chrono::milliseconds> serverAsked)
{
    // 5 s << 6 already passes the longest wait; stop counting there so it never overflows.
    const int doublings = std::min(m_failures, 6);
    m_failures = std::min(m_failures + 1, 1000);
    std::chrono::milliseconds wait = std::min(First * (1 << doublings), Longest);
    if (serverAsked)
        wait = std::max(wait, std::min(*serverAsked, Longest * 12));
    return wait;
}

} // namespace sw
