/*
 * Runs the status item's controller against an in-memory item, with real settings kept in a
 * temporary file. start() builds the controller with a delegate whose operations merely note their
 * names in `calls`. From there control takes two paths: openMenu() makes the controller fill the
 * menu from the current settings and choose() runs an entry, while a change of the capture setting
 * reaches the icon and tool tip only when the scheduler runs its pending work. Tests therefore
 * reopen the menu to see new entries and call runPending() to see a new icon.
 */
#include "shell/StatusItemController.h"
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryStatusItem.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw {
namespace {

// The title is the same in both states; a check mark, not another wording, tells that capture is
// paused.
const QString kPause = QStringLiteral("Pause Clipboard Capture");
const QString kPaused = QStringLiteral("Stashwell (clipboard capture paused)");

// Renders a stored shortcut plainly so the test sees exactly what the controller passed.
QString renderShortcut(const HotkeyDictionary &value)
{
    // Both numbers are kept visible: key code 0 with modifiers 768 reads "key 0 mods 768".
    return QStringLiteral("key %1 mods %2")
        .arg(value.value(QStringLiteral("keyCode")))
        .arg(value.value(QStringLiteral("modifiers")));
}

// The controller works on the item, settings and scheduler, so it is declared last and destroyed
// first.
class StatusItemControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its settings.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, nullptr);
    }

    // Settings that should hold from the start must be changed before this call. By default
    // shortcut texts come out as raw numbers; passing nullptr gives the controller no provider and
    // brings out its own key names.
    StatusItemController &start(ShortcutTextProvider shortcutText = renderShortcut)
    {
        StatusItemDelegate delegate;
        // Makes one recorder per operation. The name is kept as a bare pointer, which is fine for
        // the string literals passed here because they last as long as the program.
        const auto record = [this](const char *name) {
            return [this, name] { calls.append(QLatin1String(name)); };
        };
        delegate.showDrawer = record("showDrawer");
        delegate.togglePasteStack = record("togglePasteStack");
        delegate.startScreenshotCapture = record("startScreenshotCapture");
        delegate.captureFullscreenScreenshot = record("captureFullscreenScreenshot");
        delegate.startTextCapture = record("startTextCapture");
        delegate.openSettings = record("openSettings");
        delegate.showWelcome = record("showWelcome");
        delegate.checkForUpdates = record("checkForUpdates");
        delegate.quit = record("quit");
        controller = std::make_unique<StatusItemController>(
            item, *settings, scheduler, std::move(delegate), std::move(shortcutText));
        return *controller;
    }

    // Finds an entry in the menu as last built, or null. Opening the menu builds the entries
    // again, so look the entry up after each opening instead of keeping the pointer. Separators
    // have an empty title and are never found by name.
    const StatusMenuEntry *entry(const QString &title) const
    {
        for (const StatusMenuEntry &e : item.menu()) {
            if (e.title == title)
                return &e;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    ManualScheduler scheduler;
    MemoryStatusItem item;
    QStringList calls;
    std::unique_ptr<StatusItemController> controller;
};

TEST_F(StatusItemControllerTest, MenuIsBuiltOnOpeningWithEntriesInOrder)
{
    start();
    EXPECT_TRUE(item.isVisible());
    EXPECT_TRUE(item.menu().isEmpty()) << "nothing is built before the first opening";

    struct Row
    {
        QString title; // empty for a separator
        QString symbol;
        QString shortcut;
    };
    // An empty row stands for a separator. Global shortcuts pass through renderShortcut and show
    // as numbers; "Ctrl+," and "Ctrl+Q" do not, as they are the menu's own keys.
    const QList<Row> expected{
        {"Open Clipboard History", "clipboard", "key 0 mods 768"},
        {"Open Paste Stack", "square.stack.3d.up", "key 8 mods 768"},
        {},
        {"Take Screenshot", "camera.viewfinder", "key 21 mods 768"},
        {"Capture Full Screen", "macwindow", "key 20 mods 768"},
        {"Vizi Rudivu (OCR)", "text.viewfinder", "key 50 mods 768"},
        {},
        {"Pause Clipboard Capture", "pause.circle", ""},
        {},
        {QString::fromUtf8("Settings\u2026"), "gearshape", "Ctrl+,"},
        {QString::fromUtf8("Setup Guide\u2026"), "questionmark.circle", ""},
        {QString::fromUtf8("Check for Updates\u2026"), "arrow.triangle.2.circlepath", ""},
        {},
        {"Quit Stashwell", "power", "Ctrl+Q"},
    };
    const QList<StatusMenuEntry> &menu = item.openMenu();
    // Must stop the test on a mismatch, because the loop uses the menu's index on both lists.
    ASSERT_EQ(menu.size(), expected.size());
    for (int i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].isSeparator, expected[i].title.isEmpty());
        EXPECT_EQ(menu[i].title, expected[i].title);
        EXPECT_EQ(menu[i].symbolName, expected[i].symbol);
        EXPECT_EQ(menu[i].shortcutText, expected[i].shortcut);
        // Compares two truth values, so it also fails when any entry besides the pause one can be
        // checked.
        EXPECT_EQ(menu[i].checkable, menu[i].title == kPause);
    }
    EXPECT_EQ(entry(QStringLiteral("Quit Stashwell"))->keySequence,
              QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(entry(QStringLiteral("Open Clipboard History"))->keySequence.isEmpty())
        << "global shortcuts are shown, not taken over by the menu";
}

TEST_F(StatusItemControllerTest, EachEntryReachesItsDelegateOperation)
{
    start();
    item.openMenu();
    // The pause entry is left out: it changes a setting and calls no delegate operation.
    const QList<std::pair<QString, QString>> table{
        {"Open Clipboard History", "showDrawer"},
        {"Open Paste Stack", "togglePasteStack"},
        {"Take Screenshot", "startScreenshotCapture"},
        {"Capture Full Screen", "captureFullscreenScreenshot"},
        {"Vizi Rudivu (OCR)", "startTextCapture"},
        {QString::fromUtf8("Settings\u2026"), "openSettings"},
        {QString::fromUtf8("Setup Guide\u2026"), "showWelcome"},
        {QString::fromUtf8("Check for Updates\u2026"), "checkForUpdates"},
        {"Quit Stashwell", "quit"},
    };
    for (const auto &[title, operation] : table) {
        // Cleared for each row, so the comparison also catches an entry that runs a second
        // operation or the same one twice.
        calls.clear();
        ASSERT_TRUE(item.choose(title)) << title.toStdString();
        EXPECT_EQ(calls, QStringList{operation}) << title.toStdString();
    }
    // Choosing history twice opens twice: it never toggles the drawer closed.
    calls.clear();
    item.choose(QStringLiteral("Open Clipboard History"));
    item.choose(QStringLiteral("Open Clipboard History"));
    EXPECT_EQ(calls, (QStringList{"showDrawer", "showDrawer"}));
}

TEST_F(StatusItemControllerTest, PauseFromMenuGreysItemOnLaterTurnAndResumeClearsIt)
{
    start();
    // Lets the start value arrive first, so that the greying seen later can only come from the
    // pause.
    scheduler.runPending();
    EXPECT_FALSE(item.appearsDisabled());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Stashwell"));

    item.openMenu();
    EXPECT_FALSE(entry(kPause)->checked);
    // Choosing the entry writes the setting within the call; the icon and tool tip wait for the
    // scheduler.
    item.choose(kPause);
    EXPECT_FALSE(settings->monitorClipboard());
    EXPECT_FALSE(item.appearsDisabled()) << "the item follows on a later turn";
    scheduler.runPending();
    EXPECT_TRUE(item.appearsDisabled());
    EXPECT_EQ(item.toolTip(), kPaused);
    // The check mark is set while the menu is built, so it takes another opening to see it.
    item.openMenu();
    EXPECT_TRUE(entry(kPause)->checked);
    EXPECT_EQ(entry(kPause)->title, kPause);

    item.choose(kPause);
    scheduler.runPending();
    EXPECT_TRUE(settings->monitorClipboard());
    EXPECT_FALSE(item.appearsDisabled());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Stashwell"));
    item.openMenu();
    EXPECT_FALSE(entry(kPause)->checked);
}

TEST_F(StatusItemControllerTest, FollowsSettingChangedElsewhereIncludingTheStartValue)
{
    // Changed before the controller exists, so there is no change to hear about; the controller
    // has to fetch the value itself.
    settings->setMonitorClipboard(false);
    start();
    // Until the scheduler runs, the item still looks as if capture were on.
    EXPECT_EQ(item.toolTip(), QStringLiteral("Stashwell"));
    scheduler.runPending();
    EXPECT_TRUE(item.appearsDisabled()) << "the current value arrives on the next turn";
    EXPECT_EQ(item.toolTip(), kPaused);

    settings->setMonitorClipboard(true);
    scheduler.runPending();
    EXPECT_FALSE(item.appearsDisabled());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Stashwell"));
}

TEST_F(StatusItemControllerTest, ShortcutsAreReadAgainOnEveryOpening)
{
    start();
    // This first opening matters: texts remembered from it would show up as stale in the second.
    item.openMenu();
    // Control-option-F5; a dictionary without its modifiers and one out of range (the defaults
    // apply); a mask with bits no menu shows; a key without a name (no shortcut at all).
    settings->setHistoryHotkey(hotkeyDictionary(96, 4096 | 2048));
    // Without modifiers the whole dictionary is dropped, not just the missing half: the text shows
    // the default key 8, not 11.
    settings->setPasteStackHotkey(HotkeyDictionary{{QStringLiteral("keyCode"), 11}});
    settings->setFullscreenScreenshotHotkey(hotkeyDictionary(-1, 768));
    // Only 256 and 512 survive of this mask, so the text reads 768.
    settings->setScreenshotHotkey(hotkeyDictionary(21, 256 | 512 | 65536 | 1));
    // renderShortcut never returns an empty text, so the empty one expected for key 52 means the
    // controller left the provider out.
    settings->setOcrHotkey(hotkeyDictionary(52, 256));
    item.openMenu();
    // The modifiers of the first row are 4096 + 2048 = 6144, passed on unchanged.
    const QList<std::pair<QString, QString>> expected{
        {"Open Clipboard History", "key 96 mods 6144"},
        {"Open Paste Stack", "key 8 mods 768"},
        {"Capture Full Screen", "key 20 mods 768"},
        {"Take Screenshot", "key 21 mods 768"},
        {"Vizi Rudivu (OCR)", ""},
    };
    for (const auto &[title, text] : expected)
        EXPECT_EQ(entry(title)->shortcutText, text) << title.toStdString();
}

TEST_F(StatusItemControllerTest, ShortcutTextsUseLinuxKeyNames)
{
    start(nullptr);
    // The same key 0 with two masks: 6144 becomes Ctrl+Alt, while the default history mask 768
    // becomes Shift+Super.
    settings->setPasteStackHotkey(hotkeyDictionary(0, 4096 | 2048)); // control-option-A
    item.openMenu();
    EXPECT_EQ(entry(QStringLiteral("Open Clipboard History"))->shortcutText,
              QStringLiteral("Shift+Super+A"));
    EXPECT_EQ(entry(QStringLiteral("Open Paste Stack"))->shortcutText,
              QStringLiteral("Ctrl+Alt+A"));
}

TEST_F(StatusItemControllerTest, ReleaseTakesItemOffPanelAndLateDeliveryIsDropped)
{
    start();
    item.openMenu();
    // A copy of the first entry's action, taken because the menu is emptied on release. It stands
    // for a click that arrives too late.
    const auto staleAction = item.menu().first().action;
    // Queues a delivery that is still waiting when the controller is destroyed on the next line.
    settings->setMonitorClipboard(false);
    controller.reset();
    EXPECT_FALSE(item.isVisible());
    EXPECT_TRUE(item.menu().isEmpty());
    scheduler.runPending();
    EXPECT_FALSE(item.appearsDisabled()) << "a value delivered after release changes nothing";
    calls.clear();
    // With the controller alive this would record "showDrawer"; afterwards the call must simply do
    // nothing.
    staleAction();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(StatusItemControllerTest, PaperclipIsAMonochromeTemplate)
{
    start();
    EXPECT_TRUE(item.isTemplate());
    // Drawn at a fixed size so that the pixel counts below have a known total of 32 * 32 = 1024.
    const QImage image = item.image().pixmap(QSize(32, 32)).toImage();
    ASSERT_FALSE(image.isNull()) << "the bundled paperclip must load";
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for each pixel that is more than about half opaque; faint edge pixels are not
            // counted.
            inked += c.alpha() > 128;
            EXPECT_EQ(c.red(), c.green()); // grey only: the panel decides the colour
        }
    }
    // The bounds are loose on purpose: above 20 rules out a blank picture, below 512 rules out a
    // filled square.
    EXPECT_GT(inked, 20);
    EXPECT_LT(inked, 32 * 32 / 2);
}

} // namespace
} // namespace sw
