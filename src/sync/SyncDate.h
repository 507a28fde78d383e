#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace sw {

// Dates in sync records and files: seconds since 2001-01-01 00:00:00 UTC, with fractions.
double referenceSeconds(const QDateTime &date);
QDateTime fromReferenceSeconds(double seconds);
// A number value; nothing for anything else.
std::optional<QDateTime> dateFromJson(const QJsonValue &value);
QJsonValue dateToJson(const QDateTime &date);
// The earliest date a record can carry: 0001-01-01 00:00:00 UTC.
QDateTime distantPast();

} // namespace sw
