#include "shell/StartShortcut.h"

#include "core/SettingsManager.h"
#include "shell/AppDelegate.h"
#include "shell/HotKeyRegistrar.h"
#include "ui/HotkeyConfig.h"

#include <utility>

namespace sw {

StartShortcut::StartShortcut(HotKeyService &service, UserDefaults &defaults)
{
    // The stored shortcut as the delegate's settings will read it.
    const SettingsManager settings(defaults, nullptr, nullptr);
    const HotkeyConfig config = HotkeyConfig::fromDictionary(
        settings.historyHotkey(), HotKeyRegistrar::defaultConfig(GlobalShortcut::History));
    m_handle = service.registerHotKey(config.carbonKeyCode, config.carbonModifiers,
                                      [pressed = m_pressed] { *pressed = true; });
}

void StartShortcut::launch(AppDelegate &delegate)
{
    delegate.applicationDidFinishLaunching();
    m_handle.release();
    if (std::exchange(*m_pressed, false))
        delegate.toggleDrawer();
}

} // namespace sw
