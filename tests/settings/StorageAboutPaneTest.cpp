/*
 * Drives the storage and about settings panes by clicking their rows, buttons and alerts, then
 * checks messages, counts and accessible texts. In the storage tests a row click asks the fake
 * panels for a path, the path goes to the fake archive, and the archive's message comes back to
 * the pane through a callback. The fake's export and import answer at once, while its paste import
 * stays open until a test calls the stored callback, even after the pane is gone. A separate test
 * builds the real file dialogs and measures their layout.
 */
#include "SettingsPaneFixture.h"
#include "core/Pinboard.h"
#include "core/SettingsManager.h"
#include "settings/panes/AboutSettingsPane.h"
#include "settings/panes/ArchiveActions.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsInfoRow.h"
#include "settings/panes/StorageSettingsPane.h"
#include "settings/panes/TransferPanels.h"
#include "support/AccessibleEvents.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace sw {
namespace {

using test::SettingsPaneFixture;

// Logs each request as a word plus the name or start folder it came with, and returns the same
// answer to every request. The answer starts out empty, which the pane takes as a cancelled panel.
class FakePanels : public TransferPanels
{
public:
    QString chooseSaveFile(QWidget *, const QString &name, const QString &) override
    {
        requests.append(QStringLiteral("save ") + name);
        return answer;
    }
    QString chooseOpenFile(QWidget *, const QString &) override
    {
        requests.append(QStringLiteral("open"));
        return answer;
    }
    QString chooseFolder(QWidget *, const QString &start, const QString &, const QString &) override
    {
        requests.append(QStringLiteral("folder ") + start);
        return answer;
    }
    QStringList requests;
    QString answer;
};

// Export and import call done before they return, so the pane has its message as soon as the click
// ends. The paste import only stores done, which leaves it running until the test calls pending.
class FakeArchive : public ArchiveActions
{
public:
    void exportArchive(const QString &path, Done done) override
    {
        done(QStringLiteral("exported ") + path);
    }
    void importArchive(const QString &path, Done done) override
    {
        done(QStringLiteral("imported ") + path);
    }
    QStringList pasteCandidateFolders() const override { return candidates; }
    void importFromPaste(const QString &folder, Done done) override
    {
        pasteFolders.append(folder);
        // A second import would overwrite this callback, so the folder list is what tells how many
        // were started.
        pending = std::move(done);
    }
    QStringList candidates;
    QStringList pasteFolders;
    // Stays set after it is called and belongs to the fixture, not to the pane, so a test can call
    // it once the pane has been destroyed.
    Done pending;
};

class StoragePaneTest : public SettingsPaneFixture
{
protected:
    void SetUp() override
    {
        SettingsPaneFixture::SetUp();
        startManager();
    }
    // Adds the two fakes to the fixture's services. They are members of the fixture, so they
    // outlive a pane created in a test's body.
    SettingsPaneServices storageServices()
    {
        SettingsPaneServices s = services();
        s.archive = &archive;
        s.panels = &panels;
        return s;
    }
    // Finds the button by its exact text and returns straight after the click, so the box is not
    // touched again once its handlers have run. A failed ASSERT or FAIL leaves this helper only;
    // the calling test goes on.
    static void press(QMessageBox *box, const QString &buttonText)
    {
        ASSERT_TRUE(box);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << buttonText.toStdString();
    }

    FakePanels panels;
    FakeArchive archive;
};

TEST_F(StoragePaneTest, ExportNameCarriesTheDateInUtc)
{
    // 00:05 UTC on the 8th is 19:05 on the 7th at UTC−5, so a name built from the local date would
    // say 03-07.
    const QDateTime justAfterMidnightUtc(QDate(2025, 3, 8), QTime(0, 5), Qt::UTC);
    // Where the local date is still the 7th (UTC−5).
    EXPECT_EQ(
        StorageSettingsPane::suggestedExportName(justAfterMidnightUtc.toOffsetFromUtc(-5 * 3600)),
        QStringLiteral("Stashwell Export 2025-03-08.json"));
    // The other way round: 23:59 UTC on the 7th is 00:59 on the 8th one hour to the east, and the
    // name keeps the 7th.
    EXPECT_EQ(StorageSettingsPane::suggestedExportName(
                  QDateTime(QDate(2025, 3, 7), QTime(23, 59), Qt::UTC).toOffsetFromUtc(3600)),
              QStringLiteral("Stashwell Export 2025-03-07.json"));
    // The nouns stay plural for a count of one.
    EXPECT_EQ(StorageSettingsPane::exportedMessage(1, 1, 1),
              QStringLiteral("Exported 1 clips, 1 pinboards and 1 snippets."));
}

TEST_F(StoragePaneTest, SizePickerOffersTheLimitsAndStoresTheChoice)
{
    StorageSettingsPane pane(storageServices());
    QComboBox *picker = pane.historySizePicker();
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries.append(picker->itemText(i));
    // The order matters as well as the entries, since the choice below is made by index.
    EXPECT_EQ(entries, QStringList({"Unlimited", "25", "50", "100", "200", "500"}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Unlimited"));
    // Emits the signal a user's choice sends, with index 3, the "100" entry. The signal alone does
    // not move the combo box, so for its value to read 100 further down, the pane has to select
    // the entry itself.
    picker->activated(3);
    EXPECT_EQ(settings->maxHistorySize(), 100);
    // The choice must reach the stored defaults too, not just the settings object in memory.
    EXPECT_EQ(defaults->integerForKey(SettingsManager::key("maxHistorySize")), 100);
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Max history size"));
    // Named by what it sets, its value the chosen entry (Qt names a combo box by its value).
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(picker);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Max history size"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("100"));
    // Fatal, because the next check calls through this pointer.
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
}

TEST_F(StoragePaneTest, CountsFollowAndClearingKeepsPinnedItemsAfterConfirmation)
{
    for (const char *text : {"one", "two", "three", "four", "five"})
        copyText(QString::fromLatin1(text));
    const QList<ClipboardItem> items = manager->history();
    Pinboard first, second;
    first.itemIds = {items.at(0).id, items.at(1).id};
    second.itemIds = {items.at(2).id};
    pinboards->appendPinboard(first);
    pinboards->appendPinboard(second);
    pinboards->addItem(items.at(2).id, first.id); // one item pinned twice
    StorageSettingsPane pane(storageServices());
    EXPECT_EQ(pane.itemsStoredRow()->value(), QStringLiteral("5"));
    // Pins are counted per board, not per item: the first board holds items 0, 1 and 2 and the
    // second holds item 2, so 3 + 1 = 4 although three different items are pinned.
    EXPECT_EQ(pane.pinnedItemsRow()->value(), QStringLiteral("4"));

    // The manager asks this hook what a clear must keep. With three of the five items on a board,
    // clearing removes two.
    manager->isItemProtected = [this](const QUuid &id) { return pinboards->containsItem(id); };
    // Data rows are addressed by position: 0 clears the history, 1 clears the pinboards, 2
    // exports, 3 imports and 4 is the paste import. A new order of rows means new indexes in these
    // tests.
    pane.dataRow(0)->clicked();
    ASSERT_TRUE(pane.alert());
    EXPECT_EQ(pane.alert()->windowTitle(), QStringLiteral("Clear History"));
    press(pane.alert(), QStringLiteral("Cancel"));
    // Pending work runs before the count, so a clear that had been scheduled despite the Cancel
    // would show.
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 5);

    pane.dataRow(0)->clicked();
    press(pane.alert(), QStringLiteral("Clear"));
    scheduler.runPending();
    EXPECT_EQ(manager->history().size(), 3);
    EXPECT_EQ(pane.itemsStoredRow()->value(), QStringLiteral("3"));

    pane.dataRow(1)->clicked();
    EXPECT_EQ(pane.alert()->windowTitle(), QStringLiteral("Clear Pinboards"));
    press(pane.alert(), QStringLiteral("Clear"));
    // The boards lose their pins but stay themselves, and the history keeps its three items
    // although nothing pins them any more.
    EXPECT_EQ(pane.pinnedItemsRow()->value(), QStringLiteral("0"));
    EXPECT_EQ(pinboards->pinboards().size(), 2);
    EXPECT_EQ(pane.itemsStoredRow()->value(), QStringLiteral("3"));
}

TEST_F(StoragePaneTest, TransfersReportThroughTheResultAlertAndCancellingDoesNothing)
{
    StorageSettingsPane pane(storageServices());
    pane.dataRow(2)->clicked(); // cancelled
    // The date is fixed, so the pane has to take the day from what the fixture provides; with the
    // machine's clock this would hold on one day only.
    EXPECT_EQ(panels.requests, QStringList({"save Stashwell Export 2025-01-31.json"}));
    // An empty path ends the transfer before the archive is called. The fake would have answered
    // at once, and its message would have raised an alert.
    EXPECT_FALSE(pane.alert());

    panels.answer = QStringLiteral("/tmp/out.json");
    pane.dataRow(2)->clicked();
    EXPECT_EQ(pane.transferMessage(), QStringLiteral("exported /tmp/out.json"));
    EXPECT_EQ(pane.alert()->windowTitle(), QStringLiteral("Stashwell"));
    press(pane.alert(), QStringLiteral("OK"));
    // No event loop turns during the test, so deferred deletes are carried out by hand before
    // checking that the message went with its alert.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.transferMessage().isEmpty());

    pane.dataRow(3)->clicked();
    EXPECT_EQ(pane.transferMessage(), QStringLiteral("imported /tmp/out.json"));

    // Plain services() leaves out the two fakes. The pane must then answer a click with a failure
    // message instead of calling through a missing pointer.
    SettingsPaneServices without = services();
    StorageSettingsPane unwired(without);
    unwired.dataRow(2)->clicked();
    EXPECT_TRUE(unwired.transferMessage().startsWith(QStringLiteral("Export failed: ")));
    unwired.alert()->close();
    unwired.dataRow(3)->clicked();
    EXPECT_TRUE(unwired.transferMessage().startsWith(QStringLiteral("Import failed: ")));
}

TEST_F(StoragePaneTest, PasteImportStartsOnceAndItsLateResultOutlivesThePane)
{
    const QString existing = dir.filePath(QStringLiteral("Library/Application Support/b"));
    const QString missing = dir.filePath(QStringLiteral("Library/Application Support/a"));
    // Neither folder is on disk at first, and only the second is created later. With the missing
    // one in front, a pane that opened its panel in the first candidate without looking at the
    // disk would fail the second folder check.
    archive.candidates = {missing, existing};
    // Held by pointer so that the test can destroy the pane while an import is still running.
    auto pane = std::make_unique<StorageSettingsPane>(storageServices());
    SettingsButtonRow *row = pane->dataRow(4);
    pane->importFromPaste(); // cancelled
    EXPECT_FALSE(pane->isImportingFromPaste());
    // With no candidate on disk, the panel opens in their parent folder.
    EXPECT_EQ(panels.requests.last(),
              QStringLiteral("folder ") +
                  dir.filePath(QStringLiteral("Library/Application Support")));
    QDir().mkpath(existing);
    panels.answer = existing;
    row->clicked();
    EXPECT_EQ(panels.requests.last(), QStringLiteral("folder ") + existing);
    EXPECT_TRUE(pane->isImportingFromPaste());
    EXPECT_EQ(row->subtitleLabel()->text(), QStringLiteral("Importing\u2026"));
    row->clicked(); // refused while one runs
    // The refused click does not even open the panel: the two requests are the cancelled one and
    // the one that started the import.
    EXPECT_EQ(panels.requests.size(), 2);
    EXPECT_EQ(archive.pasteFolders.size(), 1);

    // A failed result ends the import too: the row gets its usual subtitle back and the pane can
    // start another one, as it does further down.
    archive.pending(QStringLiteral("Import failed: not a Paste folder"));
    EXPECT_FALSE(pane->isImportingFromPaste());
    EXPECT_EQ(row->subtitleLabel()->text(),
              QStringLiteral("Bring your Paste clipboard history and pinboards into Stashwell"));
    EXPECT_EQ(pane->transferMessage(), QStringLiteral("Import failed: not a Paste folder"));

    pane->alert()->close();
    pane->importFromPaste();
    // The archive still holds the second import's callback, so that callback must find out that
    // its pane is gone before using it. Nothing is checked after the call; a use of the destroyed
    // pane would show as a crash or in a memory checker.
    pane.reset();
    archive.pending(QStringLiteral("Imported 1 clip.")); // the pane is gone: nothing is touched
}

TEST(TransferPanelsTest, MessagesSitInALabelAndTheNameFieldHoldsTheWholeName)
{
    const QString message = QStringLiteral(
        "Choose Paste\u2019s data folder (com.wiheads.paste or com.wiheads.paste-setapp, in "
        "Library \u203A Application Support). Paste\u2019s own data is not changed.");
    const QString name = QStringLiteral("Stashwell Export 2026-12-15.json");
    // The save dialog has to stay first, as the name field is looked up in dialogs[0] after the
    // loop.
    std::unique_ptr<QFileDialog> dialogs[] = {
        TransferPanels::makeSaveDialog(nullptr, name, message),
        TransferPanels::makeOpenDialog(nullptr, message),
        TransferPanels::makeFolderDialog(nullptr, QDir::tempPath(), message,
                                         QStringLiteral("Import")),
    };
    for (const std::unique_ptr<QFileDialog> &dialog : dialogs) {
        dialog->show();
        // Showing a dialog posts layout requests. They are handled here, since sizes read before
        // that may not be the final ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_FALSE(dialog->windowTitle().contains(QStringLiteral("Paste")));
        // The label is found by its object name, so the three dialogs must go on using "message"
        // for it.
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("message"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), message);
        EXPECT_TRUE(label->isVisible());
        // All of it shows: as wide as the dialog at most, as tall as its lines need.
        EXPECT_LE(label->geometry().right(), dialog->width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        dialog->hide();
    }
    // This is the object name Qt gives the name field in its own file dialog; a native dialog
    // would have no such child widget.
    auto *field = dialogs[0]->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), name);
    // Measured in the field's own font, because a name wider than the field would scroll and hide
    // one end.
    EXPECT_GT(field->width(), field->fontMetrics().horizontalAdvance(name) + 8);
}

// Adds nothing to the fixture; it gives the about pane's tests a suite of their own.
class AboutPaneTest : public SettingsPaneFixture
{
};

TEST_F(AboutPaneTest, VersionTextFallsBackToOneDotZeroBuildOne)
{
    EXPECT_EQ(AboutSettingsPane::versionText(QString(), QString()), QStringLiteral("1.0 (1)"));
    EXPECT_EQ(AboutSettingsPane::versionText(QStringLiteral("2.4"), QStringLiteral("57")),
              QStringLiteral("2.4 (57)"));
    // Each part falls back by itself: a known version with no build keeps 2.4 and gets build 1.
    EXPECT_EQ(AboutSettingsPane::versionText(QStringLiteral("2.4"), QString()),
              QStringLiteral("2.4 (1)"));
    AboutSettingsPane pane(services());
    EXPECT_EQ(pane.shownVersion(), QStringLiteral("1.0 (1)"));
}

// The Check button keeps the focus: the check's answer is told, and stays as its description.
TEST_F(AboutPaneTest, TheUpdateChecksAnswerIsTold)
{
    const QString answer =
        QStringLiteral("Stashwell is updated by the system\u2019s package manager.");
    SettingsPaneServices s = services();
    // Captures by reference, so the answer is declared before the pane and outlives it.
    s.about.checkForUpdates = [&] { return answer; };
    AboutSettingsPane pane(s);
    pane.show();
    // Listening starts after the pane is shown, which keeps the events of its appearance out of
    // the list.
    test::AccessibleEvents heard;
    Q_EMIT pane.row(0)->clicked();
    EXPECT_EQ(heard.announcements(), QStringList{answer});
    EXPECT_EQ(pane.row(0)->button()->accessibleDescription(), answer);
}

TEST_F(AboutPaneTest, ActionsReachTheShellAndQuitAndResetWaitsForConfirmation)
{
    QStringList calls;
    SettingsPaneServices s = services();
    s.about.checkForUpdates = [&] {
        calls.append(QStringLiteral("check"));
        return QStringLiteral("Up to date.");
    };
    s.about.showSetupGuide = [&] { calls.append(QStringLiteral("guide")); };
    s.about.quit = [&] { calls.append(QStringLiteral("quit")); };
    s.about.quitAndReset = [&] { calls.append(QStringLiteral("reset")); };
    AboutSettingsPane pane(s);
    pane.row(0)->clicked();
    pane.row(1)->clicked();
    pane.row(2)->clicked();
    // The third row opens a mail link instead of calling a hook, which is why the list of calls
    // has no entry for it.
    ASSERT_EQ(workspace.openedURLs().size(), 1);
    EXPECT_EQ(workspace.openedURLs().first().scheme(), QStringLiteral("mailto"));
    // The fully encoded form is compared so that the space must appear as %20.
    EXPECT_EQ(workspace.openedURLs().first().query(QUrl::FullyEncoded),
              QStringLiteral("subject=Stashwell%20Feedback"));
    pane.quitButton()->click();
    // Quit is called straight from its button, with no question first, unlike the reset that
    // follows.
    EXPECT_EQ(calls, QStringList({"check", "guide", "quit"}));

    pane.quitAndResetButton()->click();
    ASSERT_TRUE(pane.resetAlert());
    EXPECT_EQ(pane.resetAlert()->windowTitle(), QStringLiteral("Reset Stashwell?"));
    for (QAbstractButton *b : pane.resetAlert()->buttons())
        if (b->text() == QStringLiteral("Cancel"))
            b->click();
    // Still the three calls from before, so Cancel did not reset.
    EXPECT_EQ(calls.size(), 3);
    // Deferred deletes run here, so a cancelled alert waiting for one is gone before the button is
    // clicked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pane.quitAndResetButton()->click();
    // Looked up by role, not by text, since its text is what gets checked.
    QAbstractButton *reset = nullptr;
    for (QAbstractButton *b : pane.resetAlert()->buttons())
        if (pane.resetAlert()->buttonRole(b) == QMessageBox::DestructiveRole)
            reset = b;
    ASSERT_TRUE(reset);
    // Shown and read with its ampersand, and no letter taken as a mnemonic.
    EXPECT_EQ(spokenName(reset), QStringLiteral("Quit & Reset"));
    // Qt makes a shortcut from the character after a single ampersand in a button's text, so an
    // empty shortcut shows that the ampersand was escaped.
    EXPECT_TRUE(reset->shortcut().isEmpty());
    reset->click();
    EXPECT_EQ(calls.last(), QStringLiteral("reset"));
    EXPECT_EQ(pane.quitAndResetButton()->title(), QStringLiteral("QUIT & RESET"));
}

} // namespace
} // namespace sw
