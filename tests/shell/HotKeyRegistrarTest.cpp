/*
 * Checks how global shortcuts get from stored settings to registrations with a hotkey service, and
 * from a key press to an action. Each test prepares the defaults file or the service first, then
 * launches, because registration reads both at that moment. Presses and setting changes take
 * effect only when the manual scheduler runs its pending work, so a test can look at the state
 * before and after that turn. Results are read from the in-memory service, the registrar and a
 * list of the actions that ran.
 */
#include "shell/HotKeyRegistrar.h"
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryHotKeyService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

constexpr GlobalShortcut AllShortcuts[] = {GlobalShortcut::History, GlobalShortcut::PasteStack,
                                           GlobalShortcut::OCR, GlobalShortcut::Screenshot,
                                           GlobalShortcut::FullscreenScreenshot};

class HotKeyRegistrarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    }

    // Launch: settings from the defaults file, the five registrations, then the observers.
    HotKeyRegistrar &launch()
    {
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, nullptr);
        registrar = std::make_unique<HotKeyRegistrar>(service, *settings, scheduler);
        for (const GlobalShortcut shortcut : AllShortcuts) {
            // The action only records its shortcut, so the list shows which ones ran, how often
            // and in what order.
            registrar->setAction(shortcut, [this, shortcut] { actions.append(shortcut); });
        }
        registrar->registerAll();
        registrar->observeHotkeySettings();
        return *registrar;
    }

    // Asks the service rather than the registrar, so a registrar that misreports its own state
    // still fails the test.
    bool held(const HotkeyConfig &config) const
    {
        return service.isHeld(config.carbonKeyCode, config.carbonModifiers);
    }

    // Members are destroyed in reverse order: the registrar goes before the settings, scheduler
    // and service it was built with, and the directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    MemoryHotKeyService service;
    ManualScheduler scheduler;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<HotKeyRegistrar> registrar;
    QList<GlobalShortcut> actions;
};

TEST_F(HotKeyRegistrarTest, NoStoredShortcutsRegistersTheFiveDefaults)
{
    launch();
    for (const GlobalShortcut shortcut : AllShortcuts) {
        const HotkeyConfig config = HotKeyRegistrar::defaultConfig(shortcut);
        EXPECT_TRUE(held(config));
        EXPECT_TRUE(registrar->isRegistered(shortcut));
        EXPECT_EQ(registrar->registeredConfig(shortcut), config);
    }
    // The exact total rules out extra registrations, which the checks in the loop would miss.
    EXPECT_EQ(service.registrationCount(), 5);
}

TEST_F(HotKeyRegistrarTest, PressRunsTheActionOnALaterTurn)
{
    launch();
    EXPECT_EQ(service.press(8, 768), 1);
    EXPECT_TRUE(actions.isEmpty());
    scheduler.runPending();
    EXPECT_EQ(actions, QList<GlobalShortcut>{GlobalShortcut::PasteStack});

    // After the registrar is gone, a press already on its way does nothing.
    service.press(0, 768);
    // Destroyed between the press and the scheduler's turn, so the size stays 1 from the first
    // press.
    registrar.reset();
    scheduler.runPending();
    EXPECT_EQ(actions.size(), 1);
}

TEST_F(HotKeyRegistrarTest, UnusableStoredShortcutsFallBackToTheDefault)
{
    const QString key = SettingsManager::key("historyHotkey");
    // Unusable because the modifiers are missing.
    defaults->setValue(key, QVariantMap{{QStringLiteral("keyCode"), 11}});
    // Both entries are present here, but 1 << 40 does not fit in 32 bits.
    defaults->setValue(SettingsManager::key("ocrHotkey"),
                       QVariantMap{{QStringLiteral("keyCode"), 11},
                                   {QStringLiteral("modifiers"), qint64(1) << 40}});
    // A usable value stored beside the two bad ones: it must be kept, which shows that the
    // fallback is decided per shortcut.
    defaults->setValue(
        SettingsManager::key("screenshotHotkey"),
        QVariantMap{{QStringLiteral("keyCode"), 18}, {QStringLiteral("modifiers"), 4096 | 2048}});
    launch();
    EXPECT_EQ(registrar->registeredConfig(GlobalShortcut::History), HotkeyConfig::defaultHistory());
    EXPECT_EQ(registrar->registeredConfig(GlobalShortcut::OCR), HotkeyConfig::defaultOCR());
    EXPECT_EQ(registrar->registeredConfig(GlobalShortcut::Screenshot),
              (HotkeyConfig{18, 4096 | 2048}));
    // Nothing is written back.
    EXPECT_EQ(defaults->value(key).toMap().size(), 1);
}

TEST_F(HotKeyRegistrarTest, ChangedShortcutTakesOverOnTheNextTurn)
{
    launch();
    const HotkeyConfig replacement{11, 4096 | 512};
    settings->setHistoryHotkey(replacement.toDictionary());
    // Before the scheduler runs, the old combination is still held and the new one is not.
    EXPECT_TRUE(held(HotkeyConfig::defaultHistory()));
    EXPECT_FALSE(held(replacement));

    scheduler.runPending();
    EXPECT_FALSE(held(HotkeyConfig::defaultHistory()));
    EXPECT_TRUE(held(replacement));
    EXPECT_EQ(service.registrationCount(), 5);
    for (const GlobalShortcut other :
         {GlobalShortcut::PasteStack, GlobalShortcut::OCR, GlobalShortcut::Screenshot,
          GlobalShortcut::FullscreenScreenshot})
        EXPECT_TRUE(held(HotKeyRegistrar::defaultConfig(other)));

    // The action belongs to the shortcut, not the combination, so the new keys still run History.
    service.press(11, 4096 | 512);
    scheduler.runPending();
    EXPECT_EQ(actions, QList<GlobalShortcut>{GlobalShortcut::History});
}

TEST_F(HotKeyRegistrarTest, ResetToDefaultsNeverLetsAnUnchangedShortcutGo)
{
    launch();
    settings->setPasteStackHotkey(hotkeyDictionary(9, 768));
    // The change has to land before the reset; this is the one time the default paste stack
    // combination is let go.
    scheduler.runPending();

    // The reset sends all five values again, four of them unchanged.
    settings->resetHotkeysToDefaults();
    scheduler.runPending();
    for (const GlobalShortcut shortcut : AllShortcuts) {
        const HotkeyConfig config = HotKeyRegistrar::defaultConfig(shortcut);
        EXPECT_TRUE(held(config));
        // Counts releases, since a shortcut dropped and taken again would still look held at the
        // end. Paste stack goes default, 9 with 768, default, giving 1; the other four stay at 0.
        EXPECT_EQ(service.timesLetGo(config.carbonKeyCode, config.carbonModifiers),
                  shortcut == GlobalShortcut::PasteStack ? 1 : 0);
    }
    EXPECT_FALSE(held(HotkeyConfig{9, 768}));
    EXPECT_EQ(service.registrationCount(), 5);
}

TEST_F(HotKeyRegistrarTest, CombinationHeldElsewhereIsSilentlyWithoutEffect)
{
    // Taken before launch, so the History registration is the one that fails while the others go
    // through.
    service.takeByOtherProgram(0, 768);
    launch();
    EXPECT_FALSE(registrar->isRegistered(GlobalShortcut::History));
    EXPECT_TRUE(registrar->isRegistered(GlobalShortcut::PasteStack));
    EXPECT_EQ(service.press(0, 768), 0);
    scheduler.runPending();
    EXPECT_TRUE(actions.isEmpty());
}

} // namespace
} // namespace sw
