/*
 * Launches the whole application on in-memory platform services and drives its settings window as
 * a user would: by shortcut, drawer button, key press or clicks inside the panes. The fixture's
 * launch() builds the application, and settingsWindow() then reads the current window from the
 * controller, null while none is open. Nothing runs by itself here: scheduled work waits for the
 * ManualScheduler, and widgets released with deleteLater() stay until the test sends their
 * DeferredDelete events. The hot key and window services record what the application asked for, so
 * the tests can check grabs and window placement without a desktop.
 */
#include "shell/SettingsWindowController.h"

#include "core/ClipboardManager.h"
#include "core/ProcessFlags.h"
#include "core/SettingsManager.h"
#include "drawer/header/DrawerHeader.h"
#include "drawer/header/HeaderIconButton.h"
#include "drawer/panel/ContentPanel.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryHotKeyService.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWindowServices.h"
#include "platform/memory/MemoryWorkspace.h"
#include "settings/panes/AboutSettingsPane.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/ShortcutsSettingsPane.h"
#include "settings/window/SettingsWindow.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"
#include "snippets/SnippetsSettingsPane.h"
#include "ui/HotkeyRecorder.h"
#include "ui/HotkeyRecorderView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The application is declared last and so is destroyed before the services it was given. The
// defaults sit behind a pointer because launch() makes them anew from the same file, which lets
// one test play two program starts.
class SettingsWindowControllerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The application goes first, since closing it may leave widgets waiting for deletion,
        // which the next line then carries out. The flag belongs to the process and would
        // otherwise leak into the next test.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProcessFlags::resetRequested = false;
    }

    // Every launch uses the same directory, so a second one finds what the first stored. Reset
    // `app` before launching again, because the old UserDefaults is destroyed here. With
    // `firstRun` the welcome key is merely not written; a key already in the file still counts.
    std::unique_ptr<AppDelegate> launch(bool firstRun = false)
    {
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        if (!firstRun)
            defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
        PlatformServices services{
            scheduler, scheduler, pasteboard, workspace,
            *defaults, nullptr,   nullptr,    dir.filePath(QStringLiteral("data"))};
        services.hotKeys = &hotKeys;
        services.windows = &windows;
        auto delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
        scheduler.runPending();
        return delegate;
    }

    // Needs a launched `app`. Ask again after each open or close instead of keeping the result.
    SettingsWindow *settingsWindow() const { return app->settingsWindow()->window(); }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryHotKeyService hotKeys;
    MemoryWindowServices windows;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> app;
};

TEST_F(SettingsWindowControllerTest, OpenShowsOneWindowAndASecondOpenBringsItForward)
{
    app = launch();
    EXPECT_FALSE(settingsWindow());
    app->openSettings();
    // A QPointer turns null when the window is destroyed, which is how the test later tells a
    // freed window from a hidden one.
    QPointer<SettingsWindow> first = settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(windows.isOnAllDesktops(first->windowHandle()));
    // A section other than General shows whether the next open kept this window or started afresh.
    first->selectSection(SettingsSection::Storage);

    app->openSettings();
    EXPECT_EQ(settingsWindow(), first.data());
    EXPECT_EQ(first->selectedSection(), SettingsSection::Storage);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Only visible windows count, so a hidden leftover among the top-level widgets does not
    // matter.
    EXPECT_EQ(std::count_if(
                  windows.begin(), windows.end(),
                  [](QWidget *w) { return qobject_cast<SettingsWindow *>(w) && w->isVisible(); }),
              1);

    // Escape closes and releases it; the next open starts on General.
    QTest::keyClick(first.data(), Qt::Key_Escape);
    // The controller forgets the window at once, but the object itself may live until its deferred
    // deletion is delivered, hence the flush before the pointer is checked.
    EXPECT_FALSE(settingsWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    app->openSettings();
    ASSERT_TRUE(settingsWindow());
    EXPECT_EQ(settingsWindow()->selectedSection(), SettingsSection::General);
}

TEST_F(SettingsWindowControllerTest, CtrlCommaInOurWindowsOpensSettings)
{
    app = launch();
    // A bare widget stands for any window of the application; the shortcut must not depend on the
    // drawer having focus. The comma without Ctrl is tried first and must do nothing.
    QWidget somewhere;
    somewhere.show();
    QTest::keyClick(&somewhere, Qt::Key_Comma);
    EXPECT_FALSE(settingsWindow());
    QTest::keyClick(&somewhere, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(settingsWindow());
    EXPECT_TRUE(settingsWindow()->isVisible());
}

TEST_F(SettingsWindowControllerTest, TheDrawersSettingsButtonOpensSettingsAndTheDrawerStays)
{
    app = launch();
    app->showDrawer();
    scheduler.runPending();
    ContentPanel *panel = app->drawer()->contentWindow();
    ASSERT_TRUE(panel);
    auto *header = panel->findChild<DrawerHeader *>();
    ASSERT_TRUE(header);
    header->settingsButton()->click();
    scheduler.runPending();
    ASSERT_TRUE(settingsWindow());
    EXPECT_TRUE(settingsWindow()->isVisible());
    // Leaves time for a delayed hide to happen. Comparing the panel pointer also rules out a
    // drawer that closed and was built again.
    scheduler.advance(100ms);
    EXPECT_EQ(app->drawer()->contentWindow(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(SettingsWindowControllerTest, SetupGuideClosesTheSettingsWindowFirst)
{
    app = launch();
    app->openSettings();
    QPointer<SettingsWindow> window = settingsWindow();
    window->selectSection(SettingsSection::About);
    auto *about = qobject_cast<AboutSettingsPane *>(window->currentPane());
    ASSERT_TRUE(about);
    about->row(1)->clicked(); // "Show" the setup guide, from inside the window
    EXPECT_FALSE(settingsWindow());
    EXPECT_TRUE(app->welcomeController());
    // The clicked row is part of the window being closed, so the window is checked for destruction
    // only after deferred deletions have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(SettingsWindowControllerTest, RecordedShortcutIsRegisteredAgain)
{
    app = launch();
    app->openSettings();
    settingsWindow()->selectSection(SettingsSection::Shortcuts);
    auto *pane = qobject_cast<ShortcutsSettingsPane *>(settingsWindow()->currentPane());
    ASSERT_TRUE(pane);
    HotkeyRecorder &history = pane->recorder(ShortcutsSettingsPane::History)->recorder();
    history.toggleRecording();
    // The recorder takes Qt modifiers, while the service is asked with Carbon masks: 256 for
    // command, here Meta, plus 512 for shift gives 768.
    history.capture(40, Qt::MetaModifier | Qt::ShiftModifier); // Shift+Super+K
    scheduler.runPending();
    EXPECT_TRUE(hotKeys.isHeld(40, 768));
    // Key 0 with 768 is the default history shortcut. It has to be released, or the old and the
    // new combination would both open the drawer.
    EXPECT_FALSE(hotKeys.isHeld(0, 768));
    // Compared as a difference, so requests made during launch do not matter.
    const int before = app->drawerRequests();
    hotKeys.press(40, 768);
    scheduler.runPending();
    EXPECT_EQ(app->drawerRequests(), before + 1);
}

TEST_F(SettingsWindowControllerTest, WhileARecorderListensNoShortcutIsGrabbed)
{
    app = launch();
    app->openSettings();
    settingsWindow()->selectSection(SettingsSection::Shortcuts);
    auto *pane = qobject_cast<ShortcutsSettingsPane *>(settingsWindow()->currentPane());
    ASSERT_TRUE(pane);
    // Taken before any recording starts, so every count below asks about the same combinations.
    const QList<HotkeyConfig> shortcuts = pane->currentConfigs();
    // Each isHeld() result adds 0 or 1, giving the number of shortcuts grabbed at that moment.
    const auto heldCount = [&] {
        int held = 0;
        for (const HotkeyConfig &config : shortcuts)
            held += hotKeys.isHeld(config.carbonKeyCode, config.carbonModifiers);
        return held;
    };
    ASSERT_EQ(heldCount(), 5);
    HotkeyRecorder &ocr = pane->recorder(ShortcutsSettingsPane::OCR)->recorder();
    ocr.toggleRecording();
    // All are let go, not only the one being recorded; a grabbed combination would go to its
    // shortcut and never reach the recorder.
    EXPECT_EQ(heldCount(), 0);
    // A taken combination is refused by the recorder instead of running its shortcut.
    const int before = app->drawerRequests();
    hotKeys.press(shortcuts.first().carbonKeyCode, shortcuts.first().carbonModifiers);
    scheduler.runPending();
    EXPECT_EQ(app->drawerRequests(), before);
    ocr.cancelRecording();
    EXPECT_EQ(heldCount(), 5);

    // A window closed while recording lets the grabs come back.
    ocr.toggleRecording();
    EXPECT_EQ(heldCount(), 0);
    // Recording is not cancelled first. The count follows the flush, so the grabs may return on
    // the close itself or when the recorder is destroyed.
    app->settingsWindow()->closeSettings();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(heldCount(), 5);
}

TEST_F(SettingsWindowControllerTest, SnippetsClashMessageLeavesCreateWithinReach)
{
    app = launch();
    app->openSettings();
    settingsWindow()->selectSection(SettingsSection::Snippets);
    // findChild() looks only at descendants, so the cast below covers the case where the current
    // pane is itself the snippets pane.
    auto *pane = settingsWindow()->currentPane()->findChild<SnippetsSettingsPane *>();
    if (!pane)
        pane = qobject_cast<SnippetsSettingsPane *>(settingsWindow()->currentPane());
    ASSERT_TRUE(pane);
    // The first trigger, ";;em", is the beginning of the second, ";;email-address-at-work", and
    // that makes the second save clash.
    pane->startCreating();
    pane->triggerField()->setText(QStringLiteral(";;em"));
    pane->contentField()->setPlainText(QStringLiteral("me@example.com"));
    pane->save();
    pane->startCreating();
    pane->triggerField()->setText(QStringLiteral(";;email-address-at-work"));
    pane->contentField()->setPlainText(QStringLiteral("me@work.example.com"));
    pane->save();
    // Layouts, and the scroll bar's queued show.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QPushButton *create = pane->primaryButton();
    // The label shows that the form is still creating, so the second snippet can be corrected and
    // saved again.
    ASSERT_EQ(create->text(), QStringLiteral("CREATE"));
    // Either in view, or a scroll bar shows that there is more below.
    const QRect shown(create->mapTo(settingsWindow(), QPoint(0, 0)), create->size());
    QScrollArea *scroll = nullptr;
    // Climbs from the button to the nearest enclosing scroll area. Without one the walk ends at a
    // null parent and the assertion below stops the test.
    for (QWidget *w = create->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(scroll);
    // The button must lie wholly inside the viewport; a partly cut one does not count as in view.
    const bool inView = scroll->viewport()->rect().contains(
        QRect(create->mapTo(scroll->viewport(), QPoint(0, 0)), create->size()));
    // Being inside the viewport is not enough by itself, since the viewport could reach past the
    // window's edge.
    EXPECT_TRUE((inView && settingsWindow()->rect().contains(shown)) ||
                scroll->verticalScrollBar()->isVisible());
    // Scrolling moves the button, so its place in the window is worked out again instead of
    // reusing `shown`.
    scroll->ensureWidgetVisible(create);
    EXPECT_TRUE(settingsWindow()->rect().contains(
        QRect(create->mapTo(settingsWindow(), QPoint(0, 0)), create->size())));
}

TEST_F(SettingsWindowControllerTest, QuitAndResetLeavesNothingAndTheNextStartShowsTheGuide)
{
    app = launch();
    PasteboardContent copy;
    copy.setString(PasteboardType::String, QStringLiteral("a secret"));
    pasteboard.simulateCopy(copy);
    scheduler.advance(500ms);
    ASSERT_EQ(app->clipboardManager().history().size(), 1);
    // A value other than the default, so that the last check can tell a real reset from a setting
    // that never changed.
    app->settingsManager().setTheme(QStringLiteral("Dark"));

    app->openSettings();
    settingsWindow()->selectSection(SettingsSection::About);
    auto *about = qobject_cast<AboutSettingsPane *>(settingsWindow()->currentPane());
    ASSERT_TRUE(about);
    about->quitAndResetButton()->click();
    // The button is found by its role, which keeps the test independent of the alert's wording.
    for (QAbstractButton *button : about->resetAlert()->buttons()) {
        if (about->resetAlert()->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_TRUE(ProcessFlags::resetRequested);
    // No event loop runs here to carry out the quit, so termination is called by hand. It must
    // follow the click, which sets the flag, and the files are read only after the application is
    // gone, so that a write during destruction is noticed too.
    app->applicationWillTerminate(); // what the quit leads to
    app.reset();

    QFile history(dir.filePath(QStringLiteral("data/history.json")));
    // A missing file is as good as an emptied one; only leftover content fails the test.
    if (history.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(history.readAll().contains("a secret"));
    }
    QFile stored(dir.filePath(QStringLiteral("config/defaults.json")));
    // The opening quote belongs to the search: it finds any stored key that begins with this
    // prefix.
    if (stored.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(stored.readAll().contains("\"Stashwell."));
    }
    // A real restart begins with a fresh process; here the flag has to be cleared by hand.
    ProcessFlags::resetRequested = false;
    // Passing true leaves the welcome key unwritten. The first launch did store it, so the guide
    // appears only if the reset removed it.
    app = launch(true);
    EXPECT_TRUE(app->welcomeController());
    EXPECT_EQ(app->settingsManager().theme(), QStringLiteral("System"));
}

} // namespace
} // namespace sw
