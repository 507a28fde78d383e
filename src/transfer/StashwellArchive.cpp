#include "transfer/StashwellArchive.h"

#include "core/ClipboardManager.h"
#include "core/HistoryReader.h"
#include "core/ImageStore.h"
#include "core/IsoDate.h"
#include "core/ItemImages.h"
#include "core/JsonWriter.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/Uuid.h"
#include "transfer/SnippetSource.h"

#include <QFileInfo>
#include <QSet>

#include <nlohmann/json.hpp>

#include <optional>

namespace sw {

namespace {

using Json = nlohmann::json;

// Fails a document nested deeper than the cap before a tree is built (the tree's own
// recursion, when dumped, must stay shallow).
class NestingCheck : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return ++m_depth <= StashwellArchive::MaxNesting; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return --m_depth >= 0; }
    bool start_array(std::size_t) override { return ++m_depth <= StashwellArchive::MaxNesting; }
    bool end_array() override { return --m_depth >= 0; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    int m_depth = 0;
};

QString toQString(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<QString> textField(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get_ref<const std::string &>());
}

std::optional<QUuid> uuidText(const std::string &text)
{
    return parseUuid(toQString(text));
}

// An object of UUID text to base64 bytes.
std::optional<QHash<QUuid, QByteArray>> readBlobs(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    QHash<QUuid, QByteArray> out;
    out.reserve(qsizetype(value.size()));
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto id = uuidText(it.key());
        if (!id || !it.value().is_string())
            return std::nullopt;
        const std::string &text = it.value().get_ref<const std::string &>();
        auto bytes = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(text.data(), qsizetype(text.size())),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        out.insert(*id, std::move(*bytes));
    }
    return out;
}

std::optional<QList<ArchiveSnippet>> readSnippets(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<ArchiveSnippet> out;
    for (const Json &element : value) {
        if (!element.is_object())
            return std::nullopt;
        const auto idText = element.find("id");
        const auto enabled = element.find("isEnabled");
        if (idText == element.end() || !idText->is_string() || enabled == element.end() ||
            !enabled->is_boolean())
            return std::nullopt;
        const auto id = uuidText(idText->get_ref<const std::string &>());
        auto name = textField(element, "name");
        auto trigger = textField(element, "trigger");
        auto content = textField(element, "content");
        if (!id || !name || !trigger || !content)
            return std::nullopt;
        out.append(ArchiveSnippet{*id, std::move(*name), std::move(*trigger), std::move(*content),
                                  enabled->get<bool>()});
    }
    return out;
}

std::optional<QList<CodableClipboardItem>> readItems(const Json &value,
                                                     const QHash<QUuid, QByteArray> &richText)
{
    if (!value.is_array())
        return std::nullopt;
    // The history file's own reader decodes them, so both files take exactly the same items.
    const std::string bytes = value.dump();
    QList<CodableClipboardItem> out;
    out.reserve(qsizetype(value.size()));
    QString error;
    const bool ok = HistoryReader::read(
        QByteArrayView(bytes.data(), qsizetype(bytes.size())),
        [&richText](const QUuid &id) { return richText.contains(id); },
        [&out](HistoryReader::Element &element) { out.append(std::move(element.item)); }, &error);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<qint64> readVersion(const Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    return std::nullopt;
}

void writeSnippet(JsonWriter &w, const ArchiveSnippet &snippet)
{
    w.beginObject();
    w.field("id", uuidString(snippet.id));
    w.field("name", snippet.name);
    w.field("trigger", snippet.trigger);
    w.field("content", snippet.content);
    w.field("isEnabled", snippet.isEnabled);
    w.endObject();
}

void writePinboard(JsonWriter &w, const Pinboard &pinboard)
{
    w.beginObject();
    w.field("id", uuidString(pinboard.id));
    w.field("name", pinboard.name);
    w.field("color", pinboardColorName(pinboard.color));
    w.key("itemIds");
    w.beginArray();
    for (const QUuid &id : pinboard.itemIds)
        w.string(uuidString(id));
    w.endArray();
    w.endObject();
}

template <typename Read>
void writeBlobs(JsonWriter &w, const QList<CodableClipboardItem> &items,
                bool (*wanted)(const CodableClipboardItem &), Read read)
{
    w.beginObject();
    QSet<QUuid> written;
    for (const CodableClipboardItem &item : items) {
        if (!wanted(item) || written.contains(item.id))
            continue;
        const std::optional<QByteArray> bytes = read(item.id);
        if (!bytes)
            continue;
        written.insert(item.id);
        w.key(uuidString(item.id).toLatin1());
        w.asciiString(bytes->toBase64());
    }
    w.endObject();
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

StashwellArchive::Contents StashwellArchive::snapshot(const TransferTargets &targets)
{
    Contents contents;
    const QList<ClipboardItem> &history = targets.clipboard.history();
    contents.items.reserve(history.size());
    for (const ClipboardItem &item : history)
        contents.items.append(CodableClipboardItem::fromItem(item));
    contents.pinboards = targets.pinboards.pinboards();
    if (targets.snippets)
        contents.snippets = targets.snippets->snippets();
    return contents;
}

QByteArray StashwellArchive::encode(const Contents &contents, const ImageStore &images,
                                    const RTFStore &rtf, const QDateTime &now)
{
    JsonWriter w;
    w.beginObject();
    w.key("version");
    w.integer(FormatVersion);
    w.key("exportedAt");
    w.asciiString(formatIsoDate(now).toLatin1());
    w.key("items");
    w.beginArray();
    for (const CodableClipboardItem &item : contents.items)
        item.encode(w);
    w.endArray();
    w.key("images");
    writeBlobs(
        w, contents.items, [](const CodableClipboardItem &i) { return i.hasImage; },
        [&images](const QUuid &id) { return images.read(id); });
    w.key("richText");
    writeBlobs(
        w, contents.items, [](const CodableClipboardItem &i) { return i.hasRTF; },
        [&rtf](const QUuid &id) { return rtf.read(id); });
    w.key("pinboards");
    w.beginArray();
    for (const Pinboard &pinboard : contents.pinboards)
        writePinboard(w, pinboard);
    w.endArray();
    w.key("snippets");
    w.beginArray();
    for (const ArchiveSnippet &snippet : contents.snippets)
        writeSnippet(w, snippet);
    w.endArray();
    w.endObject();
    return w.take();
}

std::variant<StashwellArchive::Decoded, DataArchiveError>
StashwellArchive::decode(QByteArrayView data)
{
    const DataArchiveError unreadable{DataArchiveError::Kind::Unreadable};
    if (data.size() > MaxFileBytes)
        return DataArchiveError{DataArchiveError::Kind::TooLarge};
    const char *begin = data.data();
    const char *end = begin + data.size();
    NestingCheck check;
    if (!begin || !Json::sax_parse(begin, end, &check))
        return unreadable;
    const Json document = Json::parse(begin, end, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return unreadable;

    static const char *const keys[] = {"version",  "exportedAt", "items",   "images",
                                       "richText", "pinboards",  "snippets"};
    for (const char *key : keys) {
        if (!document.contains(key))
            return unreadable;
    }

    Decoded out;
    const auto version = readVersion(document["version"]);
    const auto exportedAt = textField(document, "exportedAt");
    if (!version || !exportedAt)
        return unreadable;
    const auto date = parseIsoDate(QStringView(*exportedAt));
    auto images = readBlobs(document["images"]);
    auto richText = readBlobs(document["richText"]);
    if (!date || !images || !richText)
        return unreadable;
    auto items = readItems(document["items"], *richText);
    auto snippets = readSnippets(document["snippets"]);
    if (!items || !snippets || !document["pinboards"].is_array())
        return unreadable;
    const std::string pinboardBytes = document["pinboards"].dump();
    auto pinboards = decodePinboards(
        QByteArray::fromRawData(pinboardBytes.data(), qsizetype(pinboardBytes.size())));
    if (!pinboards)
        return unreadable;
    // Only now, with the whole file known to be good, does the version count: a damaged file of
    // any version is damaged.
    if (*version > FormatVersion)
        return DataArchiveError{DataArchiveError::Kind::NewerVersion, *version};

    out.version = FormatVersion;
    out.exportedAt = *date;
    out.items = std::move(*items);
    out.images = std::move(*images);
    out.richText = std::move(*richText);
    out.pinboards = std::move(*pinboards);
    out.snippets = std::move(*snippets);
    return out;
}

void StashwellArchive::restoreImages(const Decoded &archive, const ImageStore &images)
{
    for (const CodableClipboardItem &item : archive.items) {
        if (!item.hasImage)
            continue;
        const auto bytes = archive.images.constFind(item.id);
        if (bytes != archive.images.cend() && !fileExists(images.filePath(item.id))) {
            if (images.write(item.id, *bytes))
                ItemImages::forgetImage(item.id);
        }
    }
}

StashwellArchive::ImportCounts StashwellArchive::merge(const Decoded &archive,
                                                       const TransferTargets &targets)
{
    restoreImages(archive, targets.images);
    for (const CodableClipboardItem &item : archive.items) {
        if (item.hasRTF) {
            const auto bytes = archive.richText.constFind(item.id);
            // save() drops the cached document of the id before it writes.
            if (bytes != archive.richText.cend() && !fileExists(targets.rtf.filePath(item.id)))
                targets.rtf.save(*bytes, item.id);
        }
    }

    QList<ClipboardItem> items;
    items.reserve(archive.items.size());
    for (const CodableClipboardItem &item : archive.items)
        items.append(item.toClipboardItem(targets.rtf));

    ImportCounts counts;
    const auto [added, idMap] = targets.clipboard.importItems(items);
    counts.clips = added;
    counts.pinboards = targets.pinboards.mergeImported(archive.pinboards, idMap);
    if (targets.snippets)
        counts.snippets = targets.snippets->mergeImportedSnippets(archive.snippets);
    return counts;
}

QByteArray StashwellArchive::exportData(const TransferTargets &targets, const QDateTime &now)
{
    return encode(snapshot(targets), targets.images, targets.rtf, now);
}

std::variant<StashwellArchive::ImportCounts, DataArchiveError>
StashwellArchive::importData(QByteArrayView data, const TransferTargets &targets)
{
    auto decoded = decode(data);
    if (const auto *error = std::get_if<DataArchiveError>(&decoded))
        return *error;
    return merge(std::get<Decoded>(decoded), targets);
}

QString StashwellArchive::summarizeImport(const ImportCounts &counts)
{
    if (counts.clips == 0 && counts.pinboards == 0 && counts.snippets == 0)
        return QStringLiteral("Everything in this file was already in Stashwell.");
    const auto noun = [](qsizetype count, const char *word) {
        return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) +
               (count == 1 ? QString() : QStringLiteral("s"));
    };
    return QStringLiteral("Added ") + noun(counts.clips, "clip") + QStringLiteral(", ") +
           noun(counts.pinboards, "pinboard") + QStringLiteral(" and ") +
           noun(counts.snippets, "snippet") +
           QStringLiteral(". Anything you already had was left as it was.");
}

QString StashwellArchive::exportFileName(const QDateTime &now)
{
    return QStringLiteral("Stashwell Export ") +
           now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

} // namespace sw
