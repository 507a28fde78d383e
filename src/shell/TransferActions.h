#pragma once

#include "transfer/TransferTargets.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace sw {

class Clock;
class Scheduler;

// The Storage pane's export, import and "Import from Paste" actions, after the user chose a
// file or folder: the work runs off the main thread where it touches no manager (encoding and
// writing an export, reading and checking an archive, reading the other application's store
// and converting its images), and every merge into the managers runs on the main thread. Each
// action ends with transferFinished() carrying the text of the result alert, failures included.
// Main thread only.
class TransferActions : public QObject
{
    Q_OBJECT
public:
    TransferActions(TransferTargets targets, Scheduler &scheduler, const Clock &clock,
                    QObject *parent = nullptr);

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

Q_SIGNALS:
    void transferFinished(const QString &message);
    void importingFromPasteChanged(bool importing);

private:
    void finish(const Done &done, const QString &message);
    void setImportingFromPaste(bool importing);

    TransferTargets m_targets;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    bool m_importingFromPaste = false;
};

} // namespace sw
