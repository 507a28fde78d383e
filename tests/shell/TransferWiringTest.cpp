// Export, import and "Import from Paste" as the launched program wires them: the Storage pane,
// the shell's adapters over the transfer code, and the snippet store behind the archive.
#include "shell/LaunchedAppFixture.h"

#include "core/ClipboardManager.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/StorageSettingsPane.h"
#include "shell/TransferActions.h"
#include "shell/TransferArchiveActions.h"
#include "snippets/SnippetManager.h"
#include "transfer/StashwellArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sw::test {
namespace {

// These tests drive a launched AppDelegate through whole transfers, either by clicking a row of
// the settings pane or by calling TransferArchiveActions or TransferActions directly. A started
// transfer reports on a later turn, so each test starts its work, calls scheduler.runPending() and
// only then reads the result texts. Those texts are compared with what the app holds and, for
// exports, with the file decoded again. The temporary directory, pasteboard, file panel and
// scheduler come from the fixture and are shared by the apps a test launches.
enum DataRow { Export = 2, Import = 3 };

class TransferWiringTest : public LaunchedAppFixture
{
protected:
    // Clicks the Storage pane's row, answers its file panel and waits for the result alert.
    QString runStorageRow(AppDelegate &app, DataRow row, const QString &path)
    {
        // The cast gives null when the section shows another pane. The text returned then fails
        // the caller's comparison, where a null pointer would crash the test run.
        auto *pane = qobject_cast<StorageSettingsPane *>(
            settingsOn(app, SettingsSection::Storage).currentPane());
        if (!pane)
            return QStringLiteral("no Storage pane");
        // Set before the click, because the panel may be answered while the click is still being
        // handled.
        panels.path = path;
        pane->dataRow(row)->button()->click();
        scheduler.runPending();
        return pane->transferMessage();
    }

    // Collects what each call's completion receives.
    static TransferActions::Done into(QStringList &texts)
    {
        // The list is held by reference, so it must outlive the transfer. Appending rather than
        // assigning lets a test see a completion that ran twice, or not at all.
        return [&texts](const QString &text) { texts.append(text); };
    }

    static StashwellArchive::Decoded readArchive(const QString &path)
    {
        QFile file(path);
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros need a function returning void. After
        // a failure the code runs on and ends with an empty Decoded, which the callers' size
        // checks catch.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        auto decoded = StashwellArchive::decode(file.readAll());
        EXPECT_TRUE(std::holds_alternative<StashwellArchive::Decoded>(decoded));
        return std::holds_alternative<StashwellArchive::Decoded>(decoded)
                   ? std::get<StashwellArchive::Decoded>(decoded)
                   : StashwellArchive::Decoded{};
    }
};

TEST_F(TransferWiringTest, StoragePaneExportHoldsClipAndSnippetAndImportBringsThemBack)
{
    AppDelegate &first = launch(QStringLiteral("first"));
    copyText(QStringLiteral("a clip"));
    // Every field differs from its default, so a field lost on the way shows.
    Snippet snippet{QUuid::createUuid(), QStringLiteral("Mail"), QStringLiteral(";;em"),
                    QStringLiteral("me@example.com"), false};
    first.snippetManager().setSnippets({snippet});
    const QString path = dir.filePath(QStringLiteral("export.json"));

    EXPECT_EQ(runStorageRow(first, Export, path),
              QStringLiteral("Exported 1 clips, 0 pinboards and 1 snippets."));
    const StashwellArchive::Decoded archive = readArchive(path);
    // Stops the test here on an empty archive, since first() below needs an element.
    ASSERT_EQ(archive.items.size(), 1);
    EXPECT_EQ(archive.items.first().content, QStringLiteral("a clip"));
    EXPECT_EQ(archive.snippets, (QList<ArchiveSnippet>{{snippet.id, snippet.name, snippet.trigger,
                                                        snippet.content, snippet.isEnabled}}));
    // Copied out now, because the reference `first` dangles once apps is cleared.
    const QUuid clipId = first.clipboardManager().history().first().id;
    first.applicationWillTerminate();
    apps.clear();
    // No event loop runs here to carry out deleteLater() calls, so they are flushed by hand before
    // the second app starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    pasteboard.simulateCopy(PasteboardContent()); // or the next launch would capture it itself
    AppDelegate &second = launch(QStringLiteral("second"));
    // Starting empty proves that what the second app holds later came from the file.
    ASSERT_TRUE(second.clipboardManager().history().isEmpty());
    EXPECT_EQ(runStorageRow(second, Import, path),
              QStringLiteral("Added 1 clip, 0 pinboards and 1 snippet. Anything you already had "
                             "was left as it was."));
    ASSERT_EQ(second.clipboardManager().history().size(), 1);
    EXPECT_EQ(second.clipboardManager().history().first().id, clipId);
    EXPECT_EQ(second.clipboardManager().history().first().content, QStringLiteral("a clip"));
    EXPECT_EQ(second.snippetManager().snippets(), QList<Snippet>{snippet});

    // Importing the same file again must add nothing: the snippet count stays at 1 instead of
    // growing to 2.
    EXPECT_EQ(runStorageRow(second, Import, path),
              QStringLiteral("Everything in this file was already in Stashwell."));
    EXPECT_EQ(second.snippetManager().snippets().size(), 1);
}

TEST_F(TransferWiringTest, EachCompletionGetsItsOwnResultAndFailuresAreNoSuccess)
{
    AppDelegate &app = launch();
    copyText(QStringLiteral("kept"));
    TransferArchiveActions archive(app.transferActions());
    QFile blocker(dir.filePath(QStringLiteral("a file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below a regular file cannot be created, even by a user whom permissions do not stop,
    // such as root.
    const QString unwritable = blocker.fileName() + QStringLiteral("/export.json");
    const QString good = dir.filePath(QStringLiteral("export.json"));

    QStringList failed, written, missing, finished;
    // Connected without a context object, so the connection lasts as long as the sender, and
    // `finished` must outlive the transfers started here.
    QObject::connect(&app.transferActions(), &TransferActions::transferFinished,
                     [&finished](const QString &text) { finished.append(text); });
    // All three start before the scheduler runs, so a completion kept in one shared place would be
    // overwritten by the next call.
    archive.exportArchive(unwritable, into(failed));
    archive.exportArchive(good, into(written));
    archive.importArchive(dir.filePath(QStringLiteral("missing.json")), into(missing));
    scheduler.runPending();

    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().startsWith(QStringLiteral("Export failed: ")))
        << failed.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    EXPECT_EQ(written,
              QStringList{QStringLiteral("Exported 1 clips, 0 pinboards and 0 snippets.")});
    EXPECT_TRUE(QFileInfo::exists(good));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.first().startsWith(QStringLiteral("Import failed: ")))
        << missing.first().toStdString();
    // Comparing the joined lists also checks order and number: three texts, one for each transfer,
    // in the order they were started.
    EXPECT_EQ(finished, failed + written + missing) << "the signal carries the same texts";
    EXPECT_EQ(app.clipboardManager().history().size(), 1);
}

TEST_F(TransferWiringTest, ASecondPasteImportIsRefusedThroughItsOwnCompletion)
{
    AppDelegate &app = launch();
    TransferArchiveActions archive(app.transferActions());
    const QString notPaste = dir.filePath(QStringLiteral("not paste"));
    // The folder exists but is empty, so the import fails on the missing database and not on a
    // missing folder.
    QDir().mkpath(notPaste);

    QStringList first, second;
    archive.importFromPaste(notPaste, into(first));
    archive.importFromPaste(notPaste, into(second));
    EXPECT_TRUE(first.isEmpty()) << "the first one's result arrives on a later turn";
    // The refusal is delivered inside the call itself, before the scheduler has run.
    EXPECT_EQ(second, QStringList{QStringLiteral(
                          "Import failed: An import from Paste is already running.")});
    scheduler.runPending();
    // Exactly one result: the refused call neither replaced nor ended the import under way.
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().contains(QStringLiteral("no db.sqlite")))
        << first.first().toStdString();
    EXPECT_EQ(second.size(), 1);

    // Reuses the list that already holds the refusal, so it grows from 1 to 2 and last() is the
    // new import's result.
    archive.importFromPaste(notPaste, into(second));
    scheduler.runPending();
    EXPECT_EQ(second.size(), 2) << "once the first is done, another may start";
    EXPECT_TRUE(second.last().contains(QStringLiteral("no db.sqlite")));
}

// The export runs off the main thread while copies go on; its alert counts what the file holds.
TEST_F(TransferWiringTest, ExportCountsWhatTheFileHoldsNotWhatCameSince)
{
    AppDelegate &app = launch();
    copyText(QStringLiteral("exported"));
    const QString path = dir.filePath(QStringLiteral("export.json"));
    QStringList texts;
    // Only started here. The clip added below arrives before the scheduler delivers the result, so
    // a count taken from the history at that point would say 2 instead of 1.
    app.transferActions().exportArchive(path, into(texts));
    ClipboardItem later;
    later.content = QStringLiteral("copied while the file was written");
    later.timestamp = scheduler.now();
    app.clipboardManager().importItems({later});
    scheduler.runPending();
    EXPECT_EQ(texts, QStringList{QStringLiteral("Exported 1 clips, 0 pinboards and 0 snippets.")});
    EXPECT_EQ(readArchive(path).items.size(), 1);
}

} // namespace
} // namespace sw::test
