#pragma once

#include "core/SettingsManager.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

namespace sw {

class Scheduler;
class StatusItem;
struct HotkeyConfig;
struct StatusMenuEntry;

// What the menu reaches in the application delegate. A missing quit ends the Qt event loop.
struct StatusItemDelegate
{
    std::function<void()> showDrawer;
    std::function<void()> togglePasteStack;
    std::function<void()> startScreenshotCapture;
    std::function<void()> captureFullscreenScreenshot;
    std::function<void()> startTextCapture;
    std::function<void()> openSettings;
    std::function<void()> showWelcome;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
};

// The text of a stored shortcut as people read it ("Shift+Super+A"); empty when its key has no
// name.
using ShortcutTextProvider = std::function<QString(const HotkeyDictionary &)>;

// Owns the paperclip on the panel and its menu. The menu is rebuilt from the current settings
// every time it opens; the picture greys out and the tool tip changes while clipboard capture
// is paused, one turn after the setting changes. Main thread only.
class StatusItemController : public QObject
{
    Q_OBJECT
public:
    StatusItemController(StatusItem &statusItem, SettingsManager &settings, Scheduler &scheduler,
                         StatusItemDelegate delegate, ShortcutTextProvider shortcutText = {},
                         QObject *parent = nullptr);
    // Takes the item off the panel.
    ~StatusItemController() override;

    void menuNeedsUpdate();

    void openHistory();
    void openPasteStack();
    void takeScreenshot();
    void captureFullScreen();
    void captureText();
    void togglePause();
    void openSettings();
    void showSetupGuide();
    void checkForUpdates();
    void quit();

    // The paperclip, a monochrome template drawn from the bundled SVG.
    static QIcon paperclipIcon();

private:
    void deliverMonitoring(bool monitoring);
    void applyMonitoring(bool monitoring);
    QString shortcutText(const HotkeyDictionary &value, const HotkeyConfig &fallback) const;
    StatusMenuEntry entry(const QString &title, const char *symbol,
                          void (StatusItemController::*action)());

    StatusItem &m_statusItem;
    SettingsManager &m_settings;
    Scheduler &m_scheduler;
    StatusItemDelegate m_delegate;
    ShortcutTextProvider m_shortcutText;
};

} // namespace sw
