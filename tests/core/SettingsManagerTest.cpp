#include "core/SettingsManager.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "platform/memory/MemoryLoginItem.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Keeps the themes in the order they were applied, so a test can also see that no extra call was
// made.
class RecordingAppearance : public Appearance
{
public:
    void applyTheme(const QString &theme) override { themes.append(theme); }
    QStringList themes;
};

class SettingsManagerTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // The old manager goes first because it was given the old defaults by reference. References
    // from an earlier call dangle afterwards. The new UserDefaults is built before the old one is
    // destroyed, so values must be readable from the file without waiting for that destructor.
    SettingsManager &open()
    {
        settings.reset();
        defaults = std::make_unique<UserDefaults>(path());
        settings = std::make_unique<SettingsManager>(*defaults, &loginItem, &appearance);
        return *settings;
    }

    // Members are destroyed in reverse order, so settings goes before the objects it was given,
    // and the directory goes last.
    QTemporaryDir dir;
    MemoryLoginItem loginItem;
    RecordingAppearance appearance;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
};

TEST_F(SettingsManagerTest, FirstStartGivesRegisteredDefaults)
{
    SettingsManager &s = open();
    EXPECT_FALSE(s.launchAtLogin()) << "the login item's real state wins over the default";
    EXPECT_FALSE(s.syncEnabled());
    EXPECT_TRUE(s.monitorClipboard());
    EXPECT_FALSE(s.playSoundEffects());
    EXPECT_EQ(s.theme(), QStringLiteral("System"));
    EXPECT_EQ(s.ignoredAppBundleIDs(), (QStringList{QStringLiteral("com.apple.keychainaccess"),
                                                    QStringLiteral("com.apple.Passwords")}));
    EXPECT_EQ(s.historyHotkey(), hotkeyDictionary(0, 768));
    EXPECT_EQ(s.ocrHotkey(), hotkeyDictionary(50, 768));
    EXPECT_EQ(s.drawerHeight(), 308.0);
    EXPECT_EQ(s.maxHistorySize(), 0);
    // Adding or removing a registered default means changing this count.
    EXPECT_EQ(SettingsManager::registeredDefaults().size(), 25);

    // Changed behind the manager's back; the reopened one must pick up the new state.
    loginItem.setSystemState(true);
    EXPECT_TRUE(open().launchAtLogin());
}

TEST_F(SettingsManagerTest, ChangesPersistAndSignalBeforeStoring)
{
    SettingsManager &s = open();
    QSignalSpy willChange(&s, &SettingsManager::willChange);
    std::optional<qint64> seenWhileEmitting;
    QObject::connect(&s, &SettingsManager::maxHistorySizeChanged, [&](qint64 value) {
        EXPECT_EQ(value, 50);
        // Reads the getter from inside the signal: the argument is already 50 while the getter
        // still gives 0. An empty optional would not equal 0, so the check below also proves that
        // the handler ran.
        seenWhileEmitting = s.maxHistorySize();
    });
    s.setMaxHistorySize(50);
    EXPECT_EQ(seenWhileEmitting, 0) << "the stream delivers before the value is stored";
    // Checked before the other setters run, so the count belongs to this one change.
    EXPECT_EQ(willChange.count(), 1);
    s.setDrawerHeight(412.5);
    s.setTheme(QStringLiteral("Dark"));
    s.setLaunchAtLogin(true);
    // Comparing the whole list also shows that opening the manager applied no theme.
    EXPECT_EQ(appearance.themes, QStringList{QStringLiteral("Dark")});
    EXPECT_TRUE(loginItem.isEnabled());

    // From here on s refers to a destroyed manager and must not be used.
    SettingsManager &again = open();
    EXPECT_EQ(again.maxHistorySize(), 50);
    EXPECT_EQ(again.drawerHeight(), 412.5);
    EXPECT_EQ(again.theme(), QStringLiteral("Dark"));
}

TEST_F(SettingsManagerTest, UnusableStoredValuesFallBack)
{
    {
        // The inner scope destroys this object before open() creates its own on the same file.
        UserDefaults raw(path());
        // Neither a text key code nor, below, the fractional 1.5 is accepted, so both hotkeys fall
        // back to their registered defaults.
        raw.setValue(QStringLiteral("Stashwell.historyHotkey"),
                     QVariantMap{{QStringLiteral("keyCode"), QStringLiteral("a")},
                                 {QStringLiteral("modifiers"), 768}});
        raw.setValue(
            QStringLiteral("Stashwell.ocrHotkey"),
            QVariantMap{{QStringLiteral("keyCode"), 1.5}, {QStringLiteral("modifiers"), 768}});
        // An unknown extra key does not spoil a valid hotkey; it is kept and returned with the
        // rest.
        raw.setValue(QStringLiteral("Stashwell.pasteStackHotkey"),
                     QVariantMap{{QStringLiteral("keyCode"), 9},
                                 {QStringLiteral("modifiers"), 4096},
                                 {QStringLiteral("extra"), 1}});
        raw.setValue(QStringLiteral("Stashwell.ignoredAppBundleIDs"),
                     QVariantList{QStringLiteral("a"), 3});
        raw.setValue(QStringLiteral("Stashwell.theme"), QVariantList{});
    }
    SettingsManager &s = open();
    EXPECT_EQ(s.historyHotkey(), hotkeyDictionary(0, 768));
    EXPECT_EQ(s.ocrHotkey(), hotkeyDictionary(50, 768));
    HotkeyDictionary taken = hotkeyDictionary(9, 4096);
    taken.insert(QStringLiteral("extra"), 1);
    EXPECT_EQ(s.pasteStackHotkey(), taken);
    // One element that is not a string empties the whole list: neither "a" nor the registered
    // defaults survive.
    EXPECT_TRUE(s.ignoredAppBundleIDs().isEmpty());
    EXPECT_EQ(s.theme(), QStringLiteral("System"));
}

TEST_F(SettingsManagerTest, IgnoredApplicationsList)
{
    SettingsManager &s = open();
    QSignalSpy changed(&s, &SettingsManager::ignoredAppBundleIDsChanged);
    // Already in the registered defaults, so adding it again must not signal.
    s.addIgnoredApp(QStringLiteral("com.apple.Passwords"));
    EXPECT_EQ(changed.count(), 0);
    s.addIgnoredApp(QStringLiteral("org.example.Vault"));
    EXPECT_EQ(s.ignoredAppBundleIDs().last(), QStringLiteral("org.example.Vault"));
    s.removeIgnoredApp(QStringLiteral("not.listed"));
    EXPECT_EQ(changed.count(), 2) << "removing writes even when nothing was removed";
    // The setter takes duplicates as they are, and one removal then drops both copies of x.
    s.setIgnoredAppBundleIDs({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")});
    s.removeIgnoredApp(QStringLiteral("x"));
    EXPECT_EQ(s.ignoredAppBundleIDs(), QStringList{QStringLiteral("y")});
}

TEST_F(SettingsManagerTest, ResetHotkeysEmitsAllFive)
{
    SettingsManager &s = open();
    // Just this hotkey differs from its default, yet the reset must signal all five, in the order
    // checked below.
    s.setScreenshotHotkey(hotkeyDictionary(1, 256));
    QStringList order;
    QObject::connect(&s, &SettingsManager::historyHotkeyChanged,
                     [&] { order << QStringLiteral("history"); });
    QObject::connect(&s, &SettingsManager::pasteStackHotkeyChanged,
                     [&] { order << QStringLiteral("pasteStack"); });
    QObject::connect(&s, &SettingsManager::ocrHotkeyChanged,
                     [&] { order << QStringLiteral("ocr"); });
    QObject::connect(&s, &SettingsManager::screenshotHotkeyChanged,
                     [&] { order << QStringLiteral("screenshot"); });
    QObject::connect(&s, &SettingsManager::fullscreenScreenshotHotkeyChanged,
                     [&] { order << QStringLiteral("fullscreen"); });
    s.resetHotkeysToDefaults();
    EXPECT_EQ(order, (QStringList{QStringLiteral("history"), QStringLiteral("pasteStack"),
                                  QStringLiteral("ocr"), QStringLiteral("screenshot"),
                                  QStringLiteral("fullscreen")}));
    EXPECT_EQ(s.screenshotHotkey(), hotkeyDictionary(21, 768));
}

TEST_F(SettingsManagerTest, RemovedDomainGivesDefaultsAgain)
{
    open().setMonitorClipboard(false);
    // Goes through the same UserDefaults object the open manager uses. The stored false is gone,
    // so the reopened manager gives the registered true.
    defaults->removePersistentDomain();
    EXPECT_TRUE(open().monitorClipboard());
}

} // namespace
} // namespace sw
