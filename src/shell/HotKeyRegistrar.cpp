/*
 * Turns stored shortcut settings into system-wide key grabs and routes each press to a callable. A
 * setting passes through a per-shortcut default into a config, which is kept in an array slot
 * together with its grab handle and action. Grabbed presses, presses handed in by our own windows
 * and setting changes all go through the scheduler, so none of them is handled inside the call
 * that reported it. Suspending drops the grabs but keeps configs and actions, which is what lets
 * resuming rebuild everything.
 */
#include "shell/HotKeyRegistrar.h"

#include "core/SettingsManager.h"
#include "platform/KeyCodes.h"
#include "platform/Scheduler.h"

namespace sw {
namespace {

// The enumerators count from 0 (History) to 4 (FullscreenScreenshot), matching the five slots of
// m_registrations. A new shortcut needs a larger array as well as a case in both switches.
size_t indexOf(GlobalShortcut shortcut)
{
    return size_t(shortcut);
}

} // namespace

HotKeyRegistrar::HotKeyRegistrar(HotKeyService &service, SettingsManager &settings,
                                 Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_settings(settings)
    , m_scheduler(scheduler)
{
}

HotkeyConfig HotKeyRegistrar::defaultConfig(GlobalShortcut shortcut)
{
    switch (shortcut) {
    case GlobalShortcut::History:
        return HotkeyConfig::defaultHistory();
    case GlobalShortcut::PasteStack:
        return HotkeyConfig::defaultPasteStack();
    case GlobalShortcut::OCR:
        return HotkeyConfig::defaultOCR();
    case GlobalShortcut::Screenshot:
        return HotkeyConfig::defaultScreenshot();
    case GlobalShortcut::FullscreenScreenshot:
        return HotkeyConfig::defaultFullscreenScreenshot();
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so
    // compilers can warn about a missing case.
    return HotkeyConfig::defaultHistory();
}

void HotKeyRegistrar::setAction(GlobalShortcut shortcut, Action action)
{
    m_registrations[indexOf(shortcut)].action = std::move(action);
}

HotkeyDictionary HotKeyRegistrar::storedValue(GlobalShortcut shortcut) const
{
    switch (shortcut) {
    case GlobalShortcut::History:
        return m_settings.historyHotkey();
    case GlobalShortcut::PasteStack:
        return m_settings.pasteStackHotkey();
    case GlobalShortcut::OCR:
        return m_settings.ocrHotkey();
    case GlobalShortcut::Screenshot:
        return m_settings.screenshotHotkey();
    case GlobalShortcut::FullscreenScreenshot:
        return m_settings.fullscreenScreenshotHotkey();
    }
    return {};
}

void HotKeyRegistrar::registerAll()
{
    registerHistoryHotKey();
    registerPasteStackHotKey();
    registerOCRHotKey();
    registerScreenshotHotKey();
    registerFullscreenScreenshotHotKey();
}

void HotKeyRegistrar::registerHotKey(GlobalShortcut shortcut)
{
    Registration &registration = m_registrations[indexOf(shortcut)];
    const HotkeyConfig config =
        HotkeyConfig::fromDictionary(storedValue(shortcut), defaultConfig(shortcut));
    // Recorded before the suspension check, so registeredConfig and pressIfShortcut use the new
    // combination even while nothing is grabbed.
    registration.config = config;
    if (m_suspended)
        return;
    // The assignment registers the new combination before it releases the previous one, so an
    // unchanged shortcut (a reset to defaults re-sends every value) never stops working. The
    // handle unregisters with this object, so the handler never runs after it.
    registration.handle =
        m_service.registerHotKey(config.carbonKeyCode, config.carbonModifiers, [this, shortcut] {
            m_scheduler.post(this, [this, shortcut] { keyDown(shortcut); });
        });
}

void HotKeyRegistrar::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    // Must change before registerAll below, because registerHotKey stops short of grabbing while
    // the flag is set.
    m_suspended = suspended;
    if (suspended) {
        for (Registration &registration : m_registrations)
            registration.handle.release();
    } else {
        // Reads all five settings again, so no list of changes made during the suspension is
        // needed.
        registerAll();
    }
}

bool HotKeyRegistrar::pressIfShortcut(quint32 keyCode, quint32 modifiers,
                                      std::initializer_list<GlobalShortcut> among)
{
    for (const GlobalShortcut shortcut : among) {
        const HotkeyConfig &config = m_registrations[indexOf(shortcut)].config;
        // Both sides are masked, so modifier bits outside CarbonModifier::All cannot prevent a
        // match. If two shortcuts share a combination, the one listed first in `among` runs.
        if (config.carbonKeyCode == keyCode &&
            (config.carbonModifiers & CarbonModifier::All) == (modifiers & CarbonModifier::All)) {
            m_scheduler.post(this, [this, shortcut] { keyDown(shortcut); });
            return true;
        }
    }
    return false;
}

void HotKeyRegistrar::keyDown(GlobalShortcut shortcut)
{
    // A copy, so an action that calls setAction for its own shortcut does not destroy the callable
    // that is still running.
    const Action action = m_registrations[indexOf(shortcut)].action;
    if (action)
        action();
}

void HotKeyRegistrar::observeHotkeySettings()
{
    // A second set of connections would register a shortcut twice for each change.
    if (m_observing)
        return;
    m_observing = true;
    // The settings announce a value before storing it; registering on a later turn reads the
    // stored one.
    const auto follow = [this](GlobalShortcut shortcut) {
        // Captures the shortcut by value, since the connections outlive this call.
        return [this, shortcut] {
            m_scheduler.post(this, [this, shortcut] { registerHotKey(shortcut); });
        };
    };
    connect(&m_settings, &SettingsManager::historyHotkeyChanged, this,
            follow(GlobalShortcut::History));
    connect(&m_settings, &SettingsManager::pasteStackHotkeyChanged, this,
            follow(GlobalShortcut::PasteStack));
    connect(&m_settings, &SettingsManager::ocrHotkeyChanged, this, follow(GlobalShortcut::OCR));
    connect(&m_settings, &SettingsManager::screenshotHotkeyChanged, this,
            follow(GlobalShortcut::Screenshot));
    connect(&m_settings, &SettingsManager::fullscreenScreenshotHotkeyChanged, this,
            follow(GlobalShortcut::FullscreenScreenshot));
}

HotkeyConfig HotKeyRegistrar::registeredConfig(GlobalShortcut shortcut) const
{
    // Also set when the grab failed or was released; isRegistered tells whether the grab is held.
    return m_registrations[indexOf(shortcut)].config;
}

bool HotKeyRegistrar::isRegistered(GlobalShortcut shortcut) const
{
    return m_registrations[indexOf(shortcut)].handle.isRegistered();
}

} // namespace sw
