#pragma once

#include "platform/cloud/RecordStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace sw {

class ActiveWindow;
class Appearance;
class Clock;
class DisplayInstanceClaim;
class GlobalEventMonitor;
class HotKeyService;
class KeyboardLayout;
class KeystrokePoster;
class LinkMetadataProvider;
class LoginItem;
class PasswordFieldProbe;
class Pasteboard;
class Scheduler;
class ScreenCapturer;
class StatusItem;
class TextRecognizer;
class Updater;
class UserDefaults;
class VideoFrameGrabber;
class WindowServices;
class Workspace;

// The platform objects the program runs on: the process entry makes the real ones (the only place
// that picks a backend), tests make fakes. Each subsystem receives the ones it needs from here.
// The objects outlive everything made from them. A null pointer means "not on this platform":
// the feature that needs it does nothing or shows its placeholder.
struct PlatformServices
{
    Scheduler &scheduler;
    const Clock &clock;
    Pasteboard &pasteboard;
    Workspace &workspace;
    UserDefaults &defaults;
    LoginItem *loginItem = nullptr;
    Appearance *appearance = nullptr;
    QString dataDir;
    StatusItem *statusItem = nullptr;
    HotKeyService *hotKeys = nullptr;
    KeystrokePoster *keystrokes = nullptr;
    Updater *updater = nullptr;
    ActiveWindow *activeWindow = nullptr;
    const KeyboardLayout *keyboardLayout = nullptr;
    WindowServices *windows = nullptr;
    // Null: link previews are never fetched.
    LinkMetadataProvider *linkMetadata = nullptr;
    // Null: video cards show their placeholder.
    VideoFrameGrabber *videoFrames = nullptr;
    // Null: the paste stack never advances by itself and snippets never expand.
    GlobalEventMonitor *globalEvents = nullptr;
    // Null: screenshots and text capture do nothing.
    ScreenCapturer *screenCapturer = nullptr;
    // Null: text capture does nothing.
    const TextRecognizer *textRecognizer = nullptr;
    // Null: no field counts as a password field (snippets expand everywhere).
    PasswordFieldProbe *passwordFields = nullptr;
    // Makes the sync server's client each time sync starts. Empty: sync stays unavailable.
    std::function<std::unique_ptr<RecordStore>()> syncStore = {};
    // Null: this instance watches the keys whatever other instances on the display do.
    DisplayInstanceClaim *displayClaim = nullptr;
};

} // namespace sw
