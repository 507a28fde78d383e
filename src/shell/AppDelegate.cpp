/*
 * Builds the application's long-lived objects and wires them together. The constructor makes the
 * settings, stores and services. The launch then creates the controllers in an order where later
 * ones take pointers or references to earlier ones. Controllers reach one another through
 * callbacks that hold a QPointer to the delegate and look up its members when called, so a
 * callback may name a controller that is created later. Some members stay null when the platform
 * lacks the matching service, and the forwarding methods test for that. At quit, the delegate ends
 * the undo window, informs sync, and then clears or saves the history.
 */
#include "shell/AppDelegate.h"

#include "platform/ActiveWindow.h"

#include "capture/FloatingOverlayPanel.h"
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LongTextFile.h"
#include "core/NetworkLinkMetadataService.h"
#include "core/Pinboard.h"
#include "core/PinboardManager.h"
#include "core/ProcessFlags.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "drawer/cards/CardStores.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "pastestack/PasteStackPanel.h"
#include "platform/DisplayInstanceClaim.h"
#include "platform/GlobalEventMonitor.h"
#include "platform/IdKey.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/LinkMetadataProvider.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "platform/WindowServices.h"
#include "preview/PreviewPanel.h"
#include "quickactions/QuickActionFeedback.h"
#include "quickactions/QuickActions.h"
#include "settings/OnboardingServices.h"
#include "settings/OnboardingView.h"
#include "settings/WelcomeWindowController.h"
#include "shell/CaptureController.h"
#include "shell/DrawerController.h"
#include "shell/HotKeyRegistrar.h"
#include "shell/ImageEditorWindows.h"
#include "shell/OtherInstanceNotice.h"
#include "shell/PasteSimulator.h"
#include "shell/PasteStackController.h"
#include "shell/PreviewWindows.h"
#include "shell/QuickActionsMenuProvider.h"
#include "shell/SettingsWindowController.h"
#include "shell/SnippetArchiveSource.h"
#include "shell/SnippetsController.h"
#include "shell/StatusItemController.h"
#include "shell/SyncController.h"
#include "shell/SyncStatusAdapter.h"
#include "shell/TransferActions.h"
#include "shell/TransferArchiveActions.h"
#include "snippets/SnippetsSettingsPane.h"
#include "transfer/PasteStoreReader.h"
#include "ui/HotkeyConfig.h"
#include "ui/HotkeyRecording.h"
#include "ui/KeyEvents.h"
#include "ui/SoundEffects.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sw {

namespace {

using namespace std::chrono_literals;

// A window manager's title bar, allowed for before it has framed the guide's window.
constexpr int AssumedTitleBarHeight = 30;

// The guide shows a shortcut's key caps in their own order (Ctrl, Alt, Super, Shift, the key).
QString shortcutText(const HotkeyDictionary &stored, const HotkeyConfig &fallback)
{
    // The caps are joined in the order keyCaps() returns them, so the caps Ctrl, Shift and V read
    // as "Ctrl+Shift+V".
    return HotkeyConfig::fromDictionary(stored, fallback).keyCaps().join(QLatin1Char('+'));
}

// Whether the program ran here before: a history, even an empty or unreadable one.
bool hasHistory(ClipboardManager &clipboard)
{
    // One of the three signs is enough. historySoFar() may be asked while loading is still going
    // on, the failed load stands for an unreadable history, and the file check catches a history
    // that was saved with no items in it.
    return !clipboard.historySoFar().isEmpty() || clipboard.historyStore().lastLoadFailed() ||
           QFileInfo::exists(clipboard.historyStore().filePath());
}

// The service owns the provider it is given; the program's provider belongs to the process entry.
class BorrowedLinkMetadataProvider : public LinkMetadataProvider
{
public:
    // Holds a plain reference, so the provider must outlive this wrapper. Destroying the wrapper,
    // as the service that owns it does, leaves the provider itself untouched.
    explicit BorrowedLinkMetadataProvider(LinkMetadataProvider &provider)
        : m_provider(provider)
    {
    }

    void fetch(const QUrl &url, std::chrono::milliseconds timeout, Completion completion) override
    {
        m_provider.fetch(url, timeout, std::move(completion));
    }

private:
    LinkMetadataProvider &m_provider;
};

// Chooses the service by what the platform offers. With no provider the silent service stands in,
// so callers get an object either way and need no null check. Otherwise the network service owns a
// wrapper around the borrowed provider.
std::unique_ptr<LinkMetadataService> makeLinkMetadataService(const PlatformServices &platform,
                                                             const LinkImageStore &store)
{
    if (!platform.linkMetadata)
        return std::make_unique<SilentLinkMetadataService>();
    return std::make_unique<NetworkLinkMetadataService>(
        std::make_unique<BorrowedLinkMetadataProvider>(*platform.linkMetadata), store,
        platform.scheduler);
}

} // namespace

// The order of the statements matters: some objects are built from ones made just above them. The
// clipboard manager is not made here but at the first call of clipboardManager(), which needs the
// settings, the stores and the link metadata service to be in place.
AppDelegate::AppDelegate(const PlatformServices &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
{
    m_settingsManager = std::make_unique<SettingsManager>(platform.defaults, platform.loginItem,
                                                          platform.appearance);
    m_pinboardManager = std::make_unique<PinboardManager>(platform.defaults);
    m_imageStore = std::make_unique<ImageStore>(platform.dataDir);
    m_rtfStore = std::make_unique<RTFStore>(platform.dataDir);
    m_linkImageStore = std::make_unique<LinkImageStore>(platform.dataDir);
    // Dereferences the link image store, so it has to follow the line that creates it.
    m_linkMetadataService = makeLinkMetadataService(platform, *m_linkImageStore);
    // What quick actions copy is not hidden from the monitor: it becomes a new clip.
    m_quickActionFeedback = std::make_unique<QuickActionFeedback>(platform.scheduler);
    // Takes the feedback object by dereferencing it, so that one must exist first.
    m_quickActions = std::make_unique<QuickActions>(QuickActionServices{
        platform.pasteboard, platform.workspace, *m_quickActionFeedback, platform.scheduler});
    m_snippets = std::make_unique<SnippetsController>(platform);
    // Built on the manager inside m_snippets, so the snippets controller comes first.
    m_snippetArchive = std::make_unique<SnippetArchiveSource>(m_snippets->manager());
    m_soundEffects = std::make_unique<SoundEffects>();
}

AppDelegate::~AppDelegate()
{
    // The notice is not held by a unique_ptr, so it is deleted by hand. When none was shown the
    // pointer is null, and deleting null does nothing.
    delete m_otherInstanceNotice.data();
}

// Creates the manager at the first call and returns the same one afterwards. Code that uses
// m_clipboardManager directly, such as installManagerCallbacks(), relies on this having been
// called before.
ClipboardManager &AppDelegate::clipboardManager()
{
    if (!m_clipboardManager) {
        m_clipboardManager = std::make_unique<ClipboardManager>(ClipboardServices{
            *m_settingsManager, m_platform.pasteboard, m_platform.workspace, m_platform.scheduler,
            m_platform.clock, *m_imageStore, *m_rtfStore, *m_linkImageStore, *m_linkMetadataService,
            m_platform.dataDir + QStringLiteral("/history.json")});
    }
    return *m_clipboardManager;
}

// Created at first use, like the clipboard manager, which this call also creates if it does not
// exist yet. The snippet archive is passed as a plain pointer and remains owned by the delegate.
TransferActions &AppDelegate::transferActions()
{
    if (!m_transferActions) {
        m_transferActions = std::make_unique<TransferActions>(
            TransferTargets{clipboardManager(), *m_pinboardManager, m_snippetArchive.get(),
                            *m_imageStore, *m_rtfStore},
            m_platform.scheduler, m_platform.clock);
    }
    return *m_transferActions;
}

// The order of the steps carries dependencies. The paste simulator precedes the paste stack, which
// passes its pointer on. The clipboard manager precedes the steps that use m_clipboardManager
// directly. The preview windows precede the drawer, whose closing signal is connected to them. The
// sync controller precedes the settings window, which gets a sync status source only if sync
// exists by then.
void AppDelegate::applicationDidFinishLaunching()
{
    m_settingsManager->applyTheme();
    // Working copies left by an import that was killed are removed at the next start.
    m_platform.scheduler.background([] { PasteStoreReader::sweepWorkingFolders(); });

    QPointer<AppDelegate> self(this);
    // Turns a member function into a callback that does nothing once the delegate is gone. Only
    // methods that take nothing and return void fit.
    const auto call = [self](void (AppDelegate::*operation)()) {
        return [self, operation] {
            if (self)
                (self.data()->*operation)();
        };
    };
    // Without a status item there is no menu and m_statusItemController stays null. The menu's
    // actions may name controllers that do not exist yet, because the methods behind them look
    // those up when called.
    if (m_platform.statusItem) {
        StatusItemDelegate menu;
        menu.showDrawer = call(&AppDelegate::showDrawer);
        menu.togglePasteStack = call(&AppDelegate::togglePasteStack);
        menu.startScreenshotCapture = call(&AppDelegate::startScreenshotCapture);
        menu.captureFullscreenScreenshot = call(&AppDelegate::captureFullscreenScreenshot);
        menu.startTextCapture = call(&AppDelegate::startTextCapture);
        menu.openSettings = call(&AppDelegate::openSettings);
        menu.showWelcome = call(&AppDelegate::showWelcome);
        // Written out because checkForUpdates() returns a QString, which does not match the void
        // signature that call() accepts. The returned text is dropped here.
        menu.checkForUpdates = [self] {
            if (self)
                self->checkForUpdates();
        };
        menu.quit = [] { QCoreApplication::quit(); };
        m_statusItemController = std::make_unique<StatusItemController>(
            *m_platform.statusItem, *m_settingsManager, m_platform.scheduler, std::move(menu));
    }
    registerHotKeys();
    claimDisplay();
    // Without a keystroke poster m_pasteSimulator stays null. Then simulatePaste() does nothing
    // and isSimulatingPaste() answers false.
    if (m_platform.keystrokes)
        m_pasteSimulator =
            std::make_unique<PasteSimulator>(*m_platform.keystrokes, m_platform.scheduler);

    // From here on m_clipboardManager is set. The paste stack, the manager callbacks and the
    // settings window below use the member without going through the accessor.
    ClipboardManager &clipboard = clipboardManager();
    createPasteStack();
    installManagerCallbacks();
    createPreviewWindows();
    m_syncController = std::make_unique<SyncController>(
        SyncControllerServices{m_platform, clipboard, *m_pinboardManager, *m_settingsManager,
                               *m_imageStore, *m_rtfStore, &m_snippets->manager()});
    createSettingsWindowController();
    createDrawerController();
    createCaptureController();
    // Pinboards keep only identifiers still in the history, once all of it is loaded; an empty
    // history prunes nothing.
    const auto prunePinboards = [this] {
        // Runs either at once or when loading has ended, see the branch below. Running it on a
        // half-read history would take items that are merely not loaded yet for deleted ones.
        ClipboardManager &manager = clipboardManager();
        // A history that could not be read whole: the pinboards' items may come back with it.
        if (manager.history().isEmpty() || manager.historyStore().lastLoadFailed())
            return;
        // The pinned ids the history still holds: a few lookups per item rather than a set of
        // every id, which for a large history costs the main thread milliseconds.
        IdSet pinned;
        // Example: the boards hold A and B, the history holds A and C. pinned becomes {A, B} and
        // ids becomes {A}, so B leaves its board, while C is skipped because no board refers to
        // it.
        for (const Pinboard &board : m_pinboardManager->pinboards()) {
            for (const QUuid &id : board.itemIds)
                pinned.insert(id);
        }
        // With nothing pinned there is nothing to prune, so the walk through the history is saved.
        if (pinned.isEmpty())
            return;
        IdSet ids;
        for (const ClipboardItem &item : manager.history()) {
            if (pinned.contains(item.id))
                ids.insert(item.id);
        }
        m_pinboardManager->pruneItemIds(ids);
    };
    // What could not be kept is said, not only logged: a dialog that does not block, read by a
    // screen reader as any alert.
    connect(&clipboard, &ClipboardManager::storageProblem, this, [](const QString &message) {
        // The box has no parent and no other owner. WA_DeleteOnClose frees it when the user closes
        // it, and show() returns at once where exec() would hold the caller up.
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Stashwell"),
                                    QStringLiteral("Some of the history could not be saved"),
                                    QMessageBox::Ok);
        box->setInformativeText(message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
    // Asked after the manager is created, so both cases are covered: a load still running prunes
    // at historyLoaded, a finished one prunes right here. The single-shot connection keeps a later
    // emission of the signal from pruning again.
    if (clipboard.isLoading()) {
        connect(&clipboard, &ClipboardManager::historyLoaded, this, prunePinboards,
                Qt::SingleShotConnection);
        // The rest of a large history waits until the launch and a drawer opened at once are
        // done.
        clipboard.readRestAfter(ClipboardManager::RestReadDelay);
    } else {
        prunePinboards();
    }
    // Defaults set aside as unreadable lost these flags, not the user's history: a second
    // tutorial and a second "Favorites" would land in it.
    if (m_platform.defaults.loadFailed() && hasHistory(clipboard)) {
        // Has to come before the test of HasSeenWelcomeKey below, which would otherwise start the
        // first launch. If the defaults failed to load but there is no history either, the flags
        // stay unset and the user gets the normal first launch.
        m_platform.defaults.setValue(HasSeenWelcomeKey, true);
        m_platform.defaults.setValue(HasSeededTutorialKey, true);
    }
    // The seeding has a flag of its own inside runFirstLaunch(), so if this flag is still unset at
    // a later start, the guide is shown again without a second set of tutorial items.
    if (!m_platform.defaults.boolForKey(HasSeenWelcomeKey))
        runFirstLaunch();
    // Another application taking the focus counts as a reason to close the drawer;
    // applicationDidResignActive() decides on the exceptions.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationInactive)
                    applicationDidResignActive();
            });
}

// Connects the global shortcuts to the delegate's methods. Those check for their controller at the
// time of the press, so the shortcuts can be registered before the drawer, the paste stack and the
// capture controller are made.
void AppDelegate::registerHotKeys()
{
    // m_hotKeys then stays null; the callbacks that use it in the capture and paste stack code
    // test for this.
    if (!m_platform.hotKeys)
        return;
    m_hotKeys = std::make_unique<HotKeyRegistrar>(*m_platform.hotKeys, *m_settingsManager,
                                                  m_platform.scheduler);
    QPointer<AppDelegate> self(this);
    const auto call = [self](void (AppDelegate::*operation)()) {
        return [self, operation] {
            if (self)
                (self.data()->*operation)();
        };
    };
    // The actions are set before registerAll(), so a shortcut has something to run from the moment
    // it is grabbed.
    m_hotKeys->setAction(GlobalShortcut::History, call(&AppDelegate::toggleDrawer));
    m_hotKeys->setAction(GlobalShortcut::PasteStack, call(&AppDelegate::togglePasteStack));
    m_hotKeys->setAction(GlobalShortcut::OCR, call(&AppDelegate::startTextCapture));
    m_hotKeys->setAction(GlobalShortcut::Screenshot, call(&AppDelegate::startScreenshotCapture));
    m_hotKeys->setAction(GlobalShortcut::FullscreenScreenshot,
                         call(&AppDelegate::captureFullscreenScreenshot));
    m_hotKeys->registerAll();
    m_hotKeys->observeHotkeySettings();
    // A recorder hears the keys only while nothing grabs them.
    m_hotKeys->setSuspended(HotkeyRecording::instance().isActive());
    // The signal reports changes from now on, and the call above covers a recording that is
    // already active. With the registrar as receiver, Qt drops the connection when the registrar
    // is destroyed.
    connect(&HotkeyRecording::instance(), &HotkeyRecording::activeChanged, m_hotKeys.get(),
            &HotKeyRegistrar::setSuspended);
}

// Ties the history to the pinboards in both directions: the manager asks whether an item is on a
// board, and items it purges are taken off the boards so that no identifier is left behind. Needs
// m_clipboardManager to exist, as it is dereferenced without a check.
void AppDelegate::installManagerCallbacks()
{
    QPointer<AppDelegate> self(this);
    m_clipboardManager->isItemProtected = [self](const QUuid &id) {
        return self && self->m_pinboardManager->containsItem(id);
    };
    m_clipboardManager->onItemsPurged = [self](const QList<QUuid> &ids) {
        if (self)
            self->m_pinboardManager->removeItemIds(ids);
    };
}

// Fills in the hooks through which the drawer reaches the rest of the application, creates it and
// connects its signals. The hooks are moved into the controller, so they must be complete before
// that point.
void AppDelegate::createDrawerController()
{
    QPointer<AppDelegate> self(this);
    DrawerHooks hooks;
    hooks.isWelcomeVisible = [self] { return self && self->isWelcomeVisible(); };
    hooks.simulatePaste = [self] {
        if (self)
            self->simulatePaste();
    };
    // Looks the preview windows up at each call instead of keeping their pointer. It gives null
    // once the delegate is gone, and the hooks below then answer false or do nothing.
    const auto previews = [self]() -> PreviewWindows * {
        return self ? self->m_previewWindows.get() : nullptr;
    };
    hooks.isPreviewVisible = [previews] { return previews() && previews()->isPreviewVisible(); };
    hooks.isPreviewEditing = [previews] { return previews() && previews()->isPreviewEditing(); };
    hooks.cancelPreviewEditing = [previews] {
        if (previews())
            previews()->cancelPreviewEditing();
    };
    hooks.closePreview = [previews] {
        if (previews())
            previews()->closePreview();
    };
    hooks.editSelectedItem = [previews] {
        if (previews())
            previews()->editSelectedItem();
    };
    hooks.isSharingPickerOpen = [] { return ProcessFlags::isSharingPickerOpen; };
    // Collects the windows that belong with the drawer. The list is built anew at each call, so
    // editors and thumbnails opened or closed since the last one are accounted for.
    hooks.companions = [self, previews] {
        DrawerCompanions companions;
        if (PreviewWindows *p = previews()) {
            companions.preview = p->previewWindow();
            for (QWidget *editor : p->richTextEditorWindows())
                companions.richTextEditors.append(editor);
        }
        if (self && self->m_settingsWindow)
            companions.settings = self->m_settingsWindow->window();
        // A click in the paste stack or a screenshot's thumbnail leaves the drawer open.
        if (self && self->m_pasteStack)
            companions.pasteStack = self->m_pasteStack->panel();
        if (self && self->m_capture) {
            for (const QPointer<FloatingOverlayPanel> &overlay :
                 self->m_capture->floatingOverlayWindows()) {
                // The overlays are held by QPointer, so one that was destroyed in the meantime
                // shows up as null and must be left out.
                if (overlay)
                    companions.floatingOverlays.append(overlay.data());
            }
        }
        // An image editor opened from the drawer keeps the keyboard when the drawer goes.
        if (self && self->m_imageEditors) {
            // Reads the member, not imageEditors(): asking for the companions should not create
            // the editor windows when no editor was ever opened.
            for (ImageEditorPanel *editor : self->m_imageEditors->windows())
                companions.imageEditors.append(editor);
        }
        return companions;
    };
    // Builds the view for one drawer panel and returns it without keeping it, so the caller takes
    // it over. The result is null when the delegate is gone or the panel has no clipboard manager,
    // and the caller has to allow for that.
    hooks.makeContent = [self](ContentPanel &panel) -> QWidget * {
        if (!self)
            return nullptr;
        AppDelegate &app = *self;
        // Every new panel is set up here, before it is shown.
        panel.setWindowServices(app.m_platform.windows);
        // Tested here because the manager is dereferenced when the view is created below.
        if (!panel.clipboardManager())
            return nullptr;
        ContentView::Hooks viewHooks = ContentView::panelHooks(panel);
        viewHooks.quickActions = makeQuickActionsProvider(*app.m_quickActions);
        viewHooks.playSound = [self](const QString &name) {
            if (self && self->m_soundEffects)
                self->m_soundEffects->play(name);
        };
        // The view's callbacks can run later than this function, so the panel is watched through a
        // QPointer and not captured by reference.
        QPointer<ContentPanel> drawerPanel(&panel);
        // The centre is measured from the panel's left edge, while the preview is placed in screen
        // coordinates. With the panel's left edge at 100 and a centre of 250, the preview is asked
        // for at 350.
        viewHooks.onPreview = [self, drawerPanel](const ClipboardItem &item, int index,
                                                  double centre) {
            if (self && drawerPanel && self->m_previewWindows)
                self->m_previewWindows->showPreview(item, index,
                                                    drawerPanel->geometry().left() + centre);
        };
        viewHooks.onEditItem = [self, drawerPanel](const ClipboardItem &item) {
            if (self && drawerPanel && self->m_previewWindows)
                self->m_previewWindows->openEditor(item, drawerPanel->editorFrame());
        };
        viewHooks.onOpenSettings = [self] {
            if (self)
                self->openSettings();
        };
        const CardStores stores{app.m_imageStore.get(),     app.m_rtfStore.get(),
                                app.m_linkImageStore.get(), &app.m_platform.workspace,
                                &app.m_platform.clock,      &app.m_platform.scheduler,
                                app.m_platform.videoFrames};
        // The services are given by position and must keep the order of the struct's fields.
        // m_drawer is still null while the controller below is being constructed, so a panel made
        // that early would get an empty paste target name.
        return new ContentView({*panel.clipboardManager(), panel.pinboardManager(),
                                panel.settings(), panel.navigationState(), app.m_platform.scheduler,
                                &app.m_platform.pasteboard, stores,
                                app.m_drawer ? app.m_drawer->pasteTargetName() : QString()},
                               std::move(viewHooks));
    };
    // The clipboard getter returns a reference and so cannot fall back on null as the hooks do. It
    // must not be called after the delegate is gone.
    m_drawer = std::make_unique<DrawerController>(
        DrawerServices{m_platform.scheduler, m_platform.clock, *m_settingsManager,
                       [self]() -> ClipboardManager & { return self->clipboardManager(); },
                       m_pinboardManager.get(), m_platform.activeWindow, &m_platform.workspace,
                       m_platform.keyboardLayout},
        std::move(hooks));
    // A shortcut pressed during the guide goes two ways: to the guide itself, if there is one, and
    // on to whoever listens to the delegate's own signal.
    connect(m_drawer.get(), &DrawerController::onboardingHotkeyPressed, this, [this] {
        if (m_welcomeController)
            m_welcomeController->onboardingHotkeyPressed();
        Q_EMIT onboardingHotkeyPressed();
    });
    // Connects the two objects directly, without the delegate in between. This is why
    // createPreviewWindows() has to run before this method.
    connect(m_drawer.get(), &DrawerController::drawerClosed, m_previewWindows.get(),
            &PreviewWindows::drawerDidClose);
    // A drawer opened while a large history still loads is there to be searched: its rest is
    // read as soon as the drawer is on screen, not at its time nor at the first key.
    connect(m_drawer.get(), &DrawerController::drawerOpened, this,
            [this] { clipboardManager().readRestAfter(std::chrono::milliseconds(0)); });
}

// Some services are passed as plain pointers to objects the delegate owns, so the preview windows
// must not use them after those objects are destroyed.
void AppDelegate::createPreviewWindows()
{
    QPointer<AppDelegate> self(this);
    PreviewServices preview{clipboardManager(), m_platform.scheduler};
    preview.pinboardManager = m_pinboardManager.get();
    preview.settings = m_settingsManager.get();
    preview.imageStore = m_imageStore.get();
    preview.rtfStore = m_rtfStore.get();
    preview.linkImageStore = m_linkImageStore.get();
    preview.workspace = &m_platform.workspace;
    preview.quickActions = m_quickActions.get();
    preview.windows = m_platform.windows;
    PreviewWindowServices services{preview, m_platform.clock, m_platform.keyboardLayout};
    // Looked up at call time because the drawer is created after the preview windows. Until then,
    // and once the delegate is gone, the answer is null.
    services.drawer = [self]() -> ContentPanel * {
        return self && self->m_drawer ? self->m_drawer->contentWindow() : nullptr;
    };
    services.hideDrawer = [self] {
        if (self)
            self->hideDrawer();
    };
    services.openImageEditor = [self](const QImage &image, const std::optional<QByteArray> &png,
                                      const QRect &frame) -> QWidget * {
        return self ? self->openImageEditor(image, png, frame) : nullptr;
    };
    m_previewWindows = std::make_unique<PreviewWindows>(std::move(services));
}

// Creates screen capture only where the platform can capture. Otherwise m_capture stays null, and
// the shortcuts and menu entries for screenshots and text capture do nothing.
void AppDelegate::createCaptureController()
{
    if (!m_platform.screenCapturer)
        return;
    QPointer<AppDelegate> self(this);
    CaptureHooks hooks;
    hooks.hideDrawer = [self] {
        if (self)
            self->hideDrawer();
    };
    hooks.closePasteStack = [self] {
        if (self && self->m_pasteStack)
            self->m_pasteStack->closePasteStack();
    };
    hooks.openEditor = [self](const ClipboardItem &item, const QRect &frame) {
        if (self && self->m_previewWindows)
            self->m_previewWindows->openEditor(item, frame);
    };
    // The capture side marks missing PNG data with an empty array, while openImageEditor() expects
    // an optional, so empty becomes nullopt here.
    hooks.openImageEditor = [self](const QImage &image, const QByteArray &png, const QRect &frame) {
        if (self)
            self->openImageEditor(image, png.isEmpty() ? std::nullopt : std::optional(png), frame);
    };
    // Lets a key event that reached a capture window act as a shortcut. The return value says
    // whether it did. Auto-repeat is turned away, so holding the key down does not trigger the
    // capture again and again.
    hooks.handleCaptureHotKey = [self](const QKeyEvent &event) {
        if (!self || !self->m_hotKeys || event.isAutoRepeat())
            return false;
        const std::optional<quint32> key =
            carbonKeyCodeByPosition(event, self->m_platform.keyboardLayout);
        // Only the three capture shortcuts are offered for a match; the history and paste stack
        // shortcuts are not triggered this way. If the key has no code, the test stops before the
        // registrar is asked.
        return key && self->m_hotKeys->pressIfShortcut(
                          *key, HotkeyConfig::carbonModifiersFromFlags(event.modifiers()),
                          {GlobalShortcut::OCR, GlobalShortcut::Screenshot,
                           GlobalShortcut::FullscreenScreenshot});
    };
    // Alt added to the screenshot shortcut (Alt+Shift+Super+4 by default): the thumbnails show
    // without the keyboard, and this is how a keyboard user reaches the newest one.
    hooks.grabThumbnailKey = [self](std::function<void()> action) -> HotKeyHandle {
        if (!self || !self->m_platform.hotKeys || !self->m_hotKeys)
            return {};
        // The shortcut is read when the key is grabbed, so a thumbnail shown after the user
        // changed it gets the new combination. The returned handle stands for the grab and goes to
        // the caller.
        const HotkeyConfig shot = self->m_hotKeys->registeredConfig(GlobalShortcut::Screenshot);
        return self->m_platform.hotKeys->registerHotKey(
            shot.carbonKeyCode, shot.carbonModifiers | CarbonModifier::Option, std::move(action));
    };
    m_capture = std::make_unique<CaptureController>(
        CaptureServices{m_platform.scheduler, m_platform.clock, m_platform.pasteboard,
                        *m_settingsManager,
                        [self]() -> ClipboardManager & { return self->clipboardManager(); },
                        *m_imageStore, m_platform.screenCapturer, m_platform.textRecognizer,
                        m_platform.windows, m_platform.activeWindow},
        std::move(hooks));
}

// Assembles the settings window and the sources its panes draw on. It passes m_clipboardManager as
// a plain pointer, so the manager must have been created before.
void AppDelegate::createSettingsWindowController()
{
    QPointer<AppDelegate> self(this);
    SettingsPaneServices services{*m_settingsManager, m_platform.scheduler, m_platform.clock};
    services.clipboardManager = m_clipboardManager.get();
    services.pinboardManager = m_pinboardManager.get();
    services.keyboardLayout = m_platform.keyboardLayout;
    services.workspace = &m_platform.workspace;
    services.panels = m_transferPanels;
    services.about.checkForUpdates = [self] { return self ? self->checkForUpdates() : QString(); };
    services.about.showSetupGuide = [self] {
        if (self)
            self->showSetupGuide();
    };
    services.about.quit = [] { QCoreApplication::quit(); };
    UserDefaults *defaults = &m_platform.defaults;
    // The flag is set before quit() so that applicationWillTerminate() takes the reset branch and
    // clears the history instead of saving it. The defaults are removed here and once more there,
    // which covers values written in between.
    services.about.quitAndReset = [defaults] {
        ProcessFlags::resetRequested = true;
        defaults->removePersistentDomain();
        QCoreApplication::quit();
    };
    // The services are moved into the window, so anything added to them has to be set above this
    // line.
    m_settingsWindow =
        std::make_unique<SettingsWindowController>(std::move(services), m_platform.windows);
    // The delegate owns the archive actions and the window gets a plain pointer. transferActions()
    // creates the shared object behind them if this is its first use.
    m_archiveActions = std::make_unique<TransferArchiveActions>(transferActions());
    m_settingsWindow->setArchiveActions(m_archiveActions.get());
    // The adapter refers to the sync controller, so it can be made only when that exists.
    // Otherwise the window is given no status source.
    if (m_syncController) {
        m_syncStatus = std::make_unique<SyncStatusAdapter>(*m_syncController);
        m_settingsWindow->setSyncStatusSource(m_syncStatus.get());
    }
    // Makes a new pane at each call and hands it to the caller. The snippet manager is fetched at
    // that time through the delegate.
    m_settingsWindow->setSnippetsPaneFactory([self]() -> QWidget * {
        return self ? new SnippetsSettingsPane(self->snippetManager()) : nullptr;
    });
}

// Seeds the history and a first pinboard once, then shows the guide. The two parts have separate
// flags, so the guide can appear again without seeding again.
void AppDelegate::runFirstLaunch()
{
    if (!m_platform.defaults.boolForKey(HasSeededTutorialKey)) {
        // The flag goes first, so a crash while seeding never seeds twice.
        m_platform.defaults.setValue(HasSeededTutorialKey, true);
        const std::optional<QUuid> first = clipboardManager().seedTutorialItems();
        // A user who already has pinboards keeps them as they are. Otherwise one board is made,
        // and the first tutorial item is put on it if the seeding returned an identifier; without
        // one the board stays empty.
        if (m_pinboardManager->pinboards().isEmpty()) {
            Pinboard favorites;
            favorites.name = QStringLiteral("Favorites");
            favorites.color = PinboardColor::Blue;
            m_pinboardManager->appendPinboard(favorites);
            if (first)
                m_pinboardManager->addItem(*first, favorites.id);
        }
    }
    showWelcome();
}

// False also when no controller exists, which is the case before the guide was first shown and
// after welcomeDidClose() released it.
bool AppDelegate::isWelcomeVisible() const
{
    return m_welcomeController && m_welcomeController->isVisible();
}

// Opens the guide, or brings it to the front when it is already open. Only in the first case is a
// new controller made, so a guide in progress keeps its state.
void AppDelegate::showWelcome()
{
    if (!isWelcomeVisible()) {
        OnboardingServices services;
        // The pointer is copied into the callback and may be null; the permission then reads as
        // not granted. The screen capture check below works the same way.
        KeystrokePoster *keystrokes = m_platform.keystrokes;
        services.isAccessibilityTrusted = [keystrokes] {
            return keystrokes && keystrokes->isTrusted();
        };
        WindowServices *windows = m_platform.windows;
        services.hasScreenCaptureAccess = [windows] {
            return windows && windows->canCaptureScreen();
        };
        SettingsManager *settings = m_settingsManager.get();
        // The setting is read whenever the text is asked for, so a shortcut changed while the
        // guide is open shows up at the next request. The same holds for the three texts that
        // follow.
        services.historyShortcutText = [settings] {
            return shortcutText(settings->historyHotkey(), HotkeyConfig::defaultHistory());
        };
        services.pasteStackShortcutText = [settings] {
            return shortcutText(settings->pasteStackHotkey(), HotkeyConfig::defaultPasteStack());
        };
        services.screenshotShortcutText = [settings] {
            return shortcutText(settings->screenshotHotkey(), HotkeyConfig::defaultScreenshot());
        };
        services.ocrShortcutText = [settings] {
            return shortcutText(settings->ocrHotkey(), HotkeyConfig::defaultOCR());
        };
        // The assignment destroys a controller left over from an earlier showing. That one is not
        // visible at this point, as the condition above has checked.
        m_welcomeController = std::make_unique<WelcomeWindowController>(
            m_platform.defaults, m_platform.scheduler, m_platform.clock, services);
        QPointer<AppDelegate> self(this);
        m_welcomeController->show(*m_settingsManager, [self] {
            if (self)
                self->welcomeDidClose();
        });
    }
    // Fetched after show() so that a newly made guide has had the chance to create its window.
    // Without one there is nothing to place or raise.
    QWidget *window = m_welcomeController->window();
    if (!window)
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame size includes the title bar and borders, so a size equal to the window's own
        // means that no frame is known yet. A window of 600 by 500 is then placed as if it were
        // 600 by 530.
        QSize frame = window->frameGeometry().size();
        // Until the window manager has framed the window once, its title bar is not known.
        if (frame == window->size())
            frame.rheight() += AssumedTitleBarHeight;
        // The drawer cannot take up more than the usable part of the screen. An opening height of
        // 900 on an area 800 high counts as 800.
        const double drawer = std::min(
            ContentPanel::openingHeight(m_settingsManager->drawerHeight()), double(area.height()));
        window->move(WelcomeWindowController::placement(frame, area, qRound(drawer)));
    }
    // Also reached when the guide was open already, so asking for it again lifts it above other
    // windows and gives it the focus.
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::welcomeDidClose()
{
    // The controller may still be on the stack that reported the close: release it a turn later.
    m_platform.scheduler.post(this, [this] { m_welcomeController.reset(); });
    // Opens the drawer half a second after the close. Both tasks name the delegate as their
    // context object.
    m_platform.scheduler.after(500ms, this, [this] { showDrawer(); });
}

// The settings window offers this entry, so it is closed first to keep it from standing in front
// of the guide.
void AppDelegate::showSetupGuide()
{
    if (m_settingsWindow)
        m_settingsWindow->closeSettings();
    showWelcome();
}

// An empty text means that there is no updater on this platform, or that the updater itself
// returned nothing.
QString AppDelegate::checkForUpdates()
{
    return m_platform.updater ? m_platform.updater->checkForUpdates() : QString();
}

void AppDelegate::toggleDrawer()
{
    if (m_drawer) {
        if (m_syncController)
            m_syncController->drawerShown();
        // A toggle counts as one request whether it opens or closes the drawer. The return below
        // keeps showDrawer() from counting it a second time.
        ++m_drawerRequests;
        m_drawer->toggleDrawer();
        return;
    }
    // Reached only while there is no drawer. Once there is one, the shortcut press is reported by
    // the drawer's own signal, connected in createDrawerController().
    if (isWelcomeVisible()) {
        m_welcomeController->onboardingHotkeyPressed();
        Q_EMIT onboardingHotkeyPressed();
    }
    showDrawer();
}

// Shows the drawer and counts the request. Without a drawer the request is still counted, and an
// open guide is told that the shortcut was pressed.
void AppDelegate::showDrawer()
{
    if (m_syncController)
        m_syncController->drawerShown();
    if (m_drawer) {
        ++m_drawerRequests;
        m_drawer->showDrawer();
        return;
    }
    if (isWelcomeVisible()) {
        m_welcomeController->onboardingHotkeyPressed();
        Q_EMIT onboardingHotkeyPressed();
    }
    ++m_drawerRequests;
}

void AppDelegate::hideDrawer()
{
    if (m_drawer)
        m_drawer->hideDrawer(false);
}

void AppDelegate::togglePasteStack()
{
    if (m_pasteStack)
        m_pasteStack->togglePasteStack();
}

SnippetManager &AppDelegate::snippetManager()
{
    return m_snippets->manager();
}

// Needs the clipboard manager, which is dereferenced here, and the paste simulator. The services
// are given by position, so a new field in the struct must be matched at the same place in this
// list.
void AppDelegate::createPasteStack()
{
    QPointer<AppDelegate> self(this);
    m_pasteStack = std::make_unique<PasteStackController>(PasteStackController::Services{
        *m_clipboardManager, m_platform.pasteboard, m_platform.scheduler, m_imageStore.get(),
        m_platform.windows, m_platform.globalEvents,
        [self] {
            if (self)
                self->hideDrawer();
        },
        [self] {
            if (self)
                self->simulatePaste();
        },
        [self] { return self && self->isSimulatingPaste(); }, m_platform.videoFrames,
        m_platform.keystrokes, m_platform.activeWindow,
        // Alt added to the stack's own shortcut (Alt+Shift+Super+C by default): the panel
        // shows without the keyboard, and this is how a keyboard user reaches it.
        [self](std::function<void()> action) -> HotKeyHandle {
            // An empty handle tells the caller that no key was grabbed, because the platform has
            // no global shortcuts or the delegate is gone.
            if (!self || !self->m_platform.hotKeys || !self->m_hotKeys)
                return {};
            // Read at each grab, so a shortcut changed in the settings is used the next time the
            // panel asks.
            const HotkeyConfig stack =
                self->m_hotKeys->registeredConfig(GlobalShortcut::PasteStack);
            return self->m_platform.hotKeys->registerHotKey(
                stack.carbonKeyCode, stack.carbonModifiers | CarbonModifier::Option,
                std::move(action));
        }});
    // The simulator goes in as a plain pointer and is null without a keystroke poster. It has to
    // be created before this method runs, or the snippets would be given null for good.
    m_snippets->installCallbacks(*m_pasteStack, m_pasteSimulator.get());
}

void AppDelegate::startScreenshotCapture()
{
    // m_capture is null where the screen cannot be captured, and also until the launch has created
    // it. The two methods below follow the same rule.
    if (m_capture)
        m_capture->startScreenshotCapture();
}

void AppDelegate::captureFullscreenScreenshot()
{
    if (m_capture)
        m_capture->captureFullscreenScreenshot();
}

void AppDelegate::startTextCapture()
{
    if (m_capture)
        m_capture->startTextCapture();
}

void AppDelegate::openSettings()
{
    if (m_settingsWindow)
        m_settingsWindow->openSettings();
}

ImageEditorPanel *AppDelegate::openImageEditor(const QImage &image,
                                               const std::optional<QByteArray> &pngData,
                                               const QRect &frame)
{
    // Missing PNG data is passed on as an empty array. The call to imageEditors() creates the
    // editor windows' owner if this is the first image opened.
    return imageEditors().open(image, pngData.value_or(QByteArray()), frame);
}

// Created at first use. Code that just wants to know about open editors tests m_imageEditors
// instead, so that the question does not create it.
ImageEditorWindows &AppDelegate::imageEditors()
{
    if (!m_imageEditors) {
        m_imageEditors = std::make_unique<ImageEditorWindows>(
            ImageEditorServices{m_platform.pasteboard, m_platform.scheduler, m_platform.clock,
                                m_platform.keyboardLayout},
            m_platform.activeWindow);
    }
    return *m_imageEditors;
}

// Hides the drawer when the application loses the focus, except while the guide, an image editor
// or a screenshot thumbnail is visible. Those are windows of this program that the user may be
// working with beside the drawer.
void AppDelegate::applicationDidResignActive()
{
    if (isWelcomeVisible())
        return;
    if (m_imageEditors && m_imageEditors->isAnyVisible())
        return;
    if (m_capture && m_capture->hasVisibleFloatingOverlay())
        return;
    hideDrawer();
}

// Settles which of several running instances on a display may watch the keys. The event monitor is
// allowed or stopped by the result, both now and whenever the claim changes hands. Without a claim
// object the monitor is left as it is.
void AppDelegate::claimDisplay()
{
    DisplayInstanceClaim *claim = m_platform.displayClaim;
    if (!claim)
        return;
    GlobalEventMonitor *monitor = m_platform.globalEvents;
    const bool holds = claim->claim();
    if (monitor)
        monitor->setAllowed(holds);
    // The monitor pointer is captured directly and may be null, in which case the change is just
    // logged.
    connect(claim, &DisplayInstanceClaim::holdsDisplayChanged, this, [monitor](bool holds) {
        if (monitor)
            monitor->setAllowed(holds);
        logLine(holds ? QStringLiteral("[Display] The other Stashwell on this display quit; this "
                                       "one now watches the keys")
                      : QStringLiteral("[Display] Another Stashwell took the keys on this "
                                       "display over"));
    });
    // The notice is shown only when the claim is refused at the start. Losing the display later
    // leads to a log line, not to a window.
    if (!holds)
        m_otherInstanceNotice = OtherInstanceNotice::show();
}

void AppDelegate::simulatePaste()
{
    if (m_pasteSimulator)
        m_pasteSimulator->simulatePaste();
}

bool AppDelegate::isSimulatingPaste() const
{
    // The paste stack asks this through a callback. Without a simulator no paste can be under way,
    // so the answer is false.
    return m_pasteSimulator && m_pasteSimulator->isSimulatingPaste();
}

// Finishes the history in a fixed order: end the undo window, tell sync, then clear or save.
// Saving before the undo window ends would leave the last deletions out of what is written as
// final.
void AppDelegate::applicationWillTerminate()
{
    // Makes a second call harmless to the data: clearing, saving and the message to sync happen
    // once per run.
    if (m_terminated)
        return;
    m_terminated = true;
    // Goes through the accessor, so a quit that comes before the launch was finished still has a
    // manager to work with.
    ClipboardManager &clipboard = clipboardManager();
    // Nothing can be undone after the quit: the deletions made in the last seconds are final,
    // and go to sync with the last push (sent at the next start).
    clipboard.endUndoWindow();
    if (m_syncController)
        m_syncController->applicationWillTerminate(ProcessFlags::resetRequested);
    // A reset takes precedence over the clear-on-quit setting. Passing true removes the pinned
    // items as well, whereas the branch below passes false and keeps them.
    if (ProcessFlags::resetRequested) {
        clipboard.clearHistoryNow(true);
        m_platform.defaults.removePersistentDomain();
    } else if (m_settingsManager->clearOnQuit()) {
        clipboard.clearHistoryNow(false); // pinned items stay
    } else {
        clipboard.saveNow(); // with the copies taken in and not applied yet
    }
    // Saved: what the exit lets go of needs no disk space given back one text at a time, nor
    // its memory handed back to the kernel range by range as the items go (the exit takes the
    // whole at once).
    LongTextFile::setProcessEnding(true);
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

} // namespace sw
