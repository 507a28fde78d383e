#pragma once

#include "transfer/TransferTargets.h"

#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace sw {

struct ArchiveRead;
struct ClipboardItem;
struct ImportMerge;
class Clock;
class ImportBudget;

// The Storage pane's export, import and "Import from Paste" actions, after the user chose a
// file or folder: the work runs off the main thread where it touches no manager (encoding and
// writing an export, reading and checking an archive, reading the other application's store
// and converting its images). An archive's items also merge into the history on a worker; the
// main thread swaps the result in, and merges pinboards, snippets and the other application's
// items. Each action ends with transferFinished() carrying the text of the result alert,
// failures included.
//
// Each import runs within a memory budget and a deadline: past the deadline it is reported as
// failed at once (the flag clears, so it can be tried again) and its worker is told to stop,
// which it does at its next check, removing its working files and anything it wrote. When the
// program quits (or this object goes), running imports are stopped the same way without an
// alert, so quitting never waits for one. Main thread only.
class TransferActions : public QObject
{
    Q_OBJECT
public:
    TransferActions(TransferTargets targets, Scheduler &scheduler, const Clock &clock,
                    QObject *parent = nullptr);
    ~TransferActions() override;

    // How long an import may run before it is stopped.
    static constexpr std::chrono::minutes ImportDeadline{10};

    // The snippet store, once there is one: exports then hold snippets and imports merge them.
    void setSnippetSource(SnippetSource *snippets) { m_targets.snippets = snippets; }

    // The name the save panel suggests: "Stashwell Export <UTC date>.json".
    QString suggestedExportName() const;
    // Where the folder panel for the other application starts, below home: the first
    // candidate folder that exists, else the folder that holds the first candidate.
    QString pasteStartFolder(const QString &home) const;

    // The result's text also goes to `done` (on the main thread, before transferFinished).
    using Done = std::function<void(const QString &message)>;
    void exportArchive(const QString &path, Done done = {});
    void importArchive(const QString &path, Done done = {});
    // False, and nothing starts, while an import from the other application runs.
    bool importFromPaste(const QString &folder, Done done = {});
    bool isImportingFromPaste() const { return m_importingFromPaste; }
    // Stops every running import without a result (the program is quitting).
    void cancelImports();

Q_SIGNALS:
    void transferFinished(const QString &message);
    void importingFromPasteChanged(bool importing);

private:
    // One running import: its budget (which the worker also holds) and its deadline.
    struct Running
    {
        std::shared_ptr<ImportBudget> budget;
        TaskHandle deadline;
        bool finished = false;
    };
    // Starts the deadline of a new import; onTimeout runs if it passes first.
    std::shared_ptr<Running> startImport(std::shared_ptr<ImportBudget> budget,
                                         std::function<void()> onTimeout);
    // True when the result is still wanted (the import was neither timed out nor cancelled).
    bool endImport(const std::shared_ptr<Running> &running);
    // Merges items into the history on a worker (onWorker runs there after the merge) and
    // swaps the result in, merging again while the history changed meanwhile; then `merged`
    // runs here, or `dropped` when the import was stopped first. Within the import's deadline.
    using WorkerHook = std::function<void(const ImportMerge &)>;
    using Merged = std::function<void(const ImportMerge &)>;
    void mergeItems(std::shared_ptr<const QList<ClipboardItem>> items,
                    std::shared_ptr<Running> running, WorkerHook onWorker, Merged merged,
                    std::function<void()> dropped);
    // A read archive's items, then its pinboards and snippets.
    void mergeArchive(std::shared_ptr<ArchiveRead> read, std::shared_ptr<Running> running,
                      Done done);

    // Reports message once the history holding the added clips is on disk, or why it is not.
    void finishOnceSaved(const Done &done, qsizetype added, const QString &message);
    void finish(const Done &done, const QString &message);
    void setImportingFromPaste(bool importing);

    TransferTargets m_targets;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    bool m_importingFromPaste = false;
    QList<std::shared_ptr<Running>> m_running;
};

} // namespace sw
