/*
 * Grabs the history shortcut early and remembers a press in a shared flag, which launch() turns
 * into opening the drawer once the delegate is running.
 */
#include "shell/StartShortcut.h"

#include "core/SettingsManager.h"
#include "shell/AppDelegate.h"
#include "shell/HotKeyRegistrar.h"

#include <utility>

namespace sw {

StartShortcut::StartShortcut(HotKeyService &service, UserDefaults &defaults,
                             const EarlierGrab &earlier)
{
    const HotkeyConfig config = storedConfig(defaults);
    const auto grab = [&] {
        m_handle = service.registerHotKey(config.carbonKeyCode, config.carbonModifiers,
                                          [pressed = m_pressed] { *pressed = true; });
    };
    if (!earlier)
        grab();
    else if (earlier(grab))
        *m_pressed = true;
}

HotkeyConfig StartShortcut::storedConfig(UserDefaults &defaults)
{
    const SettingsManager settings(defaults, nullptr, nullptr);
    return HotkeyConfig::fromDictionary(settings.historyHotkey(),
                                        HotKeyRegistrar::defaultConfig(GlobalShortcut::History));
}

void StartShortcut::launch(AppDelegate &delegate)
{
    delegate.applicationDidFinishLaunching();
    m_handle.release();
    // Reading the flag also resets it, so one early press toggles the drawer once.
    if (std::exchange(*m_pressed, false))
        delegate.toggleDrawer();
}

} // namespace sw
