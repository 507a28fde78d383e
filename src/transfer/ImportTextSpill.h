#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace sw {

class ItemText;
class LongTextFile;

// Where an archive import keeps its long texts: a file of long texts for this run only
// (LongTextFile::create, in the storage folder, never the temporary folder, which may be
// memory). A long text placed here keeps only its head in memory, as it does in the history, so
// an import holds about what the history will. The file goes when the last text reading from it
// is gone.
// Used by one reader at a time; the texts themselves are safe from any thread.
class ImportTextSpill
{
public:
    // Null when no such file can be made in folder (texts then stay whole).
    static std::unique_ptr<ImportTextSpill> open(const QString &folder);

    // Moves a long text's whole out of memory: escaped is its bytes between the quotes, as the
    // history file holds them. False, changing nothing, for a short text or a failed write.
    bool place(const ItemText &text, QByteArrayView escaped);

private:
    explicit ImportTextSpill(std::shared_ptr<LongTextFile> file);

    std::shared_ptr<LongTextFile> m_file;
};

} // namespace sw
