#include "shell/TransferActions.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "platform/AtomicFile.h"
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

namespace {

QString importFailed(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

QString stopped()
{
    return PasteImportError{PasteImportError::Kind::Cancelled, {}}.localizedDescription();
}

// The archive as read from disk and checked, with its images written, or the text of what
// went wrong.
using ReadArchive = std::variant<StashwellArchive::Decoded, QString>;

ReadArchive readArchive(const QString &path, const ImageStore &images, ImportBudget &budget)
{
    auto decoded = StashwellArchive::decodeFile(path, budget);
    if (budget.isCancelled())
        return stopped();
    if (const auto *error = std::get_if<QString>(&decoded))
        return *error;
    if (const auto *error = std::get_if<DataArchiveError>(&decoded))
        return error->localizedDescription();
    auto &archive = std::get<StashwellArchive::Decoded>(decoded);
    // The image files are the heavy writes; the merge on the main thread finds them in place.
    QList<QUuid> written;
    if (!StashwellArchive::restoreImages(path, archive, images, budget, &written)) {
        for (const QUuid &id : std::as_const(written))
            images.remove(id);
        return budget.isCancelled()
                   ? stopped()
                   : DataArchiveError{DataArchiveError::Kind::Unreadable}.localizedDescription();
    }
    archive.writtenImages = std::move(written);
    return std::move(archive);
}

using ReadPaste = std::variant<PasteImporter::Prepared, QString>;

ReadPaste readPaste(const QString &folder, const QDateTime &now, const ImageStore &images,
                    ImportBudget &budget)
{
    PasteImporter::Prepared prepared;
    auto read = PasteStoreReader::readFolder(folder, now, &budget, [&](PasteItem &&clip) {
        PasteImporter::prepareItem(clip, images, prepared);
    });
    if (const auto *error = std::get_if<PasteImportError>(&read)) {
        for (const QUuid &id : std::as_const(prepared.storedImages))
            images.remove(id);
        return error->localizedDescription();
    }
    PasteImporter::finishPrepared(std::get<PasteStoreContents>(read), prepared);
    return prepared;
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

void TransferActions::cancelImports()
{
    for (const auto &running : std::as_const(m_running)) {
        running->finished = true;
        running->deadline.cancel();
        running->budget->cancel();
    }
    m_running.clear();
    setImportingFromPaste(false);
}

std::shared_ptr<TransferActions::Running>
TransferActions::startImport(std::shared_ptr<ImportBudget> budget, std::function<void()> onTimeout)
{
    auto running = std::make_shared<Running>();
    running->budget = std::move(budget);
    std::weak_ptr<Running> weak = running;
    running->deadline =
        m_scheduler.after(ImportDeadline, this, [this, weak, onTimeout = std::move(onTimeout)] {
            const auto timedOut = weak.lock();
            if (!timedOut || timedOut->finished)
                return;
            timedOut->finished = true;
            timedOut->budget->cancel();
            m_running.removeOne(timedOut);
            onTimeout();
        });
    m_running.append(running);
    return running;
}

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
            const QByteArray bytes = StashwellArchive::encode(contents, images, rtf, now);
            QString error;
            if (!writeFileAtomically(path, bytes, &error))
                return error.isEmpty() ? QStringLiteral("The file could not be written.") : error;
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
    auto budget = std::make_shared<ImportBudget>(ArchiveReader::Limits);
    const auto running = startImport(budget, [this, done] {
        finish(done,
               importFailed(
                   DataArchiveError{DataArchiveError::Kind::TimedOut}.localizedDescription()));
    });
    m_scheduler.background(
        [path, images, budget] { return readArchive(path, images, *budget); }, this,
        [this, done, running, images](ReadArchive result) {
            if (!endImport(running)) {
                // Too late: the import was already reported as stopped.
                if (auto *archive = std::get_if<StashwellArchive::Decoded>(&result)) {
                    for (const QUuid &id : std::as_const(archive->writtenImages))
                        images.remove(id);
                }
                return;
            }
            if (const auto *error = std::get_if<QString>(&result)) {
                finish(done, importFailed(*error));
                return;
            }
            const auto counts =
                StashwellArchive::merge(std::get<StashwellArchive::Decoded>(result), m_targets);
            finish(done, StashwellArchive::summarizeImport(counts));
        });
}

bool TransferActions::importFromPaste(const QString &folder, Done done)
{
    if (m_importingFromPaste)
        return false;
    setImportingFromPaste(true);
    ImageStore images = m_targets.images;
    const QDateTime now = m_clock.now();
    auto budget = std::make_shared<ImportBudget>(ImportBudget::PasteLimits);
    const auto running = startImport(budget, [this, done] {
        setImportingFromPaste(false);
        finish(done,
               importFailed(
                   PasteImportError{PasteImportError::Kind::TimedOut, {}}.localizedDescription()));
    });
    m_scheduler.background(
        [folder, now, images, budget] { return readPaste(folder, now, images, *budget); }, this,
        [this, done, running, images](ReadPaste result) {
            if (!endImport(running)) {
                if (auto *prepared = std::get_if<PasteImporter::Prepared>(&result)) {
                    for (const QUuid &id : std::as_const(prepared->storedImages))
                        images.remove(id);
                }
                return;
            }
            setImportingFromPaste(false);
            if (const auto *error = std::get_if<QString>(&result)) {
                finish(done, importFailed(*error));
                return;
            }
            const auto counts =
                PasteImporter::merge(std::get<PasteImporter::Prepared>(result), m_targets);
            finish(done, PasteImporter::summarizeImport(counts));
        });
    return true;
}

void TransferActions::finish(const Done &done, const QString &message)
{
    if (done)
        done(message);
    Q_EMIT transferFinished(message);
}

void TransferActions::setImportingFromPaste(bool importing)
{
    if (m_importingFromPaste == importing)
        return;
    m_importingFromPaste = importing;
    Q_EMIT importingFromPasteChanged(importing);
}

} // namespace sw
