#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace sw {

// Internet date-time in UTC with whole seconds: 2025-01-31T08:05:09Z. The fraction is dropped.
QString formatIsoDate(const QDateTime &date);
// The same into a caller's buffer of IsoDateMaxLength bytes; returns the length.
constexpr qsizetype IsoDateMaxLength = 80;
qsizetype formatIsoDate(const QDateTime &date, char *out);
// Whole seconds only, with "Z" or a "+hh:mm"/"-hh:mm" offset; fractions are refused.
std::optional<QDateTime> parseIsoDate(QStringView text);
std::optional<QDateTime> parseIsoDate(QLatin1StringView text);

} // namespace sw
