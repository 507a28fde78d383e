#pragma once

namespace sw {

// The program's update check, made once at start. Main thread only.
class Updater
{
public:
    virtual ~Updater() = default;
    virtual void checkForUpdates() = 0;
};

} // namespace sw
