#include "core/CodableClipboardItem.h"

#include "core/IsoDate.h"
#include "core/JsonWriter.h"
#include "core/RTFStore.h"
#include "core/UrlText.h"
#include "core/Uuid.h"

#include <QJsonArray>

namespace sw {

namespace {

// Reads one key; null and absent are the same. Sets *error and returns false on a wrong type.
class ObjectReader
{
public:
    ObjectReader(const QJsonObject &object, QString *error)
        : m_object(object)
        , m_error(error)
    {
    }

    bool failed() const { return m_failed; }

    QJsonValue optionalValue(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    }

    std::optional<QString> requiredString(const char *key)
    {
        const QJsonValue v = optionalValue(key);
        if (!v.isString())
            return fail(key, v.isNull() ? "is missing" : "is not a string"), std::nullopt;
        return v.toString();
    }

    std::optional<QString> optionalString(const char *key)
    {
        const QJsonValue v = optionalValue(key);
        if (v.isNull())
            return std::nullopt;
        if (!v.isString())
            return fail(key, "is not a string"), std::nullopt;
        return v.toString();
    }

    std::optional<bool> optionalBool(const char *key)
    {
        const QJsonValue v = optionalValue(key);
        if (v.isNull())
            return std::nullopt;
        if (!v.isBool())
            return fail(key, "is not a Boolean"), std::nullopt;
        return v.toBool();
    }

    std::optional<QStringList> optionalStringArray(const char *key)
    {
        const QJsonValue v = optionalValue(key);
        if (v.isNull())
            return std::nullopt;
        if (!v.isArray())
            return fail(key, "is not an array"), std::nullopt;
        QStringList out;
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isString())
                return fail(key, "holds a value that is not a string"), std::nullopt;
            out.append(e.toString());
        }
        return out;
    }

    void fail(const char *key, const char *what)
    {
        if (!m_failed && m_error)
            *m_error = QStringLiteral("key \"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
        m_failed = true;
    }

private:
    const QJsonObject &m_object;
    QString *m_error;
    bool m_failed = false;
};

} // namespace

CodableClipboardItem CodableClipboardItem::fromItem(const ClipboardItem &item)
{
    CodableClipboardItem c;
    c.id = item.id;
    c.content = item.content;
    c.timestamp = item.timestamp;
    c.type = item.type;
    c.hasImage = item.hasImage;
    c.imageHash = item.imageHash;
    c.hasRTF = item.hasRTF;
    if (item.fileURLs) {
        QStringList paths;
        paths.reserve(item.fileURLs->size());
        for (const QUrl &url : *item.fileURLs)
            paths.append(url.toLocalFile());
        c.fileURLPaths = paths;
    }
    if (item.sourceApp)
        c.sourceApp = CodableSourceApp{item.sourceApp->bundleIdentifier, item.sourceApp->name};
    if (!item.detectedTags.isEmpty())
        c.detectedTags = item.detectedTags;
    if (item.linkMetadata) {
        c.linkFetched = true;
        c.linkTitle = item.linkMetadata->title();
        c.linkHasImage = item.linkMetadata->hasImage();
        c.linkHasIcon = item.linkMetadata->hasIcon();
    }
    return c;
}

ClipboardItem CodableClipboardItem::toClipboardItem(const RTFStore &rtfStore) const
{
    if (rtfBase64) {
        const auto decoded = QByteArray::fromBase64Encoding(
            rtfBase64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !rtfStore.exists(id))
            rtfStore.save(*decoded, id);
    }
    ClipboardItem item;
    item.id = id;
    item.content = content;
    item.timestamp = timestamp;
    item.type = type;
    item.hasImage = hasImage;
    item.imageHash = imageHash;
    item.hasRTF = hasRTF;
    if (fileURLPaths) {
        QList<QUrl> urls;
        urls.reserve(fileURLPaths->size());
        for (const QString &path : *fileURLPaths)
            urls.append(QUrl::fromLocalFile(path));
        item.fileURLs = urls;
    }
    if (sourceApp)
        item.sourceApp = SourceApp{sourceApp->bundleIdentifier, sourceApp->name};
    if (type == ClipboardItem::ClipboardType::Url && linkFetched.value_or(false)) {
        if (const auto url = parseURL(content))
            item.linkMetadata = std::make_shared<const LinkMetadata>(
                linkTitle, *url, linkHasImage.value_or(false), linkHasIcon.value_or(false));
    }
    item.detectedTags = detectedTags.value_or(ContentTags());
    return item;
}

void CodableClipboardItem::encode(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", uuidString(id));
    w.field("content", content);
    w.field("timestamp", formatIsoDate(timestamp));
    w.field("type", clipboardTypeString(type));
    w.field("hasImage", hasImage);
    if (imageHash)
        w.field("imageHash", *imageHash);
    w.field("hasRTF", hasRTF);
    if (fileURLPaths) {
        w.key("fileURLPaths");
        w.beginArray();
        for (const QString &path : *fileURLPaths)
            w.string(path);
        w.endArray();
    }
    if (sourceApp) {
        w.key("sourceApp");
        w.beginObject();
        if (sourceApp->bundleIdentifier)
            w.field("bundleIdentifier", *sourceApp->bundleIdentifier);
        w.field("name", sourceApp->name);
        w.endObject();
    }
    if (rtfBase64)
        w.field("rtfBase64", *rtfBase64);
    if (detectedTags) {
        w.key("detectedTags");
        w.beginArray();
        for (const QString &tag : detectedTags->toStrings())
            w.string(tag);
        w.endArray();
    }
    if (linkFetched)
        w.field("linkFetched", *linkFetched);
    if (linkTitle)
        w.field("linkTitle", *linkTitle);
    if (linkHasImage)
        w.field("linkHasImage", *linkHasImage);
    if (linkHasIcon)
        w.field("linkHasIcon", *linkHasIcon);
    w.endObject();
}

std::optional<CodableClipboardItem>
CodableClipboardItem::decode(const QJsonObject &object, const RtfExists &rtfExists, QString *error)
{
    ObjectReader r(object, error);
    CodableClipboardItem c;

    const auto idText = r.requiredString("id");
    const auto content = r.requiredString("content");
    const auto timestamp = r.requiredString("timestamp");
    const auto type = r.requiredString("type");
    if (r.failed())
        return std::nullopt;
    const auto id = parseUuid(*idText);
    if (!id)
        return r.fail("id", "is not a UUID"), std::nullopt;
    const auto date = parseIsoDate(*timestamp);
    if (!date)
        return r.fail("timestamp", "is not an ISO 8601 date with whole seconds"), std::nullopt;
    const auto kind = clipboardTypeFromString(*type);
    if (!kind)
        return r.fail("type", "has an unknown value"), std::nullopt;
    c.id = *id;
    c.content = *content;
    c.timestamp = *date;
    c.type = *kind;

    c.hasImage = r.optionalBool("hasImage").value_or(false);
    c.imageHash = r.optionalString("imageHash");
    c.fileURLPaths = r.optionalStringArray("fileURLPaths");

    const QJsonValue source = r.optionalValue("sourceApp");
    if (source.isObject()) {
        const QJsonObject sourceObject = source.toObject();
        ObjectReader sr(sourceObject, error);
        CodableSourceApp app;
        app.bundleIdentifier = sr.optionalString("bundleIdentifier");
        const auto name = sr.requiredString("name");
        if (sr.failed())
            return std::nullopt;
        app.name = *name;
        c.sourceApp = app;
    } else if (!source.isNull()) {
        r.fail("sourceApp", "is not an object");
    }

    c.rtfBase64 = r.optionalString("rtfBase64");
    if (const auto tags = r.optionalStringArray("detectedTags")) {
        ContentTags set;
        for (const QString &text : *tags) {
            const auto tag = contentTagFromString(text);
            if (!tag)
                return r.fail("detectedTags", "holds an unknown tag"), std::nullopt;
            set.insert(*tag);
        }
        c.detectedTags = set;
    }
    c.linkFetched = r.optionalBool("linkFetched");
    c.linkTitle = r.optionalString("linkTitle");
    c.linkHasImage = r.optionalBool("linkHasImage");
    c.linkHasIcon = r.optionalBool("linkHasIcon");
    const auto storedRTF = r.optionalBool("hasRTF");
    if (r.failed())
        return std::nullopt;
    c.hasRTF = (storedRTF.value_or(false) || c.rtfBase64) ? true : rtfExists(c.id);
    return c;
}

} // namespace sw
