#pragma once

namespace sw {

// Process-wide switches written by one window and read by another. Main thread only.
struct ProcessFlags
{
    // Set by "Quit & Reset" just before it quits: termination then clears everything.
    static inline bool resetRequested = false;
    // True while the preview's sharing picker is open.
    static inline bool isSharingPickerOpen = false;
};

} // namespace sw
