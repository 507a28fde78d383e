#pragma once

#include <QString>

namespace sw {

// The program's update check, made once at start. Main thread only.
class Updater
{
public:
    virtual ~Updater() = default;
    // Checks, and returns what to tell the user of it.
    virtual QString checkForUpdates() = 0;
};

} // namespace sw
