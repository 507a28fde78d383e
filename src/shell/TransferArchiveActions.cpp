/*
 * Hands the Storage pane's requests to TransferActions, adding only the home folder for the
 * candidate search and a message for a refused import.
 */
#include "shell/TransferArchiveActions.h"

#include "shell/TransferActions.h"
#include "transfer/PasteStoreReader.h"

#include <QDir>

namespace sw {

void TransferArchiveActions::exportArchive(const QString &path, Done done)
{
    m_actions.exportArchive(path, std::move(done));
}

void TransferArchiveActions::importArchive(const QString &path, Done done)
{
    m_actions.importArchive(path, std::move(done));
}

QStringList TransferArchiveActions::pasteCandidateFolders() const
{
    return PasteStoreReader::candidateFolders(QDir::homePath());
}

void TransferArchiveActions::importFromPaste(const QString &folder, Done done)
{
    // Passed as a copy: a refused import starts nothing, so the callback is still needed here.
    if (!m_actions.importFromPaste(folder, done) && done)
        done(QStringLiteral("Import failed: An import from Paste is already running."));
}

} // namespace sw
