#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sw {

// The archive export and import and the import from the other clipboard program, as the
// Storage pane starts them. Each returns (or hands to `done`) the text of the result alert,
// failures included ("Import failed: …"). The shell wires the transfer code in. Main thread only.
class ArchiveActions
{
public:
    using Done = std::function<void(const QString &resultText)>;

    virtual ~ArchiveActions() = default;

    // Writes the archive of history, pinboards and snippets to the file, replacing it
    // atomically and owner-only; `done` gets the result's text on the main thread.
    virtual void exportArchive(const QString &path, Done done) = 0;
    // Adds the contents of an archive file; `done` as above.
    virtual void importArchive(const QString &path, Done done) = 0;
    // Where the other program keeps its data, most likely first.
    virtual QStringList pasteCandidateFolders() const = 0;
    // Reads the folder off the main thread, then merges on the main thread and calls `done`
    // there. The merge runs even when the caller is gone; `done` must guard its receiver.
    virtual void importFromPaste(const QString &folder, Done done) = 0;
};

} // namespace sw
