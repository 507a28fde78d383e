#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace sw {

// Key-value preferences with registered defaults, kept as one JSON object in a file that is
// rewritten atomically on every change. Byte values are stored as {"base64": "..."}.
// A file that cannot be parsed is kept aside as "<file>.corrupt" before it is replaced.
// Main thread only.
class UserDefaults
{
public:
    explicit UserDefaults(QString filePath);

    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }

    bool boolForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void removeObject(const QString &key);
    // Forgets every stored value (registered defaults stay) and deletes the file.
    void removePersistentDomain();

    QString filePath() const { return m_filePath; }

private:
    void load();
    void persist();

    QString m_filePath;
    QJsonObject m_values;
    QVariantMap m_registered;
};

} // namespace sw
