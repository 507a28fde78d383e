#include "transfer/ImportTextSpill.h"

#include "core/HistoryFile.h"
#include "core/ItemText.h"

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace sw {

ImportTextSpill::ImportTextSpill(std::shared_ptr<const HistoryFile> file)
    : m_file(std::move(file))
{
}

std::unique_ptr<ImportTextSpill> ImportTextSpill::open(const QString &folder)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        QTemporaryFile named(folder + QStringLiteral("/.import-texts-XXXXXX"));
        if (!named.open())
            return nullptr;
        fd = ::fcntl(named.handle(), F_DUPFD_CLOEXEC, 0);
        named.remove();
        if (fd < 0)
            return nullptr;
    }
    // No path: nobody else can change what we wrote, so there is nowhere else to look.
    return std::unique_ptr<ImportTextSpill>(
        new ImportTextSpill(std::make_shared<const HistoryFile>(fd, QString())));
}

bool ImportTextSpill::place(const ItemText &text, QByteArrayView escaped)
{
    if (!text.isLong() || !text.isHeld())
        return false;
    qint64 done = 0;
    while (done < escaped.size()) {
        const ssize_t n = ::pwrite(m_file->fd(), escaped.data() + done,
                                   size_t(escaped.size() - done), m_end + done);
        if (n <= 0)
            return false;
        done += n;
    }
    text.storedAt(m_file, m_end, escaped.size());
    m_end += escaped.size();
    return true;
}

} // namespace sw
