#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace sw {

class ImportBudget;

// Turns the blobs of the other application's store into a clip's values by pasteboard type:
// the store's external-storage form, then the archived pasteboard items (a property list or
// JSON, possibly LZFSE- or deflate-compressed), then one dictionary from type to value.
// Everything here reads hostile bytes; a fault anywhere gives "no value". What is read,
// unpacked and parsed is charged to the budget given (else to a fresh one with the usual
// limits); when the budget refuses, there is no value either, and the budget tells that it was
// the size. Safe from any thread.
class PasteBlobDecoder
{
public:
    // The most any blob may unfold to, and the largest external file read.
    static constexpr qint64 MaxBytes = qint64(256) << 20;
    // Where the flattened clip keeps its file addresses when it has more than one.
    static inline const QString FileURLsKey = QStringLiteral("stashwell.file-urls");

    PasteBlobDecoder() = delete;

    // An empty blob is no value; marker 1: the rest is the value; marker 2: the value is the file
    // named by the rest (up to a zero byte) in externalDir, which must be a plain name and a
    // regular file there (a symbolic link is not followed); any other first byte: the whole blob.
    static std::optional<QByteArray> resolveExternalBlob(const QByteArray &blob,
                                                         const QString &externalDir,
                                                         ImportBudget *budget = nullptr);
    // A property list, else JSON, else the same after LZFSE, else after raw deflate.
    static std::optional<QVariant> decodePasteboardItems(const QByteArray &bytes,
                                                         ImportBudget *budget = nullptr);
    // Merges the pasteboard items' "dataByType" dictionaries: the first item with a type gives
    // its value; file addresses are gathered from all of them.
    static std::optional<QVariantMap> flattenPasteboardItems(const QVariant &value);
};

} // namespace sw
