/*
 * Converts between QDateTime and the seconds since 2001 used in sync data, to the millisecond, and
 * refuses JSON values that cannot be a usable date.
 */
#include "sync/SyncDate.h"

#include <QTimeZone>

#include <cmath>

namespace sw {

namespace {

constexpr qint64 ReferenceEpochMs = 978307200000; // 2001-01-01 in Unix milliseconds

} // namespace

double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - ReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds because the division by 1000 can leave a double just under the true value, and
    // truncating would then lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(ReferenceEpochMs + qint64(std::llround(seconds * 1000.0)),
                                          Qt::UTC);
}

std::optional<QDateTime> dateFromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Beyond ±10^11 s (3,000 years) no real date lies; such values are hostile.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11)
        return std::nullopt;
    return fromReferenceSeconds(seconds);
}

QJsonValue dateToJson(const QDateTime &date)
{
    return referenceSeconds(date);
}

QDateTime distantPast()
{
    // Lies 63,113,904,000 s before 2001, within the limit that dateFromJson accepts.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace sw
