#pragma once

#include <QObject>

#include <memory>

namespace sw {

class Appearance;
class ClipboardManager;
class ImageStore;
class LinkImageStore;
class LinkMetadataService;
class LoginItem;
class PinboardManager;
class Pasteboard;
class RTFStore;
class Scheduler;
class SettingsManager;
class UserDefaults;
class Workspace;
class Clock;

// The platform objects the program runs on; the process entry makes the real ones, tests fakes.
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
};

// Creates, wires and tears down every manager of the program, in start-up order.
// Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(const PlatformServices &platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Saves (or clears) the history; run before the process exits, whatever ends it.
    void applicationWillTerminate();

    SettingsManager &settingsManager() { return *m_settingsManager; }
    PinboardManager &pinboardManager() { return *m_pinboardManager; }
    ClipboardManager &clipboardManager();

private:
    PlatformServices m_platform;
    void installManagerCallbacks();

    std::unique_ptr<SettingsManager> m_settingsManager;
    std::unique_ptr<PinboardManager> m_pinboardManager;
    std::unique_ptr<ImageStore> m_imageStore;
    std::unique_ptr<RTFStore> m_rtfStore;
    std::unique_ptr<LinkImageStore> m_linkImageStore;
    std::unique_ptr<LinkMetadataService> m_linkMetadataService;
    std::unique_ptr<ClipboardManager> m_clipboardManager;
    bool m_terminated = false;
};

} // namespace sw
