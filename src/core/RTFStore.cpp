/*
 * Keeps one RTF file per id, with a cache of parsed documents in front. save() and remove() drop
 * the cached entry before they touch the file; attributedString() asks the cache first, then
 * read() and the parser, and caches only what parsed. The methods can be const because what they
 * change is the folder and the cache behind a shared pointer.
 */
#include "core/RTFStore.h"

#include "core/OrphanSweep.h"
#include "core/RichText.h"
#include "core/Uuid.h"
#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
#include "platform/StoragePaths.h"
#include "platform/richtext/RtfReader.h"

#include <QTextDocument>

#include <QDir>
#include <QFile>

namespace sw {

namespace {

// Parsed documents are counted, not weighed.
constexpr qsizetype ParsedDocumentCacheEntries = 40;

} // namespace

RTFStore::RTFStore(const QString &baseDir)
    : m_directory(baseDir + QStringLiteral("/rtf"))
    , m_attributedCache(std::make_shared<Cache>(ParsedDocumentCacheEntries, Cache::NoLimit))
{
    StoragePaths::ensurePrivateDir(m_directory);
}

QString RTFStore::filePath(const QUuid &id) const
{
    return m_directory + QLatin1Char('/') + uuidString(id) + QStringLiteral(".rtf");
}

void RTFStore::save(const QByteArray &rtf, const QUuid &id) const
{
    m_attributedCache->remove(id);
    writeFileAtomically(filePath(id), rtf);
}

bool RTFStore::exists(const QUuid &id) const
{
    return QFile::exists(filePath(id));
}

IdSet RTFStore::existingIds() const
{
    IdSet ids;
    const QStringList names =
        QDir(m_directory).entryList({QStringLiteral("*.rtf")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // Cuts off the four characters of ".rtf"; a file whose remaining name is no UUID is
        // skipped.
        if (const auto id = parseUuid(QStringView(name).chopped(4)))
            ids.insert(*id);
    }
    return ids;
}

std::optional<QByteArray> RTFStore::read(const QUuid &id) const
{
    return BlobFile::readAll(filePath(id));
}

std::shared_ptr<const QTextDocument> RTFStore::attributedString(const QUuid &id) const
{
    if (auto hit = m_attributedCache->object(id))
        return *hit;
    const auto bytes = read(id);
    if (!bytes)
        return nullptr;
    richtext::RtfReadResult result = richtext::RtfReader::read(*bytes);
    // A failure is not cached, so the next call reads the file again.
    if (!result.ok())
        return nullptr;
    // Done before the document is cached, since from then on callers share one const object.
    useScreenSizes(*result.document);
    std::shared_ptr<const QTextDocument> document(result.document.release());
    m_attributedCache->insert(id, document);
    return document;
}

void RTFStore::remove(const QUuid &id) const
{
    m_attributedCache->remove(id);
    QFile::remove(filePath(id));
}

void RTFStore::removeOrphans(const IdSet &liveIds, const QDateTime &now) const
{
    sweepOrphanFiles(m_directory, liveIds, now);
}

void RTFStore::removeAll() const
{
    m_attributedCache->clear();
    // This deletes the folder too, so it is made again for the next save().
    QDir(m_directory).removeRecursively();
    StoragePaths::ensurePrivateDir(m_directory);
}

} // namespace sw
