#pragma once

#include "platform/HotKeyService.h"
#include "ui/HotkeyConfig.h"

#include <functional>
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
    // Holds the combination on a connection of its own from before the service existed: lets it
    // go around the service's grab (the function it is given) and tells whether it was pressed
    // meanwhile.
    using EarlierGrab = std::function<bool(const std::function<void()> &grab)>;

    // Grabs the history shortcut as the settings in defaults give it, taking it over from
    // `earlier` when one is given.
    StartShortcut(HotKeyService &service, UserDefaults &defaults, const EarlierGrab &earlier = {});

    // The history shortcut as the delegate's settings will read it from defaults.
    static HotkeyConfig storedConfig(UserDefaults &defaults);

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
