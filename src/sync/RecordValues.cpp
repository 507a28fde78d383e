/*
 * Reads typed values out of a JSON object and writes optional ones into it. The readers answer
 * nothing for a missing key or a wrong type, so callers choose between a fallback and refusing the
 * record.
 */
#include "sync/RecordValues.h"

#include "sync/SyncDate.h"

#include <QJsonArray>

#include <cmath>

namespace sw::recordvalue {

std::optional<QString> text(const QJsonObject &values, const QString &key)
{
    const QJsonValue value = values.value(key);
    if (!value.isString())
        return std::nullopt;
    QString result = value.toString();
    // The limit counts UTF-16 units, as QString::size does, not bytes.
    if (result.size() > MaxTextUnits)
        return std::nullopt;
    return result;
}

std::optional<qint64> integer(const QJsonObject &values, const QString &key)
{
    const QJsonValue value = values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // The checks come before the cast because converting an out-of-range double to qint64 is
    // undefined. 12.0 gives 12, while 3.5 and 1e16 give nothing.
    const double number = value.toDouble();
    // Integers travel as JSON numbers; beyond 2^53 they are not exact, and fractions are not
    // integers.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

std::optional<QDateTime> date(const QJsonObject &values, const QString &key)
{
    return dateFromJson(values.value(key));
}

std::optional<QStringList> textList(const QJsonObject &values, const QString &key)
{
    const QJsonValue value = values.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue &entry : value.toArray()) {
        // One entry that is no string rejects the whole list; an empty array is still a valid,
        // empty list.
        if (!entry.isString())
            return std::nullopt;
        result.append(entry.toString());
    }
    return result;
}

void setText(QJsonObject &values, const QString &key, const std::optional<QString> &value)
{
    // The key stays in the object with null, which text() reads back as missing.
    values.insert(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

void setInteger(QJsonObject &values, const QString &key, const std::optional<qint64> &value)
{
    values.insert(key, value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null));
}

} // namespace sw::recordvalue
