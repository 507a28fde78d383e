/*
 * Turns stored blobs into a single dictionary from pasteboard type to value, in three steps that a
 * caller chains. The first yields the raw bytes, held inline or in a side file. The second tries
 * those bytes as a structured document, then unpacks and tries again. The third merges the
 * resulting list of items. The first two charge an ImportBudget; passing the same one to both
 * makes them share its limits, while a null pointer gives each call its own.
 */
#include "transfer/PasteBlobDecoder.h"

#include "transfer/BoundedJsonReader.h"
#include "transfer/ImportBudget.h"
#include "transfer/LzfseDecoder.h"
#include "transfer/PropertyList.h"
#include "transfer/RawInflate.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

// Reads a regular file without following a symbolic link at its name, and without waiting on
// a pipe or device, up to the cap.
std::optional<QByteArray> readPlainFile(const QString &path, ImportBudget &budget)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    std::optional<QByteArray> result;
    // Type and size are taken from the open descriptor, not the path, so the file checked is the
    // file read. The budget is charged before the buffer is allocated, so a refused size costs no
    // memory. An empty regular file gives an empty array, not "no value".
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= PasteBlobDecoder::MaxBytes &&
        budget.spend(st.st_size)) {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            // A signal may interrupt the read before any byte arrives; that is no failure, so the
            // same read is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before the size seen earlier. Without this stop the loop
            // would never finish, as done would no longer grow.
            if (n <= 0)
                break;
            done += n;
        }
        // A file that shrank while read is taken as far as it went.
        bytes.truncate(done);
        result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<QVariant> readStructured(const QByteArray &bytes, ImportBudget &budget)
{
    if (auto plist = PropertyList::read(bytes, &budget))
        return plist;
    return BoundedJsonReader::read(bytes, budget);
}

// Unpacks with one of the decompressors, within what the item may still spend.
template <typename Unpack>
std::optional<QVariant> unpackAndRead(const QByteArray &bytes, ImportBudget &budget, Unpack unpack)
{
    // Remembers the spending before this attempt, so that a failed parse can be undone below and
    // the next decompressor starts with the same allowance.
    const qint64 mark = budget.itemSpent();
    const qint64 room = std::min(PasteBlobDecoder::MaxBytes, budget.itemLeft());
    bool overCap = false;
    const auto expanded = unpack(bytes, room, &overCap);
    // Only a limit set by the budget is reported to it. With 10 MiB left, room is 10 MiB and an
    // overflow is noted as over budget; with 300 MiB left, room is the fixed 256 MiB and an
    // overflow is just a failed unpack.
    if (overCap && room < PasteBlobDecoder::MaxBytes)
        budget.noteOverBudget();
    if (!expanded || !budget.spend(expanded->size()))
        return std::nullopt;
    auto value = readStructured(*expanded, budget);
    if (!value)
        budget.rollBack(mark);
    return value;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the decoder's result is assigned to a QString. Holding it in an
    // auto variable would put the conversion off until after hasError() is asked, and bad bytes
    // would go unnoticed.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QByteArray> PasteBlobDecoder::resolveExternalBlob(const QByteArray &blob,
                                                                const QString &externalDir,
                                                                ImportBudget *budget)
{
    if (blob.isEmpty())
        return std::nullopt;
    ImportBudget fresh;
    ImportBudget &spending = budget ? *budget : fresh;
    const char marker = blob.at(0);
    // The bytes 01 41 42 give "AB". The marker alone gives an empty array, which still counts as a
    // value.
    if (marker == 1)
        return spending.spend(blob.size()) ? std::optional<QByteArray>(blob.mid(1)) : std::nullopt;
    if (marker != 2)
        return blob;
    QByteArray rawName = blob.mid(1);
    const qsizetype zero = rawName.indexOf('\0');
    if (zero >= 0)
        rawName.truncate(zero);
    // Invalid sequences become U+FFFD, as the store's own reader would take them.
    const QString name = QString::fromUtf8(rawName);
    // The check is made on the decoded name, the same string that goes into the path. Without a
    // slash and not "." or "..", it can only name an entry directly inside externalDir.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return std::nullopt;
    return readPlainFile(externalDir + QLatin1Char('/') + name, spending);
}

std::optional<QVariant> PasteBlobDecoder::decodePasteboardItems(const QByteArray &bytes,
                                                                ImportBudget *budget)
{
    if (bytes.isEmpty())
        return std::nullopt;
    ImportBudget fresh;
    ImportBudget &spending = budget ? *budget : fresh;
    // Uncompressed input is tried first. Raw deflate comes last because it has no signature to
    // tell it by, whereas LZFSE blocks start with a magic number.
    if (auto value = readStructured(bytes, spending))
        return value;
    if (auto value = unpackAndRead(bytes, spending, [](QByteArrayView in, qint64 max, bool *over) {
            return decodeLzfse(in, max, over);
        }))
        return value;
    return unpackAndRead(bytes, spending, [&spending](QByteArrayView in, qint64 max, bool *over) {
        return inflateRaw(in, max, over, &spending.cancelFlag());
    });
}

std::optional<QVariantMap> PasteBlobDecoder::flattenPasteboardItems(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList items = value.toList();
    // All items are checked before any is merged, so one that is not a dictionary rejects the
    // whole list. An item that merely lacks "dataByType" is skipped later instead.
    for (const QVariant &item : items) {
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    }
    QVariantMap result;
    QVariantList fileURLs;
    const QString fileURLType = QStringLiteral("public.file-url");
    for (const QVariant &item : items) {
        const QVariant dataByType = item.toMap().value(QStringLiteral("dataByType"));
        if (dataByType.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap types = dataByType.toMap();
        for (auto it = types.cbegin(); it != types.cend(); ++it) {
            if (it.key() == fileURLType)
                fileURLs.append(it.value());
            // The first value wins: items {png: A} and {png: B, text: C} merge to {png: A, text:
            // C}.
            if (!result.contains(it.key()))
                result.insert(it.key(), it.value());
        }
    }
    // A lone address stays only under its own type, where the merge put it. With two or more, the
    // list is added beside that first one; addresses that are not valid UTF-8 are dropped from it.
    if (fileURLs.size() > 1) {
        QStringList texts;
        for (const QVariant &url : std::as_const(fileURLs)) {
            if (url.typeId() == QMetaType::QString) {
                texts.append(url.toString());
            } else if (url.typeId() == QMetaType::QByteArray) {
                if (auto text = strictUtf8(url.toByteArray()))
                    texts.append(*text);
            }
        }
        result.insert(FileURLsKey, texts);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace sw
