#include "shell/AppDelegate.h"

#include "core/ClipboardManager.h"
#include "core/HistoryStore.h"
#include "core/ItemText.h"
#include "core/LongTextFile.h"
#include "core/Pinboard.h"
#include "core/PinboardManager.h"
#include "core/ProcessFlags.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryHotKeyService.h"
#include "platform/memory/MemoryKeystrokePoster.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWindowServices.h"
#include "platform/memory/MemoryWorkspace.h"
#include "settings/OnboardingView.h"
#include "settings/PermissionsStep.h"
#include "settings/WelcomeWindowController.h"
#include "shell/DrawerController.h"
#include "shell/StartShortcut.h"
#include "support/SmallLoadSteps.h"
#include "ui/SoundEffects.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sw {
namespace {

using namespace std::chrono_literals;

class AppDelegateTest : public ::testing::Test
{
protected:
    // Drawer panels handed to deleteLater() go now, while the scheduler they use still exists.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LongTextFile::setProcessEnding(false);
    }

    // Launches as a returning user unless firstRun is asked for.
    std::unique_ptr<AppDelegate> launch(bool firstRun = false)
    {
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        if (!firstRun && !defaults->contains(AppDelegate::HasSeenWelcomeKey))
            defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
        PlatformServices services{
            scheduler, scheduler, pasteboard, workspace,
            *defaults, nullptr,   nullptr,    dir.filePath(QStringLiteral("data"))};
        services.hotKeys = &hotKeys;
        services.keystrokes = &keystrokes;
        services.windows = &windows;
        auto delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
        scheduler.runPending();
        return delegate;
    }

    void copyText(const QString &text)
    {
        PasteboardContent c;
        c.setString(PasteboardType::String, text);
        pasteboard.simulateCopy(c);
        scheduler.advance(500ms);
    }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryHotKeyService hotKeys;
    MemoryKeystrokePoster keystrokes;
    MemoryWindowServices windows;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(AppDelegateTest, PinnedItemsSurviveTheSizeCapAndStaleIdsArePrunedAtLaunch)
{
    auto app = launch();
    ClipboardManager &clipboard = app->clipboardManager();
    copyText(QStringLiteral("pinned"));
    const QUuid pinned = clipboard.history().first().id;
    Pinboard favourites;
    favourites.name = QStringLiteral("Favorites");
    favourites.color = PinboardColor::Blue;
    favourites.itemIds = {pinned, QUuid::createUuid()}; // the second id is in no history
    app->pinboardManager().appendPinboard(favourites);
    app->settingsManager().setMaxHistorySize(2);
    copyText(QStringLiteral("older"));
    copyText(QStringLiteral("newer"));
    ASSERT_EQ(clipboard.history().size(), 2);
    EXPECT_EQ(clipboard.history().first().content, QStringLiteral("newer"));
    EXPECT_EQ(clipboard.history().last().id, pinned);

    app->applicationWillTerminate();
    app.reset();
    app = launch();
    EXPECT_EQ(app->pinboardManager().pinboards().first().itemIds, QList<QUuid>{pinned});
}

TEST_F(AppDelegateTest, EmptyHistoryPrunesNothingAndTerminationSavesAtOnce)
{
    auto app = launch();
    Pinboard board;
    board.itemIds = {QUuid::createUuid()};
    app->pinboardManager().appendPinboard(board);
    app.reset();
    app = launch();
    EXPECT_EQ(app->pinboardManager().pinboards().first().itemIds.size(), 1);

    copyText(QStringLiteral("kept at quit"));
    app->applicationWillTerminate();
    QFile history(dir.filePath(QStringLiteral("data/history.json")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_TRUE(history.readAll().contains("kept at quit"));
}

// Once the quit saved the history, its long texts go with the process: the exit does not give
// their disk space back one text at a time (a third of a second for a large history).
TEST_F(AppDelegateTest, AQuitLeavesTheLongTextsDiskSpaceToTheExit)
{
    auto app = launch();
    copyText(QString(3 * ItemText::LongUnits, QLatin1Char('a')));
    copyText(QString(3 * ItemText::LongUnits, QLatin1Char('b')));
    ASSERT_TRUE(app->clipboardManager().history().first().content.isLong());
    app->applicationWillTerminate();
    EXPECT_FALSE(app->clipboardManager().history().first().content.isHeld())
        << "saved, the texts left memory";
    const quint64 givenBack = LongTextFile::givenBackCount();
    app.reset();
    EXPECT_EQ(LongTextFile::givenBackCount(), givenBack);

    // Nor does the memory the items free go back to the kernel piece by piece (glibc's heap;
    // AddressSanitizer brings an allocator of its own, which mallopt does not reach).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    std::vector<void *> blocks;
    for (int i = 0; i < 512; ++i)
        blocks.push_back(std::malloc(64 * 1024));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
    EXPECT_GE(mallinfo2().keepcost, size_t(16) << 20) << "the heap kept what was freed";
#endif
}

TEST_F(AppDelegateTest, ClearOnQuitKeepsOnlyPinnedItems)
{
    auto app = launch();
    copyText(QStringLiteral("pinned"));
    Pinboard board;
    board.itemIds = {app->clipboardManager().history().first().id};
    app->pinboardManager().appendPinboard(board);
    copyText(QStringLiteral("forgotten"));
    app->settingsManager().setClearOnQuit(true);
    app->applicationWillTerminate();
    app.reset();
    pasteboard.simulateCopy(PasteboardContent()); // or the next launch would capture it again
    app = launch();
    ASSERT_EQ(app->clipboardManager().history().size(), 1);
    EXPECT_EQ(app->clipboardManager().history().first().content, QStringLiteral("pinned"));
}

TEST_F(AppDelegateTest, FirstRunSeedsTutorialPinsFavoritesAndOpensGuide)
{
    auto app = launch(true);
    ClipboardManager &clipboard = app->clipboardManager();
    ASSERT_EQ(clipboard.history().size(), 14);
    ASSERT_EQ(app->pinboardManager().pinboards().size(), 1);
    const Pinboard &favorites = app->pinboardManager().pinboards().first();
    EXPECT_EQ(favorites.name, QStringLiteral("Favorites"));
    EXPECT_EQ(favorites.color, PinboardColor::Blue);
    ASSERT_EQ(favorites.itemIds.size(), 1);
    EXPECT_TRUE(defaults->boolForKey(AppDelegate::HasSeededTutorialKey));
    ASSERT_NE(app->welcomeController(), nullptr);
    ASSERT_TRUE(app->welcomeController()->isVisible());

    // The history shortcut during the guide is reported to it (twice for one press).
    QSignalSpy onboarding(app.get(), &AppDelegate::onboardingHotkeyPressed);
    ASSERT_EQ(hotKeys.press(0, 768), 1);
    scheduler.runPending();
    EXPECT_EQ(onboarding.count(), 2);

    // Closing the guide marks it seen and opens the drawer half a second later.
    const int before = app->drawerRequests();
    app->welcomeController()->window()->close();
    EXPECT_TRUE(defaults->boolForKey(AppDelegate::HasSeenWelcomeKey));
    scheduler.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(app->drawerRequests(), before);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(app->drawerRequests(), before + 1);
    EXPECT_EQ(app->welcomeController(), nullptr);
}

// The guide shows the history shortcut's key caps in their own order: Super before Shift.
TEST_F(AppDelegateTest, GuideKeyCapsFollowTheCapsOrder)
{
    auto app = launch(true);
    ASSERT_NE(app->welcomeController(), nullptr);
    OnboardingView *view = app->welcomeController()->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->historyKeyCaps(),
              (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("A")}));
    view->performPrimaryAction(); // on to the shortcut step
    EXPECT_EQ(view->primaryTitle(), QStringLiteral("Waiting for Super+Shift+A…"));
}

TEST_F(AppDelegateTest, GuideReturnsWithoutReseedingUntilSeen)
{
    auto app = launch(true);
    app->applicationWillTerminate();
    app.reset();
    app = launch(true); // the guide was never closed
    EXPECT_EQ(app->clipboardManager().history().size(), 14);
    ASSERT_NE(app->welcomeController(), nullptr);
    EXPECT_TRUE(app->welcomeController()->isVisible());
}

TEST_F(AppDelegateTest, FirstRunWithExistingPinboardsPinsNothing)
{
    {
        UserDefaults seed(dir.filePath(QStringLiteral("config/defaults.json")));
        PinboardManager existing(seed);
        Pinboard work;
        work.name = QStringLiteral("Work");
        existing.appendPinboard(work);
    }
    auto app = launch(true);
    ASSERT_EQ(app->pinboardManager().pinboards().size(), 1);
    EXPECT_EQ(app->pinboardManager().pinboards().first().name, QStringLiteral("Work"));
    EXPECT_TRUE(app->pinboardManager().pinboards().first().itemIds.isEmpty());
}

TEST_F(AppDelegateTest, HotKeysFollowSettingsAndPasteIsPosted)
{
    auto app = launch();
    EXPECT_EQ(hotKeys.press(0, 768), 1);
    scheduler.runPending();
    EXPECT_EQ(app->drawerRequests(), 1);
    app->settingsManager().setHistoryHotkey(hotkeyDictionary(9, 4096));
    scheduler.runPending();
    EXPECT_EQ(hotKeys.press(0, 768), 0);
    EXPECT_EQ(hotKeys.press(9, 4096), 1);
    app->settingsManager().resetHotkeysToDefaults();
    scheduler.runPending();
    EXPECT_EQ(hotKeys.press(0, 768), 1);

    app->simulatePaste();
    EXPECT_TRUE(app->isSimulatingPaste());
    scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(app->isSimulatingPaste());
}

TEST_F(AppDelegateTest, QuitAndResetClearsEverythingAndTheNextStartIsAFirstRun)
{
    auto app = launch();
    copyText(QStringLiteral("pinned too"));
    Pinboard board;
    board.itemIds = {app->clipboardManager().history().first().id};
    app->pinboardManager().appendPinboard(board);
    ProcessFlags::resetRequested = true;
    app->applicationWillTerminate();
    ProcessFlags::resetRequested = false;
    app.reset();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/history.json"))));
    pasteboard.simulateCopy(PasteboardContent());
    app = launch(true);
    EXPECT_EQ(app->clipboardManager().history().size(), 14) << "seeded again as a first run";
}

// The history shortcut, as stored or by default, is held from before the delegate exists: presses
// made while the program starts open the drawer once, when the launch is done; presses after it
// are the delegate's own. Held earlier still on a connection of its own, the shortcut is taken
// over from it, and its presses count the same.
TEST_F(AppDelegateTest, AHistoryShortcutPressedDuringTheStartOpensTheDrawerOnce)
{
    const struct
    {
        const char *what;
        std::optional<std::pair<quint32, quint32>> stored;
        int presses;
        // Whether it was held earlier, and pressed then.
        std::optional<bool> pressedEarlier = std::nullopt;
    } cases[] = {
        {"the default, pressed once", std::nullopt, 1},
        {"the default, pressed twice", std::nullopt, 2},
        {"one of the user's, pressed once", std::pair<quint32, quint32>{9, 4096}, 1},
        {"not pressed", std::nullopt, 0},
        {"held earlier and pressed then", std::nullopt, 0, true},
        {"held earlier, pressed then and after", std::nullopt, 1, true},
        {"held earlier, pressed only after", std::pair<quint32, quint32>{9, 4096}, 1, false},
        {"held earlier, not pressed", std::nullopt, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir.filePath(QStringLiteral("config/defaults.json")));
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
        const auto [key, modifiers] = c.stored.value_or(std::pair<quint32, quint32>{0, 768});
        if (c.stored)
            defaults->setValue(SettingsManager::key("historyHotkey"),
                               QVariantMap{{QStringLiteral("keyCode"), qint64(key)},
                                           {QStringLiteral("modifiers"), qint64(modifiers)}});
        int grabs = 0;
        StartShortcut::EarlierGrab earlier;
        if (c.pressedEarlier)
            earlier = [&](const std::function<void()> &grab) {
                // The earlier holder has let go: the service has none yet.
                EXPECT_EQ(hotKeys.press(key, modifiers), 0);
                grab();
                ++grabs;
                return *c.pressedEarlier;
            };
        StartShortcut start(hotKeys, *defaults, earlier);
        EXPECT_EQ(grabs, c.pressedEarlier ? 1 : 0);
        for (int i = 0; i < c.presses; ++i)
            EXPECT_EQ(hotKeys.press(key, modifiers), 1);
        const bool opens = c.presses > 0 || c.pressedEarlier.value_or(false);
        PlatformServices services{
            scheduler, scheduler, pasteboard, workspace,
            *defaults, nullptr,   nullptr,    dir.filePath(QStringLiteral("data"))};
        services.hotKeys = &hotKeys;
        auto app = std::make_unique<AppDelegate>(services);
        start.launch(*app);
        scheduler.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(app->drawerRequests(), opens ? 1 : 0);
        EXPECT_EQ(app->drawer()->contentWindow() != nullptr, opens);
        // The delegate's own registration is the only one left.
        EXPECT_EQ(hotKeys.press(key, modifiers), 1);
        scheduler.advance(std::chrono::milliseconds(500));
        EXPECT_EQ(app->drawer()->contentWindow() != nullptr, !opens);
        app->hideDrawer();
        scheduler.advance(std::chrono::milliseconds(500));
    }
}

// A drawer opened while a large history still loads is there to be searched: the rest is read
// once the drawer has slid in, before its time and before any key.
TEST_F(AppDelegateTest, ADrawerOpenedDuringALargeLoadReadsTheRestOnceOnScreen)
{
    const test::SmallLoadSteps inSteps;
    constexpr int Count = 200;
    {
        const RTFStore rtf(dir.filePath(QStringLiteral("data")));
        test::writeNumberedHistory(dir.filePath(QStringLiteral("data/history.json")), rtf,
                                   scheduler, Count);
    }
    auto app = launch();
    ClipboardManager &clipboard = app->clipboardManager();
    ASSERT_TRUE(clipboard.isLoading());
    QSignalSpy loaded(&clipboard, &ClipboardManager::historyLoaded);
    app->showDrawer();
    scheduler.advance(ContentPanel::SlideDuration / 2);
    EXPECT_TRUE(clipboard.isLoading()) << "read while the drawer slides in";
    scheduler.advance(ContentPanel::SlideDuration);
    EXPECT_FALSE(clipboard.isLoading());
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(clipboard.historySoFar().size(), Count);
    app->hideDrawer();
    scheduler.advance(500ms);
}

TEST_F(AppDelegateTest, HistoryShortcutOpensTheDrawerWithTheHistoryView)
{
    auto app = launch();
    copyText(QStringLiteral("shown in the drawer"));
    ASSERT_EQ(hotKeys.press(0, 768), 1);
    scheduler.advance(std::chrono::milliseconds(200));
    ASSERT_NE(app->drawer(), nullptr);
    QWidget *panel = app->drawer()->contentWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->findChild<ContentView *>(), nullptr);
    ASSERT_EQ(hotKeys.press(0, 768), 1); // the same shortcut puts it away
    scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(app->drawer()->contentWindow(), nullptr);
}

// Choosing with Return and copying with Ctrl+C play "Tink" when sound effects are on, through
// the delegate's own player; with the setting off, nothing plays.
TEST_F(AppDelegateTest, ChoosingAndCopyingPlayTheSoundWhenItIsOn)
{
    auto app = launch();
    app->soundEffects().setMuted(true);
    QSignalSpy played(&app->soundEffects(), &SoundEffects::played);
    copyText(QStringLiteral("chosen"));
    const auto keyInDrawer = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        ASSERT_EQ(hotKeys.press(0, 768), 1);
        scheduler.advance(200ms);
        ASSERT_NE(app->drawer()->contentWindow(), nullptr);
        QTest::keyClick(app->drawer()->contentWindow()->windowHandle(), key, modifiers);
        scheduler.advance(500ms);
        app->hideDrawer();
        scheduler.advance(500ms);
    };
    keyInDrawer(Qt::Key_C, Qt::ControlModifier);
    keyInDrawer(Qt::Key_Return, {});
    EXPECT_EQ(played.count(), 0);

    app->settingsManager().setPlaySoundEffects(true);
    keyInDrawer(Qt::Key_C, Qt::ControlModifier);
    keyInDrawer(Qt::Key_Return, {});
    ASSERT_EQ(played.count(), 2);
    EXPECT_EQ(played.at(0).at(0).toString(), QStringLiteral("Tink"));
    EXPECT_EQ(played.at(1).at(0).toString(), QStringLiteral("Tink"));
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// Unreadable defaults lost the first-run flags, not the history: no second tutorial, no second
// "Favorites", no guide; the unreadable file is kept.
TEST_F(AppDelegateTest, CorruptDefaultsWithAHistoryIsNoFirstRun)
{
    auto app = launch();
    copyText(QStringLiteral("my own copy"));
    app->applicationWillTerminate();
    app.reset();
    const QString path = dir.filePath(QStringLiteral("config/defaults.json"));
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("{\"Stashwell.hasSeenWelcome\": tr");
    }
    pasteboard.simulateCopy(PasteboardContent());

    for (int start = 0; start < 2; ++start) {
        app = launch(true); // nothing marks this start as a returning user's
        EXPECT_EQ(app->clipboardManager().history().size(), 1) << start;
        EXPECT_TRUE(app->pinboardManager().pinboards().isEmpty()) << start;
        EXPECT_EQ(app->welcomeController(), nullptr) << start;
        app->applicationWillTerminate();
        app.reset();
    }
    const QStringList kept = QDir(dir.filePath(QStringLiteral("config")))
                                 .entryList({QStringLiteral("defaults.json.corrupt-*")});
    EXPECT_EQ(kept.size(), 1);
}

TEST_F(AppDelegateTest, CorruptDefaultsWithoutAHistoryIsAFirstRun)
{
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    QFile damaged(dir.filePath(QStringLiteral("config/defaults.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not json");
    damaged.close();
    auto app = launch(true);
    EXPECT_EQ(app->clipboardManager().history().size(), 14);
    EXPECT_EQ(app->pinboardManager().pinboards().size(), 1);
}

// The window-system questions go to the platform's window services, never to the display itself.
TEST_F(AppDelegateTest, DrawerAndGuideAskThePlatformWindowServices)
{
    windows.setCanCaptureScreen(true);
    auto app = launch(true);
    ASSERT_NE(app->welcomeController(), nullptr);
    const auto *permissions = app->welcomeController()->window()->findChild<PermissionsStep *>();
    ASSERT_NE(permissions, nullptr);
    EXPECT_TRUE(permissions->screenRecordingGranted());

    app->welcomeController()->window()->close();
    scheduler.advance(std::chrono::milliseconds(700)); // the drawer opens after the guide
    ASSERT_NE(app->drawer()->contentWindow(), nullptr);
    EXPECT_TRUE(windows.isOnAllDesktops(app->drawer()->contentWindow()->windowHandle()));
}

} // namespace
} // namespace sw
