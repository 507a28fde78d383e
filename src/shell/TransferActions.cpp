/*
 * Exports the history to an archive and imports clips from an archive or another application's
 * store. An import reads and writes its files on a worker, merges on a worker against a copy of
 * the history, then swaps the result in from a callback and reports once the history is saved. A
 * Running record ties the worker's budget to a deadline, and its finished flag decides who reports
 * the outcome: the result, the timeout or nobody after a cancel. Files written by an import that
 * does not get through are removed again, and a journal lists them until then.
 */
#include "shell/TransferActions.h"

#include "core/ClipboardManager.h"
#include "core/HistoryStore.h"
#include "core/ImageStore.h"
#include "core/ImportJournal.h"
#include "core/ImportMerge.h"
#include "core/ItemImages.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "platform/BlobFile.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "transfer/ArchiveReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/PasteImporter.h"
#include "transfer/PasteStoreReader.h"
#include "transfer/SnippetSource.h"
#include "transfer/StashwellArchive.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <variant>

namespace sw {

// An archive read from disk and checked, its files written, its items ready to merge.
struct ArchiveRead
{
    // Also lists the image and rich text files written so far, which is what dropWritten goes by.
    StashwellArchive::Decoded archive;
    // Moved out by mergeArchive, so the list is empty once the merge has begun.
    QList<ClipboardItem> items;
    // Shared because the closure that waits for the save needs it after the read is done; it may
    // be null.
    std::shared_ptr<ImportJournal> journal;
};
namespace {

QString importFailed(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

// The import's clips are in the history but its save failed: the file holds what was there.
QString notSaved(const QString &why)
{
    return importFailed(QStringLiteral("The clips could not be saved (%1). Nothing you already "
                                       "had was lost. The new clips stay in the history until "
                                       "you quit and are saved as soon as saving works again.")
                            .arg(why));
}

QString stopped()
{
    return PasteImportError{PasteImportError::Kind::Cancelled, {}}.localizedDescription();
}

using ReadArchive = std::variant<std::shared_ptr<ArchiveRead>, QString>;

// Takes back every file the import wrote (it is dropped), then its journal. Safe from any thread.
void dropWritten(const ArchiveRead &read, const ImageStore &images, const RTFStore &rtf)
{
    // The files go first and the journal is finished last, so a crash halfway through still leaves
    // the remaining files listed.
    for (const QUuid &id : read.archive.writtenImages) {
        images.remove(id);
        ItemImages::forgetImage(id);
    }
    for (const QUuid &id : read.archive.writtenRichText)
        rtf.remove(id);
    if (read.journal)
        read.journal->finish();
}

ReadArchive readArchive(const QString &path, const ImageStore &images, const RTFStore &rtf,
                        ImportBudget &budget, const QString &storage)
{
    auto read = std::make_shared<ArchiveRead>();
    // Every file the import writes is noted here first, so a crash leaves none unknown.
    read->journal = ImportJournal::start(storage);
    // Failures leave through here, so the files written up to that point are gone before the text
    // is returned.
    const auto fail = [&](const QString &text) -> ReadArchive {
        dropWritten(*read, images, rtf);
        return text;
    };
    auto decoded = StashwellArchive::decodeFile(path, budget, storage);
    // Checked before the result, so that a cancelled read is reported as stopped and not as
    // whatever error the interrupted decoding produced.
    if (budget.isCancelled())
        return fail(stopped());
    if (const auto *error = std::get_if<QString>(&decoded))
        return fail(*error);
    if (const auto *error = std::get_if<DataArchiveError>(&decoded))
        return fail(error->localizedDescription());
    // Moved into the shared record before any image is restored: restoreImages adds the ids it
    // writes to this record, and fail removes files by that same list.
    read->archive = std::move(std::get<StashwellArchive::Decoded>(decoded));
    // The image files are the heavy writes; the merge finds them in place.
    if (!StashwellArchive::restoreImages(path, read->archive, images, budget,
                                         &read->archive.writtenImages, read->journal.get())) {
        return fail(
            budget.isCancelled()
                ? stopped()
                : DataArchiveError{DataArchiveError::Kind::Unreadable}.localizedDescription());
    }
    read->items = StashwellArchive::prepareItems(read->archive, rtf, read->journal.get());
    // A cancel during the last step still undoes the whole read, rich text included.
    if (budget.isCancelled())
        return fail(stopped());
    return read;
}

// The other application's clips, converted, their images written (each noted in the journal).
struct PasteRead
{
    PasteImporter::Prepared prepared;
    std::shared_ptr<ImportJournal> journal;
};
using ReadPaste = std::variant<std::shared_ptr<PasteRead>, QString>;

// The counterpart of dropWritten for a converted store, which has images to take back but no rich
// text list.
void dropPasteImages(const PasteRead &read, const ImageStore &images)
{
    for (const QUuid &id : read.prepared.storedImages) {
        images.remove(id);
        ItemImages::forgetImage(id);
    }
    if (read.journal)
        read.journal->finish();
}

ReadPaste readPaste(const QString &folder, const QDateTime &now, const ImageStore &images,
                    ImportBudget &budget, const QString &storage)
{
    auto read = std::make_shared<PasteRead>();
    read->journal = ImportJournal::start(storage);
    // Clips are converted as the reader hands them over, and their images are written along the
    // way. An error at a later clip therefore finds images of earlier ones on disk, which is why
    // the error branch drops them.
    auto result = PasteStoreReader::readFolder(folder, now, &budget, [&](PasteItem &&clip) {
        PasteImporter::prepareItem(clip, images, read->prepared, read->journal.get());
    });
    if (const auto *error = std::get_if<PasteImportError>(&result)) {
        dropPasteImages(*read, images);
        return error->localizedDescription();
    }
    PasteImporter::finishPrepared(std::get<PasteStoreContents>(result), read->prepared);
    return read;
}

} // namespace

TransferActions::TransferActions(TransferTargets targets, Scheduler &scheduler, const Clock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_targets(targets)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
    // Quitting never waits for an import: the workers stop at their next check.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &TransferActions::cancelImports);
}

TransferActions::~TransferActions()
{
    cancelImports();
}

// Stops the running imports without a message: their done callbacks are not called. A result that
// arrives later finds finished set, so it reports nothing, and a merge that had not been applied
// drops its files.
void TransferActions::cancelImports()
{
    for (const auto &running : std::as_const(m_running)) {
        running->finished = true;
        running->deadline.cancel();
        running->budget->cancel();
    }
    m_running.clear();
    // Lets a new import from Paste start at once, without waiting for the old worker to notice the
    // cancel.
    setImportingFromPaste(false);
}

std::shared_ptr<TransferActions::Running>
TransferActions::startImport(std::shared_ptr<ImportBudget> budget, std::function<void()> onTimeout)
{
    auto running = std::make_shared<Running>();
    running->budget = std::move(budget);
    // The record owns the deadline and the deadline's callback needs the record; a strong pointer
    // in the callback could keep both alive in a circle.
    std::weak_ptr<Running> weak = running;
    running->deadline =
        m_scheduler.after(ImportDeadline, this, [this, weak, onTimeout = std::move(onTimeout)] {
            const auto timedOut = weak.lock();
            if (!timedOut || timedOut->finished)
                return;
            // Set before onTimeout runs, so a worker result that comes in afterwards cannot report
            // a second outcome.
            timedOut->finished = true;
            timedOut->budget->cancel();
            m_running.removeOne(timedOut);
            onTimeout();
        });
    m_running.append(running);
    return running;
}

// Claims the right to report the outcome. The first caller gets true and stops the deadline; after
// a timeout, a cancel or an earlier end the answer is false and the caller must stay silent.
bool TransferActions::endImport(const std::shared_ptr<Running> &running)
{
    if (running->finished)
        return false;
    running->finished = true;
    running->deadline.cancel();
    m_running.removeOne(running);
    return true;
}

QString TransferActions::suggestedExportName() const
{
    return StashwellArchive::exportFileName(m_clock.now());
}

// Picks the first candidate folder that exists. If none does, it offers the parent of the first
// one, so /home/x/a/b gives /home/x/a; with no candidates the result is empty.
QString TransferActions::pasteStartFolder(const QString &home) const
{
    const QList<QString> candidates = PasteStoreReader::candidateFolders(home);
    for (const QString &folder : candidates) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return candidates.isEmpty() ? QString() : QFileInfo(candidates.first()).path();
}

void TransferActions::exportArchive(const QString &path, Done done)
{
    // The snapshot is taken before the worker starts, and the counts must be read from it before
    // it is moved into the worker's closure.
    auto contents = StashwellArchive::snapshot(m_targets);
    // The alert counts what the file holds: copies made while it is written are not in it.
    const QString exported = QStringLiteral("Exported %1 clips, %2 pinboards and %3 snippets.")
                                 .arg(contents.items.size())
                                 .arg(contents.pinboards.size())
                                 .arg(contents.snippets.size());
    // The stores are small values naming their folders; the work holds its own copies.
    ImageStore images = m_targets.images;
    RTFStore rtf = m_targets.rtf;
    const QDateTime now = m_clock.now();
    m_scheduler.background(
        [contents = std::move(contents), images, rtf, now, path]() -> QString {
            const auto result = StashwellArchive::exportFile(path, contents, images, rtf, now);
            if (const auto *tooLarge = std::get_if<DataArchiveError>(&result))
                return tooLarge->exportDescription();
            if (const auto *error = std::get_if<QString>(&result))
                return *error;
            // An empty string stands for success here; the callback below replaces it with the
            // counted message.
            return QString();
        },
        this,
        [this, done, exported](const QString &error) {
            finish(done, error.isEmpty() ? exported : QStringLiteral("Export failed: ") + error);
        });
}

void TransferActions::importArchive(const QString &path, Done done)
{
    ImageStore images = m_targets.images;
    RTFStore rtf = m_targets.rtf;
    const QString storage = QFileInfo(m_targets.clipboard.historyStore().filePath()).absolutePath();
    // Shared by the worker and the Running record, so a timeout or cancel on this side reaches the
    // read in progress.
    auto budget = std::make_shared<ImportBudget>(ArchiveReader::Limits);
    const auto running = startImport(budget, [this, done] {
        finish(done,
               importFailed(
                   DataArchiveError{DataArchiveError::Kind::TimedOut}.localizedDescription()));
    });
    m_scheduler.background(
        [path, images, rtf, budget, storage] {
            return readArchive(path, images, rtf, *budget, storage);
        },
        this,
        [this, done, running](ReadArchive result) {
            if (const auto *error = std::get_if<QString>(&result)) {
                // False after a timeout or cancel, which has settled the outcome already. There
                // are no files to take back here, because readArchive dropped them before it
                // returned the error.
                if (endImport(running))
                    finish(done, importFailed(*error));
                return;
            }
            mergeArchive(std::get<std::shared_ptr<ArchiveRead>>(std::move(result)), running, done);
        });
}

// Merges and swaps in a loop: if the history has moved on by the time the merge is ready, the call
// starts over with the same items. It ends in exactly one of merged or dropped, so the caller can
// hang its clean-up on dropped. The items are shared and constant because a repeat needs them
// unchanged.
void TransferActions::mergeItems(std::shared_ptr<const QList<ClipboardItem>> items,
                                 std::shared_ptr<Running> running, WorkerHook onWorker,
                                 Merged merged, std::function<void()> dropped)
{
    if (running->finished) {
        // Too late: the import was already reported as stopped.
        dropped();
        return;
    }
    // The merge runs on a worker against the history as it is now; only the swap is ours.
    m_scheduler.background(
        [base = m_targets.clipboard.importBase(), items, budget = running->budget, onWorker] {
            std::optional<ImportMerge> merge = mergeImport(base, *items, &budget->cancelFlag());
            // Runs off the main thread and sees the merged history, which the later merged
            // callback does not get. It runs again on a repeat, so it must overwrite its earlier
            // answer.
            if (merge && onWorker)
                onWorker(*merge);
            return merge;
        },
        this,
        [this, items, running, onWorker, merged, dropped](std::optional<ImportMerge> merge) {
            // Looked at again, since the deadline or a cancel may have struck while the worker was
            // merging.
            if (!merge || running->finished) {
                dropped();
                return;
            }
            // Keeps what is needed after applyImport has taken the merge. The history is not
            // copied, so merged must not read result->history. If the swap is refused, this copy
            // is thrown away and the repeat builds a new one.
            auto result = std::make_shared<ImportMerge>();
            result->added = merge->added;
            result->idMap = merge->idMap;
            result->orphanedDuplicates = std::move(merge->orphanedDuplicates);
            if (!m_targets.clipboard.applyImport(std::move(*merge))) {
                // The history changed meanwhile: merge again on what it is now.
                mergeItems(items, running, onWorker, merged, dropped);
                return;
            }
            // Stops the deadline: the clips are in the history now, and a timeout must not report
            // a failure while the save is awaited.
            endImport(running);
            ImageStore images = m_targets.images;
            RTFStore rtf = m_targets.rtf;
            // Duplicate files go after the swap has succeeded, since a refused merge may be
            // followed by one with different duplicates.
            m_scheduler.background([result, images, rtf] {
                ClipboardManager::removeImportDuplicateFiles(*result, images, rtf);
            });
            merged(*result);
        });
}

void TransferActions::mergeArchive(std::shared_ptr<ArchiveRead> read,
                                   std::shared_ptr<Running> running, Done done)
{
    ImageStore images = m_targets.images;
    RTFStore rtf = m_targets.rtf;
    auto items = std::make_shared<const QList<ClipboardItem>>(std::move(read->items));
    mergeItems(
        items, running, {},
        [this, read, done](const ImportMerge &merge) {
            // Pinboards need the merge's idMap, so they follow the clips. Without a snippet
            // manager the snippet count keeps its default.
            StashwellArchive::ImportCounts counts;
            counts.clips = merge.added;
            counts.pinboards =
                m_targets.pinboards.mergeImported(read->archive.pinboards, merge.idMap);
            if (m_targets.snippets)
                counts.snippets = m_targets.snippets->mergeImportedSnippets(read->archive.snippets);
            // Its files stay listed until the history that names them is on disk.
            if (const auto journal = read->journal)
                m_targets.clipboard.historyStore().whenSaved(this,
                                                             [journal] { journal->finish(); });
            finishOnceSaved(done, merge.added, StashwellArchive::summarizeImport(counts));
        },
        [this, read, images, rtf] {
            m_scheduler.background([read, images, rtf] { dropWritten(*read, images, rtf); });
        });
}

// Returns false, without calling done, while another import from Paste is running. Otherwise it
// returns true straight away and the outcome comes later through done and transferFinished.
bool TransferActions::importFromPaste(const QString &folder, Done done)
{
    if (m_importingFromPaste)
        return false;
    setImportingFromPaste(true);
    ImageStore images = m_targets.images;
    const QDateTime now = m_clock.now();
    auto budget = std::make_shared<ImportBudget>(ImportBudget::PasteLimits);
    const auto running = startImport(budget, [this, done] {
        // Cleared before the message goes out, so whoever receives it can start the next import
        // right away.
        setImportingFromPaste(false);
        finish(done,
               importFailed(
                   PasteImportError{PasteImportError::Kind::TimedOut, {}}.localizedDescription()));
    });
    const QString storage = QFileInfo(m_targets.clipboard.historyStore().filePath()).absolutePath();
    m_scheduler.background(
        [folder, now, images, budget, storage] {
            return readPaste(folder, now, images, *budget, storage);
        },
        this,
        [this, done, running, images](ReadPaste result) {
            if (const auto *error = std::get_if<QString>(&result)) {
                // The flag is cleared only by the import that still counts. After a timeout a
                // second import may be running, and the late error of the first must not switch
                // its flag off.
                if (endImport(running)) {
                    setImportingFromPaste(false);
                    finish(done, importFailed(*error));
                }
                return;
            }
            auto read = std::get<std::shared_ptr<PasteRead>>(std::move(result));
            // Filled by the worker hook and read in the merged callback, which runs after that
            // worker's result has come back.
            auto present = std::make_shared<IdSet>();
            // The items are copied, not moved, because presentMembers and mergeLists still work
            // with read->prepared afterwards.
            mergeItems(
                std::make_shared<const QList<ClipboardItem>>(read->prepared.items), running,
                [read, present](const ImportMerge &merge) {
                    *present =
                        PasteImporter::presentMembers(read->prepared, merge.idMap, merge.history);
                },
                [this, read, present, done](const ImportMerge &merge) {
                    setImportingFromPaste(false);
                    const auto counts = PasteImporter::mergeLists(
                        read->prepared, m_targets, merge.idMap, *present, merge.added);
                    if (const auto journal = read->journal)
                        m_targets.clipboard.historyStore().whenSaved(
                            this, [journal] { journal->finish(); });
                    finishOnceSaved(done, merge.added, PasteImporter::summarizeImport(counts));
                },
                [this, read, images] {
                    m_scheduler.background([read, images] { dropPasteImages(*read, images); });
                });
        });
    return true;
}

void TransferActions::finishOnceSaved(const Done &done, qsizetype added, const QString &message)
{
    // With nothing added there are no new clips to wait for, so the summary goes out at once; with
    // 3 added it waits for the save and turns into the notSaved text if that fails.
    if (added == 0) {
        finish(done, message);
        return;
    }
    // Success only once the history holding the clips is on disk.
    HistoryStore &store = m_targets.clipboard.historyStore();
    store.flushInBackground();
    store.whenSaved(
        this, [this, done, message] { finish(done, message); },
        [this, done](const QString &error) { finish(done, notSaved(error)); });
}

// Reports a result twice over: to the caller's callback, which may be empty, and then to whoever
// listens to the signal.
void TransferActions::finish(const Done &done, const QString &message)
{
    if (done)
        done(message);
    Q_EMIT transferFinished(message);
}

void TransferActions::setImportingFromPaste(bool importing)
{
    // No signal without a real change: cancelImports passes false even when no import from Paste
    // is running. The member is updated before the signal, so a slot that reads it sees the new
    // value.
    if (m_importingFromPaste == importing)
        return;
    m_importingFromPaste = importing;
    Q_EMIT importingFromPasteChanged(importing);
}

} // namespace sw
