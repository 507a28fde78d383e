#pragma once

#include "platform/PlatformServices.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QImage;
class QWidget;

namespace sw {

class CaptureController;
class ClipboardManager;
class DrawerController;
class HotKeyRegistrar;
class ImageEditorPanel;
class ImageEditorWindows;
class ImageStore;
class LinkImageStore;
class LinkMetadataService;
class PasteSimulator;
class PasteStackController;
class PinboardManager;
class PreviewWindows;
class QuickActionFeedback;
class QuickActions;
class RTFStore;
class SettingsManager;
class SnippetArchiveSource;
class SnippetManager;
class SnippetsController;
class SoundEffects;
class SettingsWindowController;
class StatusItemController;
class SyncStatusAdapter;
class TransferArchiveActions;
class TransferPanels;
class TransferActions;
class SyncController;
class WelcomeWindowController;

// Creates, wires and tears down every manager of the program, in start-up order.
// Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static inline const QString HasSeenWelcomeKey = QStringLiteral("Stashwell.hasSeenWelcome");
    static inline const QString HasSeededTutorialKey =
        QStringLiteral("Stashwell.hasSeededTutorial");

    explicit AppDelegate(const PlatformServices &platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Saves (or clears) the history; run before the process exits, whatever ends it.
    void applicationWillTerminate();

    // Opens the first-run guide, or brings it forward.
    void showWelcome();
    // "Stashwell.showSetupGuide" and "Stashwell.checkForUpdates".
    void showSetupGuide();
    // What the check found, to tell the user; empty without an updater.
    QString checkForUpdates();

    // The history drawer at the bottom of the screen.
    void toggleDrawer();
    void showDrawer();
    void hideDrawer();
    // Entry points of the paste stack, screenshots, text recognition and settings; the features
    // fill them as they arrive.
    void togglePasteStack();
    void startScreenshotCapture();
    void captureFullscreenScreenshot();
    void startTextCapture();
    void openSettings();
    // Opens an image editor on the picture (the preview's Edit, the screenshot's Annotate) in
    // the given frame, in front with the keyboard; several can be open at once.
    ImageEditorPanel *openImageEditor(const QImage &image, const std::optional<QByteArray> &pngData,
                                      const QRect &frame);
    ImageEditorWindows &imageEditors();
    // The application stopped being active: the drawer goes unless a window that needs it stays.
    void applicationDidResignActive();

    // Posts Ctrl+V into the focused application (with the permission check).
    void simulatePaste();
    bool isSimulatingPaste() const;

    SettingsManager &settingsManager() { return *m_settingsManager; }
    PinboardManager &pinboardManager() { return *m_pinboardManager; }
    ClipboardManager &clipboardManager();
    WelcomeWindowController *welcomeController() const { return m_welcomeController.get(); }
    // The quick actions of the card menus and the preview's bar, with their one feedback.
    QuickActions &quickActions() { return *m_quickActions; }
    QuickActionFeedback &quickActionFeedback() { return *m_quickActionFeedback; }
    int drawerRequests() const { return m_drawerRequests; }
    DrawerController *drawer() const { return m_drawer.get(); }
    // Export, import and "Import from Paste", for the Storage pane; made on first use.
    TransferActions &transferActions();
    // The paste stack (made when launching has finished) and the snippets.
    PasteStackController *pasteStack() const { return m_pasteStack.get(); }
    SnippetManager &snippetManager();
    // The sound effects the drawer plays ("Tink" when an item is chosen or copied).
    SoundEffects &soundEffects() { return *m_soundEffects; }
    // The item preview and the rich-text editors.
    PreviewWindows *previewWindows() const { return m_previewWindows.get(); }
    // Screenshots and text recognition; null before launch or without a screen capturer.
    CaptureController *captureController() const { return m_capture.get(); }
    // Sync's hook-up; made at launch.
    SyncController *syncController() const { return m_syncController.get(); }
    SettingsWindowController *settingsWindow() const { return m_settingsWindow.get(); }
    // The file panels of the Storage pane, before launch; without them, the desktop's dialogs.
    void setTransferPanels(TransferPanels *panels) { m_transferPanels = panels; }

Q_SIGNALS:
    // "Stashwell.onboardingHotkeyPressed".
    void onboardingHotkeyPressed();

private:
    void installManagerCallbacks();
    void createDrawerController();
    void createPasteStack();
    void createPreviewWindows();
    void createCaptureController();
    void createSettingsWindowController();
    void registerHotKeys();
    // Watches keys only while no other instance on the display does.
    void claimDisplay();
    void runFirstLaunch();
    void welcomeDidClose();
    bool isWelcomeVisible() const;

    PlatformServices m_platform;
    std::unique_ptr<SettingsManager> m_settingsManager;
    std::unique_ptr<PinboardManager> m_pinboardManager;
    std::unique_ptr<ImageStore> m_imageStore;
    std::unique_ptr<RTFStore> m_rtfStore;
    std::unique_ptr<LinkImageStore> m_linkImageStore;
    std::unique_ptr<LinkMetadataService> m_linkMetadataService;
    std::unique_ptr<QuickActionFeedback> m_quickActionFeedback;
    std::unique_ptr<QuickActions> m_quickActions;
    std::unique_ptr<ClipboardManager> m_clipboardManager;
    std::unique_ptr<StatusItemController> m_statusItemController;
    std::unique_ptr<HotKeyRegistrar> m_hotKeys;
    std::unique_ptr<PasteSimulator> m_pasteSimulator;
    // The message that another instance watches the keys, while shown.
    QPointer<QWidget> m_otherInstanceNotice;
    std::unique_ptr<WelcomeWindowController> m_welcomeController;
    // Before the drawer: the drawer's hooks reach the previews while it goes.
    std::unique_ptr<PreviewWindows> m_previewWindows;
    std::unique_ptr<DrawerController> m_drawer;
    std::unique_ptr<SnippetsController> m_snippets;
    std::unique_ptr<SnippetArchiveSource> m_snippetArchive;
    // Uses the history, pinboards and snippets above: made after, destroyed before them.
    std::unique_ptr<TransferActions> m_transferActions;
    std::unique_ptr<ImageEditorWindows> m_imageEditors;
    std::unique_ptr<PasteStackController> m_pasteStack;
    std::unique_ptr<SoundEffects> m_soundEffects;
    std::unique_ptr<CaptureController> m_capture;
    std::unique_ptr<SyncController> m_syncController;
    // The settings window's views of the transfers and of sync.
    std::unique_ptr<TransferArchiveActions> m_archiveActions;
    TransferPanels *m_transferPanels = nullptr;
    std::unique_ptr<SyncStatusAdapter> m_syncStatus;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    int m_drawerRequests = 0;
    bool m_terminated = false;
};

} // namespace sw
