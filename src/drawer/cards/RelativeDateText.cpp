/*
 * Turns the gap between two moments into a short English age. Elapsed milliseconds pick the unit
 * up to days; from a week on, whole calendar months, counted on UTC dates, decide between weeks,
 * months and years.
 */
#include "drawer/cards/RelativeDateText.h"

namespace sw {

namespace {

QString ago(qint64 count, const char *unit)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(unit) + QStringLiteral(" ago");
}

// Whole calendar months from one date to a later one.
qint64 monthsBetween(const QDate &from, const QDate &to)
{
    qint64 months = qint64(to.year() - from.year()) * 12 + (to.month() - from.month());
    // From 31 January to 28 February the month numbers differ by 1, but 28 < 31 takes that back to
    // 0.
    if (to.day() < from.day())
        --months;
    return months;
}

} // namespace

QString relativeDateText(const QDateTime &item, const QDateTime &now)
{
    if (!item.isValid() || !now.isValid())
        return QStringLiteral("Just now");
    const qint64 ms = item.msecsTo(now);
    if (ms < 5000)
        return QStringLiteral("Just now");
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return ago(seconds, "sec.");
    if (seconds < 3600)
        return ago(seconds / 60, "min.");
    if (seconds < 86400)
        return ago(seconds / 3600, "hr.");
    const qint64 days = seconds / 86400;
    if (days < 7)
        return ago(days, days == 1 ? "day" : "days");
    const qint64 months = monthsBetween(item.toUTC().date(), now.toUTC().date());
    // Weeks run until a calendar month is complete: 1 to 31 January is 30 days, so "4 wk. ago".
    if (months < 1)
        return ago(days / 7, "wk.");
    if (months < 12)
        return ago(months, "mo.");
    return ago(months / 12, "yr.");
}

} // namespace sw
