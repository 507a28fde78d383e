#pragma once

#include "transfer/PasteImportError.h"
#include "transfer/PasteStoreContents.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>

struct sqlite3;

namespace sw {

class ImportBudget;

// Reads the other application's store ("db.sqlite" in its data folder, large values in
// ".db_SUPPORT/_EXTERNAL_DATA") into clips and lists, never writing to its files.
//
// The database and its "-wal"/"-shm" companions are copied into a private working folder
// (0700, "stashwell-paste-import-<UUID>" in the temporary folder, removed on every path; one
// left behind by a killed program is removed by sweepWorkingFolders() at the next start) and
// opened there read-only, in defensive mode without trusting the schema; only two fixed
// queries run, each within a time budget.
//
// Every clip is read within the budget: a clip too large for it is skipped and named (logged,
// and listed in what comes back), and the clips after it still come through. A cancelled
// budget stops the reading at the next row or query step with a Cancelled error.
// Safe from any thread; touches no manager.
class PasteStoreReader
{
public:
    // A query that runs longer than this is stopped (a hostile schema could make it endless).
    static constexpr int QuerySeconds = 60;

    PasteStoreReader() = delete;

    // Where the other application keeps its data on the system it comes from, under home.
    static QList<QString> candidateFolders(const QString &home);
    // With a sink, each clip goes to it as soon as it is read instead of into the contents, so
    // its image bytes need not wait for the rest.
    using ItemSink = std::function<void(PasteItem &&item)>;
    static std::variant<PasteStoreContents, PasteImportError>
    readFolder(const QString &folder, const QDateTime &now, ImportBudget *budget = nullptr,
               const ItemSink &sink = {});
    // Removes working folders that no running import holds (left by a crash or a kill).
    static void sweepWorkingFolders();
    // Hands each row to onRow as it is stepped (values: qint64, double, QString, QByteArray, or
    // a null QVariant). Fails only when the statement does not prepare; a step that fails ends
    // the rows.
    using RowHandler = std::function<void(const QVariantList &row)>;
    static std::optional<PasteImportError> runQuery(sqlite3 *db, const char *sql,
                                                    const RowHandler &onRow);
};

} // namespace sw
