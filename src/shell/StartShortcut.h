#pragma once

#include "platform/HotKeyService.h"

#include <memory>

namespace sw {

class AppDelegate;
class UserDefaults;

// The history shortcut held from the program's first moments, before the delegate can open the
// drawer: a press made meanwhile is kept and acted on once the launch is done (launch()), so that
// a user who presses the shortcut as the program starts gets the drawer instead of nothing.
// Main thread only.
class StartShortcut
{
public:
    // Grabs the history shortcut as the settings in defaults give it.
    StartShortcut(HotKeyService &service, UserDefaults &defaults);

    // Whether the combination was pressed since it was grabbed (presses count once).
    bool wasPressed() const { return *m_pressed; }
    // Finishes the delegate's launch, which grabs the combination for itself, then lets it go
    // and opens the drawer as the shortcut does when it was pressed meanwhile; later presses are
    // the delegate's.
    void launch(AppDelegate &delegate);

private:
    // Shared with the handler, which the service may hold a moment longer.
    std::shared_ptr<bool> m_pressed = std::make_shared<bool>(false);
    HotKeyHandle m_handle;
};

} // namespace sw
