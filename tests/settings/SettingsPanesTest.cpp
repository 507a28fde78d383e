/*
 * Builds settings panes, clicks or keys their widgets, and compares what follows in the stored
 * settings, in the row texts and in what a screen reader is given. Panes built from the fixture's
 * services() share one settings store, so a change made in one pane or through a setter reaches
 * another. Whatever a pane must read while it is built, such as a stored hot key, is set before
 * its constructor runs. Objects and lambdas lent to a pane are declared ahead of it, so that they
 * outlive it. Several tests walk a table, and some of these carry state from one line to the next.
 */
#include "SettingsPaneFixture.h"
#include "core/SettingsManager.h"
#include "settings/panes/AppearanceSettingsPane.h"
#include "settings/panes/BrandSwitch.h"
#include "settings/panes/DesktopKeyboardSettings.h"
#include "settings/panes/GeneralSettingsPane.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/PrivacySettingsPane.h"
#include "settings/panes/ScreenCaptureSettingsPane.h"
#include "settings/panes/SegmentedPicker.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsInfoRow.h"
#include "settings/panes/SettingsShortcutRow.h"
#include "settings/panes/ShortcutsSettingsPane.h"
#include "settings/panes/StorageSettingsPane.h"
#include "settings/panes/SyncStatusSource.h"
#include "support/AccessibleEvents.h"
#include "support/ScopedEnvironment.h"
#include "ui/Announcer.h"
#include "ui/HotkeyRecorder.h"
#include "ui/HotkeyRecorderView.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace sw {
namespace {

using test::SettingsPaneFixture;

// Sync source driven by hand. Writing status directly is silent and suits a value that must be
// there before a pane is built; setStatus() also emits the signal, which is how an open pane
// learns of a change. The text is stored first, so a slot that calls statusText() reads what it
// was handed.
class FakeSync : public SyncStatusSource
{
public:
    bool isEnabled() const override { return enabled; }
    QString statusText() const override { return status; }
    void setStatus(const QString &text)
    {
        status = text;
        Q_EMIT statusTextChanged(text);
    }
    bool enabled = true;
    QString status;
};

class SettingsPanesTest : public SettingsPaneFixture
{
protected:
    // Panes made here are views of one settings store, since each services() value points at the
    // same one. A name that matches none of the four comparisons gives the Storage pane, so a
    // misspelt pane name in a table shows up as a row that can't be found.
    std::unique_ptr<QWidget> makePane(const char *name)
    {
        const QString n = QString::fromLatin1(name);
        if (n == u"General")
            return std::make_unique<GeneralSettingsPane>(services());
        if (n == u"Appearance")
            return std::make_unique<AppearanceSettingsPane>(services());
        if (n == u"Screen Capture")
            return std::make_unique<ScreenCaptureSettingsPane>(services());
        if (n == u"Privacy")
            return std::make_unique<PrivacySettingsPane>(services());
        return std::make_unique<StorageSettingsPane>(services());
    }
};

// Each setting is switched once in a first pane and once in a second, so it ends as it began and
// one line of the table does not influence the next.
TEST_F(SettingsPanesTest, EachSwitchStoresItsSettingAtOnceAndFollowsChangesMadeElsewhere)
{
    struct Row
    {
        const char *pane;
        const char *title;
        const char *key;
    };
    const Row rows[] = {
        {"General", "Launch at login", "launchAtLogin"},
        {"General", "Monitor clipboard", "monitorClipboard"},
        {"General", "Deduplicate items", "deduplicateItems"},
        {"General", "Detect links", "detectLinks"},
        {"General", "Paste after selecting", "pasteAfterSelecting"},
        {"General", "Play sound effects", "playSoundEffects"},
        {"Appearance", "Show item count", "showItemCount"},
        {"Appearance", "Show source app icons", "showSourceAppIcons"},
        {"Appearance", "Show timestamps", "showTimestamps"},
        {"Appearance", "Show keyboard hints", "showKeyboardHints"},
        {"Appearance", "Show link previews", "showLinkPreviews"},
        {"Appearance", "Syntax highlighting", "syntaxHighlighting"},
        {"Screen Capture", "Auto-copy to clipboard", "screenshotAutoCopy"},
        {"Privacy", "Ignore confidential content", "ignoreConfidentialContent"},
        {"Privacy", "Ignore transient content", "ignoreTransientContent"},
        {"Storage", "Clear on quit", "clearOnQuit"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        auto pane = makePane(r.pane);
        SettingsToggleRow *row = toggleRow(*pane, QString::fromUtf8(r.title));
        ASSERT_TRUE(row);
        const QString key = SettingsManager::key(r.key);
        // The starting value is read and not assumed, so the same steps serve a switch that starts
        // on and one that starts off. A row that starts on reads true, false, true.
        const bool before = row->isOn();
        EXPECT_EQ(row->toggle()->accessibleName(), QString::fromUtf8(r.title));
        row->toggle()->click();
        EXPECT_EQ(defaults->boolForKey(key), !before);
        EXPECT_EQ(row->isOn(), !before);
        // A second pane showing the same setting follows without storing again.
        auto other = makePane(r.pane);
        // Built after the click, the second pane must read the stored value. Its own click then
        // tests the other direction, from the new pane back to the row already open.
        EXPECT_EQ(toggleRow(*other, QString::fromUtf8(r.title))->isOn(), !before);
        toggleRow(*other, QString::fromUtf8(r.title))->toggle()->click();
        EXPECT_EQ(row->isOn(), before);
        EXPECT_EQ(defaults->boolForKey(key), before);
    }
}

// The switch does more than store a flag: the login item has to follow it, on with the first click
// and off with the second.
TEST_F(SettingsPanesTest, LaunchAtLoginRegistersTheLoginItem)
{
    GeneralSettingsPane pane(services());
    toggleRow(pane, QStringLiteral("Launch at login"))->toggle()->click();
    EXPECT_TRUE(loginItem.isEnabled());
    toggleRow(pane, QStringLiteral("Launch at login"))->toggle()->click();
    EXPECT_FALSE(loginItem.isEnabled());
}

// The COUCHDB group needs both a sync source in the services and that source reporting itself
// enabled. The three panes cover no source, an enabled one and a disabled one, giving 3, 4 and 3
// groups.
TEST_F(SettingsPanesTest, GeneralShowsTheSyncGroupOnlyWhereSyncIsPossible)
{
    const auto titles = [](const GeneralSettingsPane &pane) {
        QStringList out;
        for (SettingsGroupBox *group : pane.groups())
            out.append(group->titleLabel()->text());
        return out;
    };
    GeneralSettingsPane withoutSync(services());
    EXPECT_EQ(titles(withoutSync), QStringList({"STARTUP", "CLIPBOARD", "BEHAVIOR"}));
    // A row without explanatory text has no subtitle label at all, so code that reads a subtitle
    // has to allow for null.
    EXPECT_FALSE(toggleRow(withoutSync, QStringLiteral("Play sound effects"))->subtitleLabel());

    FakeSync sync;
    SettingsPaneServices s = services();
    s.sync = &sync;
    GeneralSettingsPane pane(s);
    EXPECT_EQ(titles(pane), QStringList({"STARTUP", "COUCHDB", "CLIPBOARD", "BEHAVIOR"}));
    SettingsToggleRow *syncRow = toggleRow(pane, QStringLiteral("Sync with CouchDB"));
    ASSERT_TRUE(syncRow);
    EXPECT_EQ(syncRow->subtitleLabel()->text(),
              QStringLiteral("Keep clips, pinboards and snippets in step with Stashwell on your "
                             "other computers"));
    // isVisibleTo() asks whether the row would show if the pane did. The pane is not shown in this
    // test, so isVisible() would be false before and after the click and prove nothing.
    EXPECT_FALSE(pane.syncStatusRow()->isVisibleTo(&pane));

    syncRow->toggle()->click();
    EXPECT_TRUE(settings->syncEnabled());
    EXPECT_TRUE(pane.syncStatusRow()->isVisibleTo(&pane));
    // The source has not reported a status yet, and the row fills the gap with a text of its own
    // until setStatus() sends one.
    EXPECT_EQ(pane.syncStatusRow()->value(), QStringLiteral("Starting\u2026"));
    sync.setStatus(QStringLiteral("Up to date"));
    EXPECT_EQ(pane.syncStatusRow()->value(), QStringLiteral("Up to date"));

    sync.enabled = false;
    GeneralSettingsPane disabled(s);
    EXPECT_EQ(titles(disabled).size(), 3);
}

// Values are read through the accessible name of the value label, which joins title and value, so
// a reader landing on the number hears what it counts. Each case reads the name, makes a change
// and reads the same label again, so a name left stale fails.
TEST_F(SettingsPanesTest, InformationValuesReachScreenReadersAndFollowChanges)
{
    startManager();
    FakeSync sync;
    // Set without a signal, before the pane exists: the first expected text proves that the pane
    // reads the current status when it is built.
    sync.status = QStringLiteral("Syncing\u2026");
    settings->setSyncEnabled(true);
    SettingsPaneServices s = services();
    s.sync = &sync;
    GeneralSettingsPane general(s);
    StorageSettingsPane storage(services());
    struct Case
    {
        SettingsInfoRow *row;
        std::function<void()> change;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {general.syncStatusRow(), [&] { sync.setStatus(QStringLiteral("Up to date")); },
         QStringLiteral("Status: Syncing\u2026"), QStringLiteral("Status: Up to date")},
        {storage.itemsStoredRow(), [&] { copyText(QStringLiteral("one")); },
         QStringLiteral("Items stored: 0"), QStringLiteral("Items stored: 1")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(spokenName(c.row->valueLabel()), c.before);
        c.change();
        EXPECT_EQ(spokenName(c.row->valueLabel()), c.after);
    }
    EXPECT_EQ(spokenName(storage.pinnedItemsRow()->valueLabel()),
              QStringLiteral("Pinned items: 0"));
    // The status change is also told wherever the focus is.
    EXPECT_EQ(general.announcer()->message(), QStringLiteral("Sync status: Up to date"));
    // isHidden() asks about the announcer itself and not about its parents, so the pane need not
    // be shown for this check.
    EXPECT_FALSE(general.announcer()->isHidden());
}

TEST_F(SettingsPanesTest, ThemePickerStoresTheChosenSegment)
{
    AppearanceSettingsPane pane(services());
    SegmentedPicker *picker = pane.themePicker();
    EXPECT_EQ(picker->value(), QStringLiteral("System"));
    picker->segment(QStringLiteral("Dark"))->click();
    EXPECT_EQ(settings->theme(), QStringLiteral("Dark"));
    EXPECT_EQ(defaults->stringForKey(SettingsManager::key("theme")), QStringLiteral("Dark"));
    EXPECT_EQ(picker->value(), QStringLiteral("Dark"));
    // A stored text that names no segment chooses none.
    settings->setTheme(QStringLiteral("Sepia"));
    EXPECT_TRUE(picker->value().isEmpty());
    for (const char *segment : {"System", "Light", "Dark"})
        EXPECT_EQ(picker->segment(QString::fromLatin1(segment))->accessibleName(),
                  QString::fromLatin1(segment));
}

// The theme is one of three: radio buttons in a named group, the stored one checked, and the
// arrow keys choose the next.
TEST_F(SettingsPanesTest, ThemeSegmentsAreRadioButtonsTheArrowKeysChoose)
{
    AppearanceSettingsPane pane(services());
    pane.show();
    pane.activateWindow();
    // Focus takes effect only in an active window, so the arrow key further down depends on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    SegmentedPicker *picker = pane.themePicker();
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(picker);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Appearance"));
    // Gives the names of all checked segments and not just the first, so that two checked at once,
    // or none, shows in the comparison. The role is tested on the way.
    const auto checked = [picker] {
        QStringList out;
        for (const char *name : {"System", "Light", "Dark"}) {
            QAccessibleInterface *face =
                QAccessible::queryAccessibleInterface(picker->segment(QString::fromLatin1(name)));
            EXPECT_EQ(face->role(), QAccessible::RadioButton) << name;
            if (face->state().checked)
                out.append(face->text(QAccessible::Name));
        }
        return out;
    };
    EXPECT_EQ(checked(), QStringList{QStringLiteral("System")});
    QAbstractButton *system = picker->segment(QStringLiteral("System"));
    system->setFocus(Qt::TabFocusReason);
    QTest::keyClick(system, Qt::Key_Right);
    EXPECT_EQ(settings->theme(), QStringLiteral("Light"));
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Light")});
    // A theme that names no segment has to clear the check in the accessible state too. Dark
    // afterwards shows that the group recovers from having none checked.
    settings->setTheme(QStringLiteral("Sepia"));
    EXPECT_TRUE(checked().isEmpty());
    settings->setTheme(QStringLiteral("Dark"));
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Dark")});
}

// One pane is clicked four times while the lookup result and the outcome of the start change under
// it. The advice gives way to a message when nothing could be opened and comes back after the next
// successful start.
TEST_F(SettingsPanesTest, ScreenCaptureAdviceIsTrueOnLinuxAndOpensTheDesktopsKeyboardSettings)
{
    QList<std::pair<QString, QStringList>> started;
    // The lambdas below capture this and starts by reference, so assigning them in the loop
    // changes what the open pane gets back. That works because the pane asks for the lookup at the
    // click and doesn't keep an earlier answer.
    std::optional<KeyboardSettingsCommand> known =
        KeyboardSettingsCommand{QStringLiteral("xfce4-keyboard-settings"), {}};
    bool starts = true;
    SettingsPaneServices s = services();
    s.keyboardSettings = [&] { return KeyboardSettingsLookup{known, {}, {}}; };
    s.startProgram = [&](const QString &program, const QStringList &arguments) {
        started.append({program, arguments});
        return starts;
    };
    ScreenCaptureSettingsPane pane(s);
    SettingsButtonRow *row = pane.keyboardSettingsRow();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Using Super+Shift+3 and Super+Shift+4"));
    EXPECT_EQ(row->subtitleLabel()->text(),
              QStringLiteral("Your desktop may use these for its own screenshots. Turn them off "
                             "in its keyboard settings, or pick different keys in Shortcuts."));
    QStringList groups;
    for (SettingsGroupBox *group : pane.findChildren<SettingsGroupBox *>())
        groups.append(group->titleLabel()->text());
    EXPECT_EQ(groups, QStringList({"AFTER CAPTURE", "DESKTOP SHORTCUTS"}));

    // startedCount is a running total, so the lines depend on their order. A start, a failed
    // attempt, no attempt for want of a command, and another start give 1, 2, 2, 3.
    const struct
    {
        std::optional<KeyboardSettingsCommand> known;
        bool starts;
        int startedCount;
        QString subtitle;
    } cases[] = {
        {known, true, 1, ScreenCaptureSettingsPane::adviceText()},
        {known, false, 2, ScreenCaptureSettingsPane::failedStartText()},
        {std::nullopt, true, 2, ScreenCaptureSettingsPane::unknownSettingsText()},
        {known, true, 3, ScreenCaptureSettingsPane::adviceText()},
    };
    // The Open button keeps the focus: a failure is told.
    pane.show();
    for (const auto &c : cases) {
        known = c.known;
        starts = c.starts;
        test::AccessibleEvents heard;
        row->clicked();
        EXPECT_EQ(started.size(), c.startedCount);
        EXPECT_EQ(row->subtitleLabel()->text(), c.subtitle);
        EXPECT_EQ(row->findChild<OutlineButton *>()->accessibleDescription(), c.subtitle);
        // The two failure texts are announced, once each. The plain advice is not, even on the
        // last line, where it replaces a failure text.
        EXPECT_EQ(heard.announcements(), c.subtitle == ScreenCaptureSettingsPane::adviceText()
                                             ? QStringList()
                                             : QStringList{c.subtitle});
    }
    EXPECT_EQ(started.first(),
              std::make_pair(QStringLiteral("xfce4-keyboard-settings"), QStringList()));
}

// findKeyboardSettings() is given the desktop names and the test for installed programs, so no
// real environment is involved. Unknown names such as ubuntu are passed over. With MATE and GNOME,
// MATE's program is missing, so the search goes on and returns GNOME's command with nothing
// reported missing. If no command is found, a known desktop is returned by name with the program
// it lacks, and an unknown one leaves the result empty.
TEST(DesktopKeyboardSettingsTest, EachKnownDesktopOpensItsOwnShortcutSettings)
{
    // Holds systemsettings5 as the only Plasma program and nothing for MATE, which is what the KDE
    // and MATE lines rest on.
    const QStringList installed = {"gnome-control-center", "systemsettings5",
                                   "xfce4-keyboard-settings", "cinnamon-settings"};
    const auto isInstalled = [&](const QString &program) { return installed.contains(program); };
    const struct
    {
        QStringList desktops;
        KeyboardSettingsLookup expected;
    } cases[] = {
        {{"GNOME"}, {KeyboardSettingsCommand{"gnome-control-center", {"keyboard"}}, {}, {}}},
        {{"ubuntu", "GNOME"},
         {KeyboardSettingsCommand{"gnome-control-center", {"keyboard"}}, {}, {}}},
        // An older Plasma names its program with the version.
        {{"KDE"}, {KeyboardSettingsCommand{"systemsettings5", {"kcm_keys"}}, {}, {}}},
        {{"xfce"}, {KeyboardSettingsCommand{"xfce4-keyboard-settings", {}}, {}, {}}},
        {{"X-Cinnamon"}, {KeyboardSettingsCommand{"cinnamon-settings", {"keyboard"}}, {}, {}}},
        // Known, but its program is not installed: which one is missing.
        {{"MATE"}, {std::nullopt, "MATE", "mate-keybinding-properties"}},
        {{"MATE", "GNOME"},
         {KeyboardSettingsCommand{"gnome-control-center", {"keyboard"}}, {}, {}}},
        {{"openbox"}, {}},
        {{}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(findKeyboardSettings(c.desktops, isInstalled), c.expected)
            << c.desktops.join(u':').toStdString();
}

// The session as the user has it: its desktop's name, and what is on the PATH.
TEST_F(SettingsPanesTest, OpenSaysWhichSettingsProgramTheDesktopLacks)
{
    // Becomes the whole PATH further down, which hides any settings programs of the machine that
    // runs the tests.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const struct
    {
        QByteArray desktop;
        bool programInstalled;
        QString subtitle;
    } cases[] = {
        {"GNOME", false,
         QStringLiteral("GNOME\u2019s keyboard settings need gnome-control-center, which "
                        "isn\u2019t installed. Install it, or pick different keys in Shortcuts.")},
        {"GNOME", true, ScreenCaptureSettingsPane::adviceText()},
        {"openbox", false, ScreenCaptureSettingsPane::unknownSettingsText()},
    };
    for (const auto &c : cases) {
        // The path is the same in each turn, so the file made for the second line is still there
        // when the third begins, and remove() takes it away. On the first line there is nothing to
        // remove, and the result is ignored.
        QFile program(bin.filePath(QStringLiteral("gnome-control-center")));
        if (c.programInstalled) {
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            // A search of the PATH passes over files without execute permission, so without this
            // the second line would behave like the first. The script's content hardly matters, as
            // startProgram is replaced and nothing is launched.
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            program.remove();
        }
        test::ScopedEnvironment environment;
        environment.set("XDG_CURRENT_DESKTOP", c.desktop);
        environment.set("PATH", bin.path().toLocal8Bit());
        QStringList started;
        // keyboardSettings is left as services() gives it, so the desktop and its program are
        // worked out from the two variables set above.
        SettingsPaneServices s = services();
        s.startProgram = [&](const QString &name, const QStringList &) {
            started.append(QFileInfo(name).fileName());
            return true;
        };
        ScreenCaptureSettingsPane pane(s);
        pane.keyboardSettingsRow()->clicked();
        EXPECT_EQ(pane.keyboardSettingsRow()->subtitleLabel()->text(), c.subtitle)
            << c.desktop.constData();
        EXPECT_EQ(started.size(), c.programInstalled ? 1 : 0) << c.desktop.constData();
    }
}

class ShortcutsPaneTest : public SettingsPaneFixture
{
protected:
    using Pane = ShortcutsSettingsPane;

    // 768 is Super+Shift in stored form: capturing key 40 with Meta and Shift, as a test below
    // does, stores hotkeyDictionary(40, 768).
    static HotkeyConfig superShift(quint32 key) { return {key, 768}; }
};

// Both settings are written before the pane is built, since it fills its recorders from them. The
// paste stack's entry is complete and shown as it is; the OCR entry lacks its modifiers, so the
// default takes its place.
TEST_F(ShortcutsPaneTest, ShowsTheStoredShortcutsOrTheDefaultForAnUnusableOne)
{
    settings->setPasteStackHotkey(hotkeyDictionary(1, 4096 | 2048));
    HotkeyDictionary broken;
    broken.insert(QStringLiteral("keyCode"), 5); // no "modifiers"
    settings->setOcrHotkey(broken);
    Pane pane(services());
    EXPECT_EQ(pane.currentConfigs(),
              QList<HotkeyConfig>({HotkeyConfig::defaultHistory(),
                                   {1, 4096 | 2048},
                                   HotkeyConfig::defaultOCR(),
                                   HotkeyConfig::defaultScreenshot(),
                                   HotkeyConfig::defaultFullscreenScreenshot()}));
    EXPECT_EQ(settings->ocrHotkey(), broken); // not rewritten until a new shortcut
    EXPECT_EQ(pane.recorder(Pane::OCR)->recorder().title(), QStringLiteral("Vizi Rudivu (OCR)"));
}

// History starts on key 0, is refused key 8 and takes key 40. OCR is then refused key 40, which
// history now holds, and takes key 0, which history has given up. The conflict check must
// therefore use the shortcuts as they are at that moment, not as they were when the pane was
// built.
TEST_F(ShortcutsPaneTest, RecordedShortcutIsStoredAndAConflictIsRefused)
{
    Pane pane(services());
    HotkeyRecorder &history = pane.recorder(Pane::History)->recorder();
    // Starts the recording that capture() feeds. A refused key does not end it: the next capture()
    // is accepted without another toggleRecording().
    history.toggleRecording();
    // Shift+Super+C is the paste stack's.
    history.capture(8, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(history.errorMessage(), HotkeyRecorder::conflictMessage());
    EXPECT_EQ(settings->historyHotkey(), hotkeyDictionary(0, 768));

    QSignalSpy stored(settings.get(), &SettingsManager::historyHotkeyChanged);
    history.capture(40, Qt::MetaModifier | Qt::ShiftModifier); // K
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(settings->historyHotkey(), hotkeyDictionary(40, 768));
    EXPECT_EQ(pane.currentConfigs().first(), superShift(40));

    // The freed combination may now go to another hot key; the taken one may not.
    HotkeyRecorder &ocr = pane.recorder(Pane::OCR)->recorder();
    ocr.toggleRecording();
    ocr.capture(40, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(ocr.errorMessage(), HotkeyRecorder::conflictMessage());
    ocr.capture(0, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ocr.errorMessage().isEmpty());
    EXPECT_EQ(settings->ocrHotkey(), hotkeyDictionary(0, 768));
}

// Only the screenshot shortcut is moved from its default, yet the reset writes all five, and each
// setter signals its write even if the value stays the same. Listeners can thus count on one
// signal per shortcut.
TEST_F(ShortcutsPaneTest, ResetWritesAllFiveEvenWhenUnchanged)
{
    settings->setScreenshotHotkey(hotkeyDictionary(1, 4096));
    Pane pane(services());
    QSignalSpy history(settings.get(), &SettingsManager::historyHotkeyChanged);
    QSignalSpy pasteStack(settings.get(), &SettingsManager::pasteStackHotkeyChanged);
    QSignalSpy ocr(settings.get(), &SettingsManager::ocrHotkeyChanged);
    QSignalSpy screenshot(settings.get(), &SettingsManager::screenshotHotkeyChanged);
    QSignalSpy fullscreen(settings.get(), &SettingsManager::fullscreenScreenshotHotkeyChanged);
    pane.resetButton()->click();
    for (const QSignalSpy *spy : {&history, &pasteStack, &ocr, &screenshot, &fullscreen})
        EXPECT_EQ(spy->size(), 1);
    EXPECT_EQ(settings->screenshotHotkey(), hotkeyDictionary(21, 768));
    EXPECT_EQ(pane.recorder(Pane::Screenshot)->config(), HotkeyConfig::defaultScreenshot());
    EXPECT_FALSE(pane.resetButton()->accessibleName().isEmpty());
}

TEST_F(ShortcutsPaneTest, NavigationListReadsInLinuxKeyNames)
{
    Pane pane(services());
    QStringList shown;
    // findChildren() follows the order of the child list, so a row added in another place fails
    // the comparison just as a wrong key text does.
    for (SettingsShortcutRow *row : pane.navigationGroup()->findChildren<SettingsShortcutRow *>())
        shown.append(row->titleLabel()->text() + QStringLiteral(" = ") + row->shortcut());
    EXPECT_EQ(shown, QStringList({
                         QStringLiteral("Move between items = \u2190 \u2192"),
                         QStringLiteral("Paste item = \u21A9"),
                         QStringLiteral("Paste as plain text = Shift+\u21A9"),
                         QStringLiteral("Copy without closing = Ctrl+C"),
                         QStringLiteral("Preview = Space"),
                         QStringLiteral("Edit text = Hold Space"),
                         QStringLiteral("Delete item = \u232B"),
                         QStringLiteral("Undo delete = Ctrl+Z"),
                         QStringLiteral("Search = Just type"),
                         QStringLiteral("Switch pinboard = Ctrl+\u2190 Ctrl+\u2192"),
                         QStringLiteral("Quick paste = Ctrl+1\u20139, Ctrl+0"),
                     }));
}

// What is shown with key symbols is said with the keys' names.
TEST_F(ShortcutsPaneTest, NavigationKeysAreSpokenAsWords)
{
    Pane pane(services());
    QStringList spoken;
    // The name sits on the label inside the key cap and starts with the row's title, so a key is
    // not heard without its purpose.
    for (SettingsShortcutRow *row : pane.navigationGroup()->findChildren<SettingsShortcutRow *>())
        spoken.append(spokenName(row->keyCap()->findChild<PaletteLabel *>()));
    // The dash is replaced by a word as well as the symbols: Ctrl+1–9 on the row is spoken as
    // Ctrl+1 to 9.
    EXPECT_EQ(spoken, QStringList({
                          QStringLiteral("Move between items: Left Arrow Right Arrow"),
                          QStringLiteral("Paste item: Return"),
                          QStringLiteral("Paste as plain text: Shift+Return"),
                          QStringLiteral("Copy without closing: Ctrl+C"),
                          QStringLiteral("Preview: Space"),
                          QStringLiteral("Edit text: Hold Space"),
                          QStringLiteral("Delete item: Backspace"),
                          QStringLiteral("Undo delete: Ctrl+Z"),
                          QStringLiteral("Search: Just type"),
                          QStringLiteral("Switch pinboard: Ctrl+Left Arrow Ctrl+Right Arrow"),
                          QStringLiteral("Quick paste: Ctrl+1 to 9, Ctrl+0"),
                      }));
}

} // namespace
} // namespace sw
