/*
 * Starts the program, builds the platform services as locals of main and passes them to one
 * AppDelegate, then runs the event loop. The order carries meaning: the early shortcut comes
 * before the QApplication, the instance lock before the services, and the services before the
 * delegate that uses them. The launch itself is queued, so it runs once the loop turns. On the way
 * out the delegate is told first, then the workers are waited for, and only then do the locals go,
 * in reverse order of their declaration.
 */
#include "platform/Clock.h"
#include "platform/HugePageHeap.h"
#include "platform/LoggingUpdater.h"
#include "platform/SessionBus.h"
#include "platform/SingleInstanceLock.h"
#include "platform/StoragePaths.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/XdgLoginItem.h"
#include "platform/cloud/CouchRecordStoreFactory.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/NetworkLinkMetadataProvider.h"
#include "platform/qt/QtScheduler.h"
#include "platform/qt/QtVideoFrameGrabber.h"
#include "platform/qt/TrayStatusItem.h"
#include "platform/tesseract/TesseractTextRecognizer.h"
#include "platform/x11/AtSpiPasswordFieldProbe.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11DisplayInstanceClaim.h"
#include "platform/x11/X11EarlyHotKey.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11ScreenCapturer.h"
#include "platform/x11/X11WindowServices.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeystrokePoster.h"
#include "preview/WebPageView.h"
#include "shell/AppDelegate.h"
#include "shell/StartShortcut.h"
#include "sync/CloudSyncEngine.h"
#include "ui/QtAppearance.h"

#include <QApplication>
#include <QThreadPool>
#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    const sw::StoragePaths paths = sw::StoragePaths::fromEnvironment();
    // Stands ahead of everything else in main, before a shortcut is taken, a lock is held or a
    // QApplication exists.
    sw::HugePageHeap::restartIfUseful(argv, paths.dataDir() + QStringLiteral("/history.json"));
    // The history shortcut is taken first of all, on a connection of our own (the application
    // takes a few hundred milliseconds to build on a loaded machine): a press made while the rest
    // starts opens the drawer once the launch is done, instead of going to whatever window has
    // the focus.
    sw::UserDefaults defaults(paths.configDir() + QStringLiteral("/defaults.json"));
    // An optional, because the early grab is not made for every command line and has to be dropped
    // in the middle of main, when the program's own connection takes over.
    std::optional<sw::X11EarlyHotKey> earlyShortcut;
    if (sw::X11EarlyHotKey::appliesTo(argc, argv)) {
        // The key comes from the stored settings, which is why defaults is built before this
        // point, ahead of the QApplication.
        const sw::HotkeyConfig history = sw::StartShortcut::storedConfig(defaults);
        earlyShortcut.emplace(history.carbonKeyCode, history.carbonModifiers);
    }
    // Has to stay ahead of the QApplication constructor in the next line.
    sw::WebPageView::prepareApplication();
    QApplication app(argc, argv);
    sw::SessionBus::neverStartOne();
    QApplication::setApplicationName(QStringLiteral("Stashwell"));
    QApplication::setDesktopFileName(QStringLiteral("com.varnhollow.Stashwell"));
    // A background program: closing a window must never end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Lives until main returns, so it outlasts the delegate and all the services below it.
    sw::SingleInstanceLock lock(paths.runtimeDir());
    switch (lock.tryLock()) {
    case sw::SingleInstanceLock::Result::Locked:
        break;
    // A second start ends with code 0, since the program the user asked for is there; the two
    // cases below are real failures and end with 1. Each of these returns also destroys
    // earlyShortcut, so its grab does not outlive the attempt.
    case sw::SingleInstanceLock::Result::HeldByAnotherInstance:
        std::fprintf(stderr, "Stashwell is already running.\n");
        return 0;
    case sw::SingleInstanceLock::Result::FolderNotOurs:
        std::fprintf(stderr, "Stashwell cannot start: %s is not a folder of this user.\n",
                     qPrintable(lock.folder()));
        return 1;
    case sw::SingleInstanceLock::Result::Failed:
        std::fprintf(stderr, "Stashwell cannot start: cannot lock %s.\n",
                     qPrintable(lock.folder()));
        return 1;
    }
    // Only the instance that got the lock comes this far, so a second start leaves before this
    // call.
    sw::StoragePaths::ensurePrivateDir(paths.dataDir());

    // The program's own connection takes the shortcut over; presses made until then count.
    sw::X11KeyboardLayout keyboard;
    sw::X11HotKeyService hotKeys(keyboard);
    // The callback receives the step that grabs the shortcut on the new connection and returns
    // whether the key was pressed in the meantime. It holds earlyShortcut by reference, which
    // works because that variable is declared earlier and so outlives startShortcut.
    sw::StartShortcut startShortcut(hotKeys, defaults,
                                    [&earlyShortcut](const std::function<void()> &grab) {
                                        // No early grab was made, or it has already been handed
                                        // over: grab at once and report no press.
                                        if (!earlyShortcut) {
                                            grab();
                                            return false;
                                        }
                                        // The grab runs inside handOver, while the early
                                        // connection still exists; the reset comes after it.
                                        // Reversing the two would leave a gap in which a press
                                        // goes to the focused window. The emptied optional sends
                                        // any later call through the branch above.
                                        const bool pressed = earlyShortcut->handOver(grab);
                                        earlyShortcut.reset();
                                        return pressed;
                                    });

    sw::QtScheduler scheduler;
    sw::SystemClock clock;
    sw::X11Pasteboard pasteboard(scheduler);
    sw::X11Workspace workspace;
    sw::XdgLoginItem loginItem;

    sw::QtAppearance appearance;
    sw::TrayStatusItem statusItem(scheduler);
    sw::XTestKeystrokePoster keystrokes(keyboard, scheduler);
    sw::LoggingUpdater updater;
    sw::X11ActiveWindow activeWindow;
    sw::X11WindowServices windows;
    sw::NetworkLinkMetadataProvider linkMetadata;
    sw::QtVideoFrameGrabber videoFrames(scheduler);
    sw::X11GlobalEventMonitor globalEvents;
    // Keys that went to the window before a hold are counted exactly up to its grab.
    keystrokes.setHoldStarted(
        [&globalEvents](xcb_connection_t *connection) { globalEvents.markHoldStart(connection); });
    // Keys the hold kept back are reported once, when they are typed again.
    keystrokes.setHoldEnded(
        [&globalEvents](xcb_connection_t *connection) { globalEvents.markHoldEnd(connection); });
    sw::X11DisplayInstanceClaim displayClaim;
    sw::X11ScreenCapturer screenCapturer;
    sw::TesseractTextRecognizer textRecognizer;
    sw::AtSpiPasswordFieldProbe passwordFields;
    passwordFields.start();
    sw::KeychainSecretStore keyring;
    sw::CouchRecordStoreFactory syncStores({.configDir = paths.configDir(),
                                            .zone = sw::CloudSyncEngine::ZoneName,
                                            .keyring = &keyring,
                                            .scheduler = scheduler});
    // Wraps the factory so that the delegate can ask for a store when it needs one, without
    // knowing its kind. It refers to syncStores, which therefore has to outlive the delegate.
    auto makeSyncStore = [&syncStores] { return syncStores.make(); };

    // Declared after the services it is given by reference or address, so it is destroyed before
    // them. A new service belongs above this line, and its initialiser must follow the order of
    // the members in PlatformServices, as C++ demands of designated initialisers.
    sw::AppDelegate delegate(sw::PlatformServices{.scheduler = scheduler,
                                                  .clock = clock,
                                                  .pasteboard = pasteboard,
                                                  .workspace = workspace,
                                                  .defaults = defaults,
                                                  .loginItem = &loginItem,
                                                  .appearance = &appearance,
                                                  .dataDir = paths.dataDir(),
                                                  .statusItem = &statusItem,
                                                  .hotKeys = &hotKeys,
                                                  .keystrokes = &keystrokes,
                                                  .updater = &updater,
                                                  .activeWindow = &activeWindow,
                                                  .keyboardLayout = &keyboard,
                                                  .windows = &windows,
                                                  .linkMetadata = &linkMetadata,
                                                  .videoFrames = &videoFrames,
                                                  .globalEvents = &globalEvents,
                                                  .screenCapturer = &screenCapturer,
                                                  .textRecognizer = &textRecognizer,
                                                  .passwordFields = &passwordFields,
                                                  .syncStore = makeSyncStore,
                                                  .displayClaim = &displayClaim});
    // aboutToQuit is sent as the event loop ends, before exec returns, so the delegate finishes
    // its work ahead of the waits at the end of main. With the delegate as context, the connection
    // ends with it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    sw::TerminationSignals signals;
    // A termination request becomes an ordinary quit, so it passes through aboutToQuit and the
    // waits below like any other exit.
    QObject::connect(&signals, &sw::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });

    // Queued, so the launch runs as the first work of the event loop instead of before it. A
    // quit() called during the launch then takes effect; called before exec, it would be lost.
    QMetaObject::invokeMethod(
        &delegate, [&delegate, &startShortcut] { startShortcut.launch(delegate); },
        Qt::QueuedConnection);
    const int code = app.exec();
    // Workers use the stores and hand results back through the scheduler: let them finish
    // before anything goes.
    scheduler.waitForWorkers();
    // The delegate and all services are still alive here, since locals are destroyed only after
    // the return.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
