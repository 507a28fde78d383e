#pragma once

#include <QString>

#include <functional>

namespace sw {

// What the About pane's buttons reach in the shell. An empty action does nothing.
struct AboutActions
{
    // "Stashwell.checkForUpdates": returns what to tell the user of the check.
    std::function<QString()> checkForUpdates;
    // "Stashwell.showSetupGuide": the shell closes the settings window and opens the guide.
    std::function<void()> showSetupGuide;
    // The ordinary quit.
    std::function<void()> quit;
    // Quit & Reset: raise the reset flag, remove the stored defaults, then quit.
    std::function<void()> quitAndReset;
};

} // namespace sw
