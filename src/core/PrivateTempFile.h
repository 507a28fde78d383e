#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

// A new file in the storage folder that only we can read (0600), for the history's own writes:
// the next history.json before it replaces the old one, the next index of the store of long
// texts, and a file of long texts for one run.
// Unnamed (O_TMPFILE) where the file system has unnamed files. Where it has none (FUSE, NFS) it
// is named `<prefix>tmp-<16 random hex digits><16 check digits>`, a form no one picks by hand,
// and locked (flock) for as long as it is open, so that a crash, which leaves the name behind,
// is told from a write in progress by another running instance: removeLeftovers() removes only
// files of that form whose check digits match and that no one holds locked. Not thread-safe;
// one owner.
class PrivateTempFile
{
public:
    PrivateTempFile() = default;
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile &) = delete;
    PrivateTempFile &operator=(const PrivateTempFile &) = delete;
    PrivateTempFile(PrivateTempFile &&other) noexcept;
    PrivateTempFile &operator=(PrivateTempFile &&other) noexcept;

    // Opens a new empty file in folder; namePrefix is what a name starts with where one is needed
    // (one of LeftoverPrefixes). On failure fd() is -1 and *error says why.
    static PrivateTempFile create(const QString &folder, const QByteArray &namePrefix,
                                  QString *error);

    int fd() const { return m_fd; }
    bool isNamed() const { return !m_name.isEmpty(); }

    // Flushes the file to disk and gives it the name path, replacing what was there. The file
    // stays open (and locked) until this object goes.
    bool commit(const QString &path, QString *error);
    // Takes the descriptor, the file's name removed first: it is then unnamed for good.
    int takeUnnamed();

    // The names our temporary files start with in the storage folder.
    static const QByteArray HistoryPrefix;   // "history.json." (also QSaveFile's)
    static const QByteArray LongTextsPrefix; // ".long-texts-"
    // Removes the temporary files a crash left in folder that no running instance holds; answers
    // how many bytes they took. Any other file, however its name looks, stays.
    static qint64 removeLeftovers(const QString &folder);

private:
    void close();

    int m_fd = -1;
    QByteArray m_folder;
    QByteArray m_prefix;
    QByteArray m_name; // full path, while the file has one of its own
};

} // namespace sw
