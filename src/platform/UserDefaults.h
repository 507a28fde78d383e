#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace sw {

class Clock;

// Key-value preferences with registered defaults, kept as one JSON object in a file that is
// rewritten atomically on every change. Byte values are stored as {"base64": "..."}.
// A file that cannot be read or parsed is logged and moved aside as
// "<file>.corrupt-<yyyyMMdd-HHmmss>" (each one under its own name); the values start empty.
// Main thread only.
class UserDefaults
{
public:
    // A larger file is not read (and is kept aside like an unreadable one).
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // The clock names kept-aside files; without one, the system's.
    explicit UserDefaults(QString filePath, const Clock *clock = nullptr);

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
    // Where the file that could not be read at load went; nothing when it loaded or was absent.
    std::optional<QString> keptAsidePath() const { return m_keptAsidePath; }
    // True when a file existed at load and could not be read.
    bool loadFailed() const { return m_loadFailed; }

private:
    void load();
    void keepAside(const QString &error);
    void persist();

    QString m_filePath;
    const Clock *m_clock = nullptr;
    std::optional<QString> m_keptAsidePath;
    bool m_loadFailed = false;
    QJsonObject m_values;
    QVariantMap m_registered;
};

} // namespace sw
