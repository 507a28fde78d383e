/*
 * Turns a list of clipboard items into compact JSON bytes and back again. Encoding passes the
 * items one after another to a small writer that works out its own commas, so the order of calls
 * fixes the order of keys. Decoding parses the whole text into a document first, then reads the
 * objects through a reader that remembers the first problem it meets. An unset optional is written
 * as no key at all and comes back unset. Decoding is all or nothing: one bad item fails the whole
 * list.
 */
#include "ReferenceHistoryCodec.h"

#include "core/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sw::test {

namespace {

// The first JsonWriter: strings through QString::toUtf8(), then escaped byte by byte.
class JsonWriter
{
public:
    // An object is itself a value, so it takes its comma from the outer level before m_first is
    // set for the inner one. With the steps swapped, two objects in an array would have no comma
    // between them.
    void beginObject()
    {
        separate();
        m_out.append('{');
        m_first = true;
    }
    void endObject()
    {
        // The closed object was an element of its parent, so whatever follows it there needs a
        // comma. That is why one flag serves all nesting levels without a stack.
        m_out.append('}');
        m_first = false;
    }
    void beginArray()
    {
        separate();
        m_out.append('[');
        m_first = true;
    }
    void endArray()
    {
        m_out.append(']');
        m_first = false;
    }
    // The name is copied without escaping, so it must be plain ASCII with no quotes or
    // backslashes.
    void key(const char *name)
    {
        separate();
        m_out.append('"').append(name).append("\":");
        m_afterKey = true;
    }
    void string(const QString &value);
    void boolean(bool value)
    {
        separate();
        m_out.append(value ? "true" : "false");
    }
    void field(const char *name, const QString &value)
    {
        key(name);
        string(value);
    }
    // A const char * value would pick this overload, because pointer to bool beats the conversion
    // to QString. Text must therefore be passed as a QString.
    void field(const char *name, bool value)
    {
        key(name);
        boolean(value);
    }
    // Moves the buffer out, so it comes last, after the outermost array is closed.
    QByteArray take() { return std::move(m_out); }

private:
    // Called before each key and value. For {"a":true,"b":false}, key a finds m_first set and
    // writes no comma, its value just clears m_afterKey, and key b then writes the comma.
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }

    QByteArray m_out;
    bool m_first = true;
    bool m_afterKey = false;
};

// Here run marks the start of the text not yet copied. For a"b the quote flushes a, moves run to b
// and appends the two-character escape; the final append copies b. A string with nothing to escape
// is copied by that last append alone.
void JsonWriter::string(const QString &value)
{
    separate();
    m_out.append('"');
    const QByteArray utf8 = value.toUtf8();
    const char *p = utf8.constData();
    const char *const end = p + utf8.size();
    const char *run = p;
    static const char hex[] = "0123456789abcdef";
    // Copy unescaped runs in bulk; only quotes, backslashes and control characters need work.
    for (; p < end; ++p) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and be escaped instead of passing through as UTF-8.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        m_out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"':
            m_out.append("\\\"", 2);
            break;
        case '\\':
            m_out.append("\\\\", 2);
            break;
        case '\n':
            m_out.append("\\n", 2);
            break;
        case '\r':
            m_out.append("\\r", 2);
            break;
        case '\t':
            m_out.append("\\t", 2);
            break;
        case '\b':
            m_out.append("\\b", 2);
            break;
        case '\f':
            m_out.append("\\f", 2);
            break;
        default: {
            const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            m_out.append(esc, 6);
        }
        }
    }
    m_out.append(run, end - run);
    m_out.append('"');
}

QString formatIsoDate(const QDateTime &date)
{
    // Converting first is what makes the fixed Z true for local dates. Fractions of a second are
    // dropped: 12:00:00.900 is written as 12:00:00Z.
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

// The range must lie inside s, as no bounds are checked here. *ok is cleared on a bad character
// but never set, so a caller sets it once and tests it after several calls. Four digits at most
// keep the value within 9999.
int digits(QStringView s, qsizetype from, qsizetype count, bool *ok)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

std::optional<QDateTime> parseIsoDate(QStringView s)
{
    // 2024-05-06T07:08:09Z has 20 characters, and 25 with +02:00 in place of Z. Testing the length
    // first keeps the fixed indexes below in range. Fractional seconds fail here or at the sign
    // check.
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[10] != QLatin1Char('T') ||
        s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':'))
        return std::nullopt;
    bool ok = true;
    const int year = digits(s, 0, 4, &ok), month = digits(s, 5, 2, &ok), day = digits(s, 8, 2, &ok);
    const int hour = digits(s, 11, 2, &ok), minute = digits(s, 14, 2, &ok),
              second = digits(s, 17, 2, &ok);
    if (!ok)
        return std::nullopt;
    int offsetSeconds = 0;
    if (s.size() == 20) {
        if (s[19] != QLatin1Char('Z'))
            return std::nullopt;
    } else {
        const QChar sign = s[19];
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || s[22] != QLatin1Char(':'))
            return std::nullopt;
        const int oh = digits(s, 20, 2, &ok), om = digits(s, 23, 2, &ok);
        if (!ok || oh > 23 || om > 59)
            return std::nullopt;
        // The offset says how far the written time is ahead of UTC, so it is subtracted at the
        // end: 12:00:00+02:00 gives 7200 and becomes 10:00:00 UTC.
        offsetSeconds = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // digits() checks characters, not ranges, so month 13, 30 February or second 60 are refused
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// Reads one key; null and absent are the same. Sets *error and returns false on a wrong type.
class ObjectReader
{
public:
    // Keeps a reference to the object, which must outlive the reader. error may be null; failures
    // still show in failed().
    ObjectReader(const QJsonObject &object, QString *error)
        : m_object(object)
        , m_error(error)
    {
    }

    bool failed() const { return m_failed; }

    QJsonValue optionalValue(const char *key)
    {
        // Folding undefined into null lets the typed readers below test isNull() alone.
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

    // A nullopt means either no value or a wrong type. The caller tells them apart with failed(),
    // which can wait until several keys are read.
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
        // An empty array gives an empty list, not nullopt, so it stays distinct from an absent
        // key.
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
        // Later failures of the same reader leave the first message in place.
        if (!m_failed && m_error)
            *m_error = QStringLiteral("key \"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
        m_failed = true;
    }

private:
    const QJsonObject &m_object;
    QString *m_error;
    bool m_failed = false;
};

void encodeItem(const CodableClipboardItem &item, JsonWriter &w)
{
    // The binding must name all members of the item, so adding one to the struct stops this from
    // compiling until the encoder is looked at again.
    const auto &[id, content, timestamp, type, hasImage, imageHash, hasRTF, fileURLPaths, sourceApp,
                 rtfBase64, detectedTags, linkFetched, linkTitle, linkHasImage, linkHasIcon] = item;
    w.beginObject();
    w.field("id", uuidString(id));
    w.field("content", content.whole().text());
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
        // Written even when empty, because decodeItem requires the key.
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

// The required keys are settled first, with an early return. A wrong type in one of r's optional
// keys is just remembered and checked once near the end, before the item is returned.
std::optional<CodableClipboardItem> decodeItem(const QJsonObject &object,
                                               const CodableClipboardItem::RtfExists &rtfExists,
                                               QString *error)
{
    ObjectReader r(object, error);
    CodableClipboardItem c;

    const auto idText = r.requiredString("id");
    const auto content = r.requiredString("content");
    const auto timestamp = r.requiredString("timestamp");
    const auto type = r.requiredString("type");
    // The values are dereferenced without a test below, so this check has to come first.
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
        // Needs a name because sr refers to it; a temporary would be gone once the constructor
        // call ended.
        const QJsonObject sourceObject = source.toObject();
        ObjectReader sr(sourceObject, error);
        CodableSourceApp app;
        app.bundleIdentifier = sr.optionalString("bundleIdentifier");
        const auto name = sr.requiredString("name");
        // sr has its own failure flag, which r.failed() would not show.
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
    // A stored true or embedded RTF settles the answer without calling rtfExists. A stored false
    // does not: with hasRTF false and no rtfBase64, the callback decides by id, so the item can
    // come back as true.
    c.hasRTF = (storedRTF.value_or(false) || c.rtfBase64) ? true : rtfExists(c.id);
    return c;
}

} // namespace

QByteArray referenceEncode(const QList<CodableClipboardItem> &items)
{
    JsonWriter w;
    w.beginArray();
    for (const CodableClipboardItem &item : items)
        encodeItem(item, w);
    w.endArray();
    return w.take();
}

std::optional<QList<CodableClipboardItem>>
referenceDecode(const QByteArray &bytes, const CodableClipboardItem::RtfExists &rtfExists,
                QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Well-formed JSON with an object at the top is refused as well.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    QList<CodableClipboardItem> out;
    for (const QJsonValue &element : doc.array()) {
        if (!element.isObject())
            return std::nullopt;
        // The temporary object lives to the end of this statement, which covers the reference the
        // reader holds.
        auto item = decodeItem(element.toObject(), rtfExists, error);
        if (!item)
            return std::nullopt;
        out.append(*item);
    }
    return out;
}

} // namespace sw::test
