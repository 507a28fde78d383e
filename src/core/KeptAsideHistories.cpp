#include "core/KeptAsideHistories.h"

#include "core/Uuid.h"
#include "platform/BlobFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace sw {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every 8-4-4-4-12 run of hexadecimal digits, quoted or not.
void addIds(const QByteArray &bytes, IdSet &ids)
{
    constexpr qsizetype Length = 36;
    const char *data = bytes.constData();
    for (qsizetype i = 0; i + Length <= bytes.size(); ++i) {
        if (data[i + 8] != '-' || data[i + 13] != '-' || data[i + 18] != '-' ||
            data[i + 23] != '-' || !isHexDigit(data[i]))
            continue;
        if (const auto id = parseUuid(QString::fromLatin1(data + i, Length)))
            ids.insert(*id);
    }
}

// The characters a link text may hold (see parseURL), checked on the raw bytes first.
bool mayBeLink(const char *begin, const char *end)
{
    if (begin == end)
        return false;
    for (const char *p = begin; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c))
            return false;
    }
    return true;
}

// Every text between a quote and the next quote, whichever quotes open strings: a damaged file
// may have lost one, and then the real strings lie between the "closing" quotes.
void addLinks(const QByteArray &bytes, QList<QUrl> &links)
{
    const char *data = bytes.constData();
    const char *end = data + bytes.size();
    const char *open = static_cast<const char *>(std::memchr(data, '"', bytes.size()));
    while (open) {
        const char *close = static_cast<const char *>(std::memchr(open + 1, '"', end - open - 1));
        if (!close)
            return;
        if (mayBeLink(open + 1, close)) {
            const QUrl url(QString::fromLatin1(open + 1, close - open - 1), QUrl::StrictMode);
            if (url.isValid())
                links.append(url);
        }
        open = close;
    }
}

} // namespace

void addKeptAsideReferences(const QByteArray &bytes, KeptAsideReferences &references)
{
    addIds(bytes, references.ids);
    addLinks(bytes, references.links);
}

std::optional<KeptAsideReferences> keptAsideReferences(const QString &historyFilePath)
{
    const QFileInfo history(historyFilePath);
    const QDir folder = history.absoluteDir();
    const QStringList names =
        folder.entryList({history.fileName() + QStringLiteral(".corrupt-*")},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    KeptAsideReferences references;
    for (const QString &name : names) {
        const auto bytes = BlobFile::readAll(folder.filePath(name));
        if (!bytes)
            return std::nullopt;
        addKeptAsideReferences(*bytes, references);
    }
    return references;
}

} // namespace sw
