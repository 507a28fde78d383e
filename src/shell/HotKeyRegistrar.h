#pragma once

#include "platform/HotKeyService.h"
#include "ui/HotkeyConfig.h"

#include <QObject>

#include <array>
#include <functional>
#include <initializer_list>

namespace sw {

class Scheduler;
class SettingsManager;

// The five global shortcuts, in the order they are registered at launch.
enum class GlobalShortcut { History, PasteStack, OCR, Screenshot, FullscreenScreenshot };

// Holds the five hot-key registrations: each is made from its setting (the shortcut's default
// when the stored value is unusable), made again on the turn after its setting changes (the new
// combination before the old one is released), and a press runs the shortcut's action on a later
// turn of the main queue. Actions may be set at any time; a press without one does nothing.
// Main thread only.
class HotKeyRegistrar : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    HotKeyRegistrar(HotKeyService &service, SettingsManager &settings, Scheduler &scheduler,
                    QObject *parent = nullptr);

    static HotkeyConfig defaultConfig(GlobalShortcut shortcut);

    // toggleDrawer, togglePasteStack, startTextCapture, startScreenshotCapture,
    // captureFullscreenScreenshot.
    void setAction(GlobalShortcut shortcut, Action action);

    void registerHistoryHotKey() { registerHotKey(GlobalShortcut::History); }
    void registerPasteStackHotKey() { registerHotKey(GlobalShortcut::PasteStack); }
    void registerOCRHotKey() { registerHotKey(GlobalShortcut::OCR); }
    void registerScreenshotHotKey() { registerHotKey(GlobalShortcut::Screenshot); }
    void registerFullscreenScreenshotHotKey()
    {
        registerHotKey(GlobalShortcut::FullscreenScreenshot);
    }
    // The five registrations in launch order.
    void registerAll();
    // Follows the five shortcut settings; call once, after the registrations.
    void observeHotkeySettings();

    // While suspended no combination is grabbed, so its keys reach our own windows (a shortcut
    // recorder listens); settings changed meanwhile are taken up on resuming.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // A press that reached one of our windows instead of the grab (a capture overlay holds the
    // keyboard): runs the one of these shortcuts whose combination it is, on a later turn as a
    // grabbed press would. Returns whether one matched.
    bool pressIfShortcut(quint32 keyCode, quint32 modifiers,
                         std::initializer_list<GlobalShortcut> among);

    // The shortcut as last registered, and whether the system took it.
    HotkeyConfig registeredConfig(GlobalShortcut shortcut) const;
    bool isRegistered(GlobalShortcut shortcut) const;

private:
    struct Registration
    {
        HotKeyHandle handle;
        HotkeyConfig config;
        Action action;
    };

    void registerHotKey(GlobalShortcut shortcut);
    HotkeyDictionary storedValue(GlobalShortcut shortcut) const;
    void keyDown(GlobalShortcut shortcut);

    HotKeyService &m_service;
    SettingsManager &m_settings;
    Scheduler &m_scheduler;
    std::array<Registration, 5> m_registrations;
    bool m_observing = false;
    bool m_suspended = false;
};

} // namespace sw
