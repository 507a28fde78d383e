#include "shell/TransferActions.h"

#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "transfer/PasteImporter.h"
#include "transfer/PasteStoreReader.h"
#include "transfer/SnippetSource.h"
#include "transfer/StashwellArchive.h"

#include <QFileInfo>

#include <variant>

namespace sw {

namespace {

QString importFailed(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

// The archive as read from disk and checked, or the text of what went wrong.
using ReadArchive = std::variant<StashwellArchive::Decoded, QString>;

ReadArchive readArchive(const QString &path, const ImageStore &images)
{
    const BlobFile::ReadResult file = BlobFile::read(path, StashwellArchive::MaxFileBytes);
    if (file.status == BlobFile::Status::TooLarge)
        return DataArchiveError{DataArchiveError::Kind::TooLarge}.localizedDescription();
    if (!file.ok())
        return file.reason(StashwellArchive::MaxFileBytes);
    auto decoded = StashwellArchive::decode(file.bytes);
    if (const auto *error = std::get_if<DataArchiveError>(&decoded))
        return error->localizedDescription();
    // The image files are the heavy writes; the merge on the main thread finds them in place.
    StashwellArchive::restoreImages(std::get<StashwellArchive::Decoded>(decoded), images);
    return std::move(std::get<StashwellArchive::Decoded>(decoded));
}

using ReadPaste = std::variant<PasteImporter::Prepared, QString>;

} // namespace

TransferActions::TransferActions(TransferTargets targets, Scheduler &scheduler, const Clock &clock,
                                 QObject *parent)
    : QObject(parent)
    , m_targets(targets)
    , m_scheduler(scheduler)
    , m_clock(clock)
{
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
    m_scheduler.background([path, images] { return readArchive(path, images); }, this,
                           [this, done](ReadArchive result) {
                               if (const auto *error = std::get_if<QString>(&result)) {
                                   finish(done, importFailed(*error));
                                   return;
                               }
                               const auto counts = StashwellArchive::merge(
                                   std::get<StashwellArchive::Decoded>(result), m_targets);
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
    m_scheduler.background(
        [folder, now, images]() -> ReadPaste {
            auto read = PasteStoreReader::readFolder(folder, now);
            if (const auto *error = std::get_if<PasteImportError>(&read))
                return error->localizedDescription();
            return PasteImporter::prepare(std::get<PasteStoreContents>(read), images);
        },
        this,
        [this, done](ReadPaste result) {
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
