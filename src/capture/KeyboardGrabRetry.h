#pragma once

#include <chrono>

// A capture overlay asks for the keyboard until the window manager lets go of it: up to half a
// second, every 20 ms.
namespace sw::KeyboardGrabRetry {
inline constexpr int Attempts = 25;
inline constexpr std::chrono::milliseconds Interval{20};
} // namespace sw::KeyboardGrabRetry
