/*
 * Drives exports and imports through TransferActions and checks the alert text, the history and
 * the files left on disk. A transfer only starts when it is called; its result arrives as a
 * transferFinished message once the scheduler has been run. Most cases use the fixture's scheduler
 * for everything, while the timing cases give a second TransferActions a DeferredScheduler, so
 * that a test decides when the worker's reading and merging happen. The history still saves
 * through the fixture's scheduler in those cases, so an import that adds clips reports only after
 * both schedulers have been run.
 */
#include "shell/TransferActions.h"
#include "core/PinboardManager.h"
#include "core/StorageFaults.h"
#include "core/Uuid.h"
#include "platform/Log.h"
#include "platform/memory/ManualScheduler.h"
#include "support/CoreFixture.h"
#include "transfer/FakeSnippetSource.h"
#include "transfer/PasteFixtureBase.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cerrno>

namespace sw::test {
namespace {

// Puts one TransferActions on top of CoreFixture's manager, images and rtf, with the same
// scheduler passed for both scheduler arguments. A test can therefore look at the state between
// the start of a transfer and its result.
class TransferActionsTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // Temporary files land inside the fixture's own folder, so a test can tell that an import
        // left nothing behind by checking that tmp is empty.
        environment.set("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
        startManager();
        pinboards = std::make_unique<PinboardManager>(*defaults);
        // Built last, because it is handed the dereferenced manager and pinboards, and both must
        // exist by then.
        actions = std::make_unique<TransferActions>(
            TransferTargets{*manager, *pinboards, &snippets, *images, *rtf}, scheduler, scheduler);
        QObject::connect(actions.get(), &TransferActions::transferFinished,
                         [this](const QString &message) { messages.append(message); });
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: actions works on the manager and the pinboards, so it
        // has to go before either of them does.
        actions.reset();
        pinboards.reset();
        CoreFixture::TearDown();
    }

    // Puts a text clip straight into the history through importItems. Its timestamp comes from the
    // manual clock, which stands still unless a test advances it.
    void addText(const QString &text)
    {
        ClipboardItem item;
        item.content = text;
        item.timestamp = scheduler.now();
        manager->importItems({item});
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Gives the history file exactly as it is on disk, not the history in memory. A file that is
    // missing or cannot be opened gives an empty array, the same as an empty file.
    QByteArray historyBytes() const
    {
        QFile f(historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Counts the entries of the JSON array in the history file. Missing, damaged or non-array
    // content counts as 0, because Qt then returns an empty array.
    qsizetype historyStoreFileItems() const
    {
        return QJsonDocument::fromJson(historyBytes()).array().size();
    }

    ScopedEnvironment environment;
    FakeSnippetSource snippets;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<TransferActions> actions;
    // The messages from `actions` in the order they arrive. A test that makes its own
    // TransferActions has to collect that object's messages separately.
    QStringList messages;
};

// One exported file is imported twice: first while everything in it is still present, then after
// the history has been cleared, so the second import has something to add.
TEST_F(TransferActionsTest, ExportsAndImportsThroughFiles)
{
    addText(QStringLiteral("one"));
    addText(QStringLiteral("two"));
    addText(QStringLiteral("three"));
    pinboards->appendPinboard(
        Pinboard{QUuid::createUuid(), QStringLiteral("P"), PinboardColor::Red, {}});
    EXPECT_EQ(actions->suggestedExportName(), QStringLiteral("Stashwell Export 2025-01-31.json"));

    actions->exportArchive(path(actions->suggestedExportName()));
    EXPECT_TRUE(messages.isEmpty()) << "the result arrives on a later turn";
    scheduler.runPending();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Exported 3 clips, 1 pinboards and 0 snippets.")});
    const QFileInfo file(path(actions->suggestedExportName()));
    ASSERT_TRUE(file.exists());
    // In Qt's permission flags the last two hex digits are the group's and the others' bits. Owner
    // read and write, 0x6600, masked with 0x0077 gives 0, while a file the group can read, 0x0040,
    // would not.
    EXPECT_EQ(file.permissions() & 0x0077, 0) << "only the owner may read it";

    messages.clear();
    actions->importArchive(file.filePath());
    scheduler.runPending();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Everything in this file was already in Stashwell.")});

    // Only the clips are cleared. The pinboard is still there, and the snippet below is added
    // after the export, so the file does not hold it. That is why the second import counts 3
    // clips, 0 pinboards and 0 snippets.
    manager->clearHistoryNow(true);
    snippets.list.append(ArchiveSnippet{QUuid::createUuid(), QStringLiteral("S"),
                                        QStringLiteral(";s"), QStringLiteral("x"), true});
    messages.clear();
    actions->importArchive(file.filePath());
    scheduler.runPending();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Added 3 clips, 0 pinboards and 0 snippets. "
                                                   "Anything you already had was left as it "
                                                   "was.")});
    EXPECT_EQ(historyStoreFileItems(), 3) << "reported once the clips are on disk";
    // The import's own import-* entries are gone by the time it reports, because the saved history
    // now holds the clips they stood for.
    EXPECT_TRUE(QDir(base()).entryList({QStringLiteral("import-*")}).isEmpty());
}

// An import whose save fails (a full disk, a read-only folder) says so, and why, instead of
// reporting success; the file keeps what it had, and the import's files stay listed until a
// later save holds the clips.
TEST_F(TransferActionsTest, AnImportWhoseSaveFailsSaysSo)
{
    addText(QStringLiteral("one"));
    addText(QStringLiteral("two"));
    const QString archive = path(QStringLiteral("export.json"));
    actions->exportArchive(archive);
    scheduler.runPending();
    // Each round repeats the failure with another error code, and the alert must carry the
    // system's text for that code.
    for (const int fault : {ENOSPC, EROFS}) {
        SCOPED_TRACE(fault);
        // In the second round this also drops the clips that the first round merged but could not
        // save.
        manager->clearHistoryNow(true);
        addText(QStringLiteral("kept"));
        // Lets the save of "kept" reach the disk while writing still works. Without it, `before`
        // would not be the one-clip file that the failed import must leave untouched.
        scheduler.advance(std::chrono::seconds(6));
        const QByteArray before = historyBytes();
        // Also guards the comparison further down: historyBytes gives an empty array when it
        // cannot read, so two failed reads would compare as equal.
        ASSERT_EQ(historyStoreFileItems(), 1);
        messages.clear();
        StorageFaults::historyWrite = fault;
        // Clears the fault at the end of each round, even when an ASSERT returns early. The next
        // round needs a working save for "kept", and the fault is static, so it would otherwise
        // reach later tests too.
        const auto noFault = qScopeGuard([] { StorageFaults::historyWrite = 0; });
        actions->importArchive(archive);
        scheduler.runPending();
        // Leaves time for anything still scheduled after the failure; it must not produce a second
        // message.
        scheduler.advance(std::chrono::seconds(6));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.takeFirst(),
                  QStringLiteral("Import failed: The clips could not be saved (%1). Nothing you "
                                 "already had was lost. The new clips stay in the history until "
                                 "you quit and are saved as soon as saving works again.")
                      .arg(qt_error_string(fault)));
        EXPECT_EQ(historyBytes(), before);
        EXPECT_FALSE(QDir(base()).entryList({QStringLiteral("import-*")}).isEmpty());
    }
    // The guards have run, so writing works again. The save that this clip brings about also holds
    // the imported clips that were waiting in memory, which lets the import's files go.
    addText(QStringLiteral("later"));
    scheduler.advance(std::chrono::seconds(6));
    EXPECT_TRUE(QDir(base()).entryList({QStringLiteral("import-*")}).isEmpty())
        << "a later save that lands holds the clips";
}

TEST_F(TransferActionsTest, FailuresBecomeTheAlertText)
{
    QFile text(path(QStringLiteral("notes.json")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    // Three transfers are started before the scheduler runs once. The checks below go by index, so
    // the messages have to arrive in the order of the calls.
    actions->importArchive(text.fileName());
    actions->importArchive(path(QStringLiteral("missing.json")));
    actions->exportArchive(path(QStringLiteral("no/such/folder/x.json")));
    scheduler.runPending();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], QStringLiteral("Import failed: This file isn’t a Stashwell export, or "
                                          "it is damaged."));
    // Only the prefix is compared here and for the export, so the reason that follows it may
    // differ between systems.
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Import failed: ")))
        << messages[1].toStdString();
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("Export failed: ")))
        << messages[2].toStdString();
    EXPECT_TRUE(manager->history().isEmpty());
}

TEST_F(TransferActionsTest, OnePasteImportAtATime)
{
    QSignalSpy importing(actions.get(), &TransferActions::importingFromPasteChanged);
    PasteStore store(path(QStringLiteral("com.wiheads.paste")));
    // This list, together with the clip's reference to it, is what makes the result mention one
    // pin on one new pinboard. The tests whose clips leave those fields empty get no such
    // sentence.
    store.addList(1, 2, QStringLiteral("Lists"), {}, 0);
    store.addClip({0,
                   QStringLiteral("00000000-0000-0000-0000-000000000001"),
                   {},
                   5.0,
                   {},
                   1,
                   0,
                   QByteArray("[{\"dataByType\":{\"public.utf8-plain-text\":\"from paste\"}}]")});
    store.close();

    EXPECT_TRUE(actions->importFromPaste(store.folder()));
    EXPECT_TRUE(actions->isImportingFromPaste());
    EXPECT_FALSE(actions->importFromPaste(store.folder())) << "a second start is refused";
    scheduler.runPending();
    EXPECT_FALSE(actions->isImportingFromPaste());
    // One change when the import starts and one when it ends. The refused second start must not
    // signal anything.
    EXPECT_EQ(importing.count(), 2);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Imported 1 clip from Paste. 1 pin on 1 new "
                                                   "pinboard.")});
    EXPECT_EQ(manager->history().first().content, QStringLiteral("from paste"));

    messages.clear();
    // A return of true only says that the import has started. That the folder holds no db.sqlite
    // is found out later and comes back as a message, after which another import may start.
    EXPECT_TRUE(actions->importFromPaste(path(QStringLiteral("tmp"))));
    scheduler.runPending();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Import failed: That folder doesn’t contain Paste’s data (no "
                            "db.sqlite). Choose the folder named com.wiheads.paste or "
                            "com.wiheads.paste-setapp.")});
    EXPECT_FALSE(actions->isImportingFromPaste());
}

// Holds background work until the test runs it, so time can pass while an import runs.
class DeferredScheduler : public ManualScheduler
{
public:
    using ManualScheduler::background;
    // Queues the task instead of running it. Timers and main-thread turns are still
    // ManualScheduler's and move with advance and runPending.
    void background(Task task) override { m_work.push_back(std::move(task)); }
    // Runs one batch. Work that a task queues meanwhile waits for the next call, so reading and
    // merging, with a main-thread turn between them, need one call each.
    void runWork()
    {
        // The batch is moved out first because a task may call background again, and a push_back
        // into the vector being walked could invalidate the loop's iterators.
        auto work = std::move(m_work);
        m_work.clear();
        for (Task &task : work)
            task();
    }

private:
    std::vector<Task> m_work;
};

TEST_F(TransferActionsTest, AnImportPastItsDeadlineIsStoppedAndCanBeRetried)
{
    addText(QStringLiteral("exported"));
    const QString archive = path(QStringLiteral("export.json"));
    actions->exportArchive(archive);
    scheduler.runPending();
    manager->clearHistoryNow(true);
    PasteStore store(path(QStringLiteral("com.wiheads.paste")));
    store.addClip({0,
                   QStringLiteral("00000000-0000-0000-0000-000000000001"),
                   {},
                   5.0,
                   {},
                   {},
                   {},
                   QByteArray("[{\"dataByType\":{\"public.utf8-plain-text\":\"pasted\"}}]")});
    store.close();

    DeferredScheduler slow;
    // The manager keeps using the fixture's scheduler, so advancing `slow` past the import's
    // deadline does not move the history's clock.
    TransferActions deferred(TransferTargets{*manager, *pinboards, &snippets, *images, *rtf}, slow,
                             slow);
    QStringList results;
    QObject::connect(&deferred, &TransferActions::transferFinished,
                     [&results](const QString &message) { results.append(message); });
    ASSERT_TRUE(deferred.importFromPaste(store.folder()));
    // A file import may run beside a folder import; isImportingFromPaste concerns only the latter.
    deferred.importArchive(archive);
    // Both imports started at the same moment on this clock, so both deadlines fall exactly one
    // second after this point, and neither may fire early.
    slow.advance(TransferActions::ImportDeadline - std::chrono::seconds(1));
    EXPECT_TRUE(results.isEmpty());
    slow.advance(std::chrono::seconds(1));
    EXPECT_EQ(results, (QStringList{QStringLiteral("Import failed: Reading Paste’s data took too "
                                                   "long and was stopped. Nothing was imported."),
                                    QStringLiteral("Import failed: Reading this file took too "
                                                   "long and was stopped. Nothing was "
                                                   "imported.")}));
    EXPECT_FALSE(deferred.isImportingFromPaste()) << "a retry is allowed";

    // The workers, late, find themselves stopped: no second result, nothing merged or left.
    slow.runWork();
    slow.runPending();
    EXPECT_EQ(results.size(), 2);
    EXPECT_TRUE(manager->history().isEmpty());
    // The stopped workers have to remove their temporary files themselves, since the deadline's
    // message was given before they ran.
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());

    // The same folder imports normally now, which shows that the stopped run left no state that
    // blocks or spoils a second one.
    ASSERT_TRUE(deferred.importFromPaste(store.folder()));
    for (int hop = 0; hop < 2; ++hop) { // reading, then merging
        slow.runWork();
        slow.runPending();
    }
    scheduler.runPending(); // the history's save, which the result waits for
    EXPECT_EQ(results.last(), QStringLiteral("Imported 1 clip from Paste."));
    EXPECT_EQ(slow.pendingTimers(), 0) << "a finished import leaves no deadline behind";
}

TEST_F(TransferActionsTest, TheMergeRunsOnTheWorkerAndKeepsWhatChangedMeanwhile)
{
    addText(QStringLiteral("exported"));
    const QString archive = path(QStringLiteral("export.json"));
    actions->exportArchive(archive);
    scheduler.runPending();
    manager->clearHistoryNow(true);
    addText(QStringLiteral("there"));

    DeferredScheduler slow;
    TransferActions deferred(TransferTargets{*manager, *pinboards, &snippets, *images, *rtf}, slow,
                             slow);
    QStringList results;
    QObject::connect(&deferred, &TransferActions::transferFinished,
                     [&results](const QString &message) { results.append(message); });
    deferred.importArchive(archive);
    slow.runWork(); // reads the file
    // Brings the parsed file to the main thread, which queues the merge for the worker with the
    // history of this moment, holding just "there".
    slow.runPending();
    EXPECT_EQ(contents(), QStringList{QStringLiteral("there")}) << "no merge on the main thread";

    addText(QStringLiteral("meanwhile")); // the history moves while the worker merges
    // This merge started from a history without "meanwhile". Applying it could lose that clip, so
    // the next main-thread turn drops the outcome and queues another merge.
    slow.runWork();
    slow.runPending();
    EXPECT_FALSE(contents().contains(QStringLiteral("exported"))) << "merged on an old history";
    EXPECT_TRUE(results.isEmpty());
    slow.runWork(); // merges again on the history as it is now
    slow.runPending();
    EXPECT_TRUE(results.isEmpty()) << "reported once the history holding the clip is saved";
    // Runs the history's save, which belongs to the fixture's scheduler and not to `slow`.
    scheduler.runPending();
    EXPECT_EQ(contents().size(), 3);
    for (const char *text : {"exported", "there", "meanwhile"})
        EXPECT_TRUE(contents().contains(QString::fromLatin1(text))) << text;
    EXPECT_EQ(results, QStringList{QStringLiteral("Added 1 clip, 0 pinboards and 0 snippets. "
                                                  "Anything you already had was left as it "
                                                  "was.")});
}

TEST_F(TransferActionsTest, FilesOfAnImportCutShortGoAtTheNextStart)
{
    ClipboardItem kept, imported;
    for (ClipboardItem *item : {&kept, &imported}) {
        item->type = ClipboardItem::ClipboardType::Image;
        item->hasImage = true;
        // Content and hash both come from the item's own id, so the two images differ in each and
        // are not taken for the same clip.
        item->content = uuidString(item->id);
        item->imageHash = uuidString(item->id);
        item->timestamp = scheduler.now();
        ASSERT_TRUE(images->write(item->id, "png bytes"));
    }
    manager->importItems({kept, imported});
    const QString archive = path(QStringLiteral("export.json"));
    actions->exportArchive(archive);
    scheduler.runPending();
    // Removing the item deletes its image as well, so a file found under this id later can only
    // have come from the import.
    manager->removeItems({imported.id});
    ASSERT_FALSE(QFile::exists(images->filePath(imported.id)));
    // Puts the history without the removed item on disk. The restart below reads that file, and
    // the image counts as unused only if no item there names it.
    manager->saveNow();

    {
        // The import reads the file and writes its image; the program dies before the merge.
        DeferredScheduler slow;
        TransferActions cut(TransferTargets{*manager, *pinboards, &snippets, *images, *rtf}, slow,
                            slow);
        cut.importArchive(archive);
        // Runs the reading step alone. Without a runPending after it the result never reaches the
        // main thread, so no merge is queued, and leaving the block destroys the import in that
        // state.
        slow.runWork();
        ASSERT_TRUE(QFile::exists(images->filePath(imported.id)));
    }
    // The manager is about to be replaced, so the object working on it goes first. The pinboards
    // are built on the defaults alone and can stay.
    actions.reset();
    manager.reset();
    startManager();
    // The leftover files are removed in work that the new manager schedules at its start, so the
    // checks need this turn.
    scheduler.runPending();
    EXPECT_FALSE(QFile::exists(images->filePath(imported.id))) << "no item names it";
    EXPECT_TRUE(QFile::exists(images->filePath(kept.id)));
    EXPECT_TRUE(QDir(base()).entryList({QStringLiteral("import-*")}).isEmpty());
}

TEST_F(TransferActionsTest, QuittingStopsARunningImportWithoutAnAlert)
{
    // An empty store is enough, because the import is cancelled before the worker gets to read it.
    PasteStore store(path(QStringLiteral("com.wiheads.paste")));
    store.close();
    DeferredScheduler slow;
    auto deferred = std::make_unique<TransferActions>(
        TransferTargets{*manager, *pinboards, &snippets, *images, *rtf}, slow, slow);
    QStringList results;
    QObject::connect(deferred.get(), &TransferActions::transferFinished,
                     [&results](const QString &message) { results.append(message); });
    ASSERT_TRUE(deferred->importFromPaste(store.folder()));
    deferred->cancelImports();
    EXPECT_FALSE(deferred->isImportingFromPaste());
    // The worker's task is still queued after the cancel. It has to notice the stop by itself,
    // clean up and report nothing, and the deadline passing afterwards must stay silent too.
    slow.runWork();
    slow.runPending();
    slow.advance(TransferActions::ImportDeadline);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
}

TEST_F(TransferActionsTest, AClipTooLargeToImportIsSkippedAndNamed)
{
    QStringList log;
    // The sink refers to a local list, so it is taken out again before the test ends. The checks
    // in between are EXPECTs, which do not return early and skip that.
    setLogSink([&log](const QString &line) { log.append(line); });
    PasteStore store(path(QStringLiteral("com.wiheads.paste")));
    const QString hostile = QStringLiteral("00000000-0000-0000-0000-0000000000B0");
    // 130 MiB of zeros in a few hundred kilobytes: more than one clip may unfold to.
    store.addClip(
        {0, hostile, {}, 4.0, {}, {}, {}, PasteStore::rawDeflate(QByteArray(130 << 20, '\0'))});
    // Two ordinary clips, with ids ending in 1 and 2, show that the oversized one is left out
    // alone and does not end the import.
    for (int i = 1; i <= 2; ++i)
        store.addClip({0,
                       QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(i),
                       {},
                       double(i),
                       {},
                       {},
                       {},
                       "[{\"dataByType\":{\"public.utf8-plain-text\":\"clip " +
                           QByteArray::number(i) + "\"}}]"});
    store.close();

    EXPECT_TRUE(actions->importFromPaste(store.folder()));
    scheduler.runPending();
    setLogSink({});
    EXPECT_EQ(messages, QStringList{QStringLiteral("Imported 2 clips from Paste. 1 clip was too "
                                                   "large to import and skipped.")});
    EXPECT_EQ(manager->history().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("[PasteImporter] Skipped clip ") + hostile +
                             QStringLiteral(": too large to import")))
        << log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TransferActionsTest, PasteFolderPanelStartsAtTheFirstCandidateThere)
{
    // This folder is not created yet, so the first answer is the parent folder by path alone,
    // whether or not it exists. Once a candidate folder is there, the same call returns it, so the
    // disk is looked at on each call.
    const QString home = path(QStringLiteral("home"));
    EXPECT_EQ(actions->pasteStartFolder(home),
              home + QStringLiteral("/Library/Application Support"));
    const QString second = home + QStringLiteral("/Library/Application Support/com.wiheads.paste");
    QDir().mkpath(second);
    EXPECT_EQ(actions->pasteStartFolder(home), second);
}

} // namespace
} // namespace sw::test
