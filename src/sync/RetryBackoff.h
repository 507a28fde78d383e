#pragma once

#include <chrono>
#include <optional>

namespace sw {

// The wait before retrying a request the server could not take (unreachable, busy, rate
// limited): 5 s after the first failure, doubling with each further one up to 5 minutes, and
// never shorter than a wait the server asked for. A success starts it over.
class RetryBackoff
{
public:
    static constexpr std::chrono::milliseconds First{5000};
    static constexpr std::chrono::milliseconds Longest{300'000};

    // Counts a failure and answers how long to wait before the next try.
    std::chrono::milliseconds next(std::optional<std::chrono::milliseconds> serverAsked = {});
    void reset() { m_failures = 0; }
    int failures() const { return m_failures; }

private:
    int m_failures = 0;
};

} // namespace sw
