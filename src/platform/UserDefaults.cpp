/*
 * Keeps preferences in memory as a JSON object and mirrors them to a file. The constructor loads
 * that file; one that fails to read or parse is renamed aside and the object stays empty.
 * setValue() and removeObject() change the object and write it back whole through persist(). The
 * typed getters go through value(), which tries the stored object before the registered defaults,
 * and then apply their own conversions, giving false, 0 or nullopt for a type they do not take.
 */
#include "platform/UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/BlobFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StoragePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace sw {

namespace {

QJsonValue toJson(const QVariant &value)
{
    // JSON has no byte type, so the bytes of "hi" are stored as {"base64": "aGk="}; fromJson()
    // undoes this.
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject{
            {QStringLiteral("base64"), QString::fromLatin1(value.toByteArray().toBase64())}};
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // Only an object with this single key and a string value is taken as bytes; with a second
        // key it stays a map.
        if (o.size() == 1 && o.value(QStringLiteral("base64")).isString())
            return QByteArray::fromBase64(o.value(QStringLiteral("base64")).toString().toLatin1());
    }
    if (value.isDouble()) {
        // Keep whole numbers integral so integer settings read back exactly.
        const double d = value.toDouble();
        // 3.0 becomes the integer 3, while 2.5 stays a double. The limit lies just below 2^53
        // (about 9.007e15), beyond which a double cannot hold every whole number.
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QVariant(qint64(d));
        return QVariant(d);
    }
    return value.toVariant();
}

} // namespace

UserDefaults::UserDefaults(QString filePath, const Clock *clock)
    : m_filePath(std::move(filePath))
    , m_clock(clock)
{
    load();
}

void UserDefaults::load()
{
    const BlobFile::ReadResult file = BlobFile::read(m_filePath, MaxFileBytes);
    // No file yet is not a failure: the values stay empty and loadFailed() stays false.
    if (file.status == BlobFile::Status::Missing)
        return;
    QString error;
    if (file.ok()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &parseError);
        // A top-level array parses without error but cannot hold keys, so it is refused too.
        if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
            m_values = doc.object();
            return;
        }
        error = parseError.error != QJsonParseError::NoError
                    ? parseError.errorString()
                    : QStringLiteral("the file does not hold an object");
    } else {
        error = file.reason(MaxFileBytes);
    }
    keepAside(error);
}

void UserDefaults::keepAside(const QString &error)
{
    m_loadFailed = true;
    // Never lose settings silently: the unreadable file stays for the user, and every later
    // failure keeps its own copy.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
    const QString stamp = now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_filePath + QStringLiteral(".corrupt-") + stamp;
    QString aside = base;
    // exists() follows links and reports false for a dangling one, hence the second test. Another
    // failure within the same second gets the suffix "-2", the next "-3".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    // Moved rather than copied: a pipe or device in its place could not be copied.
    QString line = QStringLiteral("[UserDefaults] Failed to load defaults: ") + error;
    if (QFile::rename(m_filePath, aside)) {
        // Set only when the rename worked, so loadFailed() can be true with no kept-aside path.
        m_keptAsidePath = aside;
        line += QStringLiteral("; kept as ") + QFileInfo(aside).fileName();
    }
    logLine(line);
}

void UserDefaults::persist()
{
    StoragePaths::ensurePrivateDir(QFileInfo(m_filePath).absolutePath());
    writeFileAtomically(m_filePath, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
}

// Registering a key again replaces its default; defaults are not written to the file.
void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString &key) const
{
    if (m_values.contains(key))
        return fromJson(m_values.value(key));
    // Defaults skip the JSON conversion and keep the type they were given, so a getter may meet an
    // Int here, where a stored whole number comes back as LongLong.
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString: {
        // "Yes", " true " and "2" give true; "no", "on" and "0" give false, as toLongLong()
        // returns 0 for text that is no number.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
    }
    default:
        return false;
    }
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = value(key);
    // Fractions are cut toward zero, here and for strings: 2.9 gives 2 and "12.7" gives 12.
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    if (v.typeId() == QMetaType::QString)
        return qint64(v.toString().trimmed().toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // Numbers are handed out as text, so a stored 42 reads as "42".
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // A stored array comes back as a QVariantList; a QStringList can only be a registered default.
    // One element that is no string rejects the whole list, so ["a", 1] gives nullopt.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &e : v.toList()) {
        if (e.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap map = v.toMap();
    // Whole JSON numbers come back as doubles from nested objects; give integers back.
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Only the map's own values are visited; numbers in deeper maps or lists stay as they
        // came.
        if (it->typeId() == QMetaType::Double) {
            const double d = it->toDouble();
            if (std::floor(d) == d && std::abs(d) < 9.0e15)
                *it = QVariant(qint64(d));
        }
    }
    return map;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, toJson(value));
    persist();
}

void UserDefaults::removeObject(const QString &key)
{
    // An unknown key causes no write. After a removal, value() falls back to the registered
    // default.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    persist();
}

void UserDefaults::removePersistentDomain()
{
    // The next setValue() creates the file again, holding only its own key.
    m_values = QJsonObject();
    QFile::remove(m_filePath);
}

} // namespace sw
