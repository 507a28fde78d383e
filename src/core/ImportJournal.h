#pragma once

#include "platform/IdKey.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

namespace sw {

class ImageStore;
class RTFStore;

// The list of blob files one import writes, kept in the storage folder as
// "import-<UUID>.journal" until the history that names the imported items is on disk. Each file
// is noted before it is written, and the journal is locked (flock) while its import or the save
// after it runs, so after a crash or kill the next start knows which files the interrupted
// import left behind: cleanUp() removes those that no item names, whatever their age, and the
// journal with them.
//
// note() and finish() are safe from any thread; cleanUp() reads and removes files, so it runs
// off the main thread.
class ImportJournal
{
public:
    enum class Kind : char { Image = 'I', RichText = 'R' };

    // A new, locked journal in folder; null when it cannot be made.
    static std::shared_ptr<ImportJournal> start(const QString &folder);
    ~ImportJournal();
    ImportJournal(const ImportJournal &) = delete;
    ImportJournal &operator=(const ImportJournal &) = delete;

    // Notes that the file of id is about to be written; false when the note could not be made
    // (the file is then not to be written).
    bool note(Kind kind, const QUuid &id);
    // Everything noted is now named by the history on disk, or was removed: the journal goes.
    void finish();
    QString path() const { return m_path; }

    // For every journal in folder that no running import holds: removes each file it lists
    // whose id is not in liveIds, then the journal.
    static void cleanUp(const QString &folder, const IdSet &liveIds, const ImageStore &images,
                        const RTFStore &rtf);

private:
    ImportJournal(int fd, QString path);

    QMutex m_lock;
    int m_fd;
    QString m_path;
};

} // namespace sw
