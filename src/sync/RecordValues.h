#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw {

// Typed reads of record values. A value of another type counts as missing, and so does a text
// over MaxTextBytes (hostile peers).
namespace recordvalue {

inline constexpr qsizetype MaxTextUnits = 10 * 1000 * 1000;

std::optional<QString> text(const QJsonObject &values, const QString &key);
std::optional<qint64> integer(const QJsonObject &values, const QString &key);
std::optional<QDateTime> date(const QJsonObject &values, const QString &key);
std::optional<QStringList> textList(const QJsonObject &values, const QString &key);

// Sets the value, or null (removal on save) when absent.
void setText(QJsonObject &values, const QString &key, const std::optional<QString> &value);
void setInteger(QJsonObject &values, const QString &key, const std::optional<qint64> &value);

} // namespace recordvalue

} // namespace sw
