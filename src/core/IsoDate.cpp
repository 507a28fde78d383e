/*
 * Converts between QDateTime and fixed-position ISO 8601 text. Formatting goes to UTC first and
 * writes the digits by hand, with snprintf for values that do not fit the fixed columns. Both
 * parsers share one template that checks length, separators, digits and ranges in turn and gives
 * nothing at the first failure.
 */
#include "core/IsoDate.h"

#include <cstdio>

namespace sw {

QString formatIsoDate(const QDateTime &date)
{
    // Large enough for the snprintf path at its widest: six ints of 11 characters, six separators
    // and the null make 73 bytes.
    char text[IsoDateMaxLength];
    return QString::fromLatin1(text, formatIsoDate(date, text));
}

qsizetype formatIsoDate(const QDateTime &date, char *out)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int fields[] = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
    // An invalid QTime gives -1 for its hour, which the two-digit writer below cannot express.
    if (fields[0] < 0 || fields[0] > 9999 || fields[3] < 0) {
        // Dates no clock gives (invalid or beyond year 9999) keep printf's rendering.
        return std::snprintf(out, IsoDateMaxLength, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields[0],
                             fields[1], fields[2], fields[3], fields[4], fields[5]);
    }
    // Holds for 0 to 99 only: 7 becomes "07".
    const auto two = [](char *p, int v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    two(out, fields[0] / 100);
    two(out + 2, fields[0] % 100);
    out[4] = '-';
    two(out + 5, fields[1]);
    out[7] = '-';
    two(out + 8, fields[2]);
    out[10] = 'T';
    two(out + 11, fields[3]);
    out[13] = ':';
    two(out + 14, fields[4]);
    out[16] = ':';
    two(out + 17, fields[5]);
    out[19] = 'Z';
    // No terminating null is written on this path, so callers must use the returned length.
    return 20;
}

namespace {

// Over QStringView or QLatin1StringView alike.
template <typename View> std::optional<QDateTime> parse(View s)
{
    // Gives both view types' characters as char16_t, so the comparisons below are the same for
    // each.
    const auto at = [&s](qsizetype i) -> char16_t { return s[i].unicode(); };
    const auto digits = [&at](qsizetype from, qsizetype count, bool *ok) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9') {
                *ok = false;
                return 0;
            }
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    // yyyy-MM-ddTHH:mm:ss then Z or ±hh:mm
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    if (at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':')
        return std::nullopt;
    // digits() only ever clears ok, so one check after several calls covers them all.
    bool ok = true;
    const int year = digits(0, 4, &ok), month = digits(5, 2, &ok), day = digits(8, 2, &ok);
    const int hour = digits(11, 2, &ok), minute = digits(14, 2, &ok), second = digits(17, 2, &ok);
    if (!ok)
        return std::nullopt;
    int offsetSeconds = 0;
    if (s.size() == 20) {
        if (at(19) != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = at(19);
        if ((sign != u'+' && sign != u'-') || at(22) != u':')
            return std::nullopt;
        const int oh = digits(20, 2, &ok), om = digits(23, 2, &ok);
        if (!ok || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Refuses what the digit checks let through, such as February 30, hour 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::UTC);
    // Local time minus offset is UTC: 10:00:00+02:00 has an offset of 7200 seconds and gives
    // 08:00:00Z.
    return offsetSeconds == 0 ? result : result.addSecs(-offsetSeconds);
}

} // namespace

std::optional<QDateTime> parseIsoDate(QStringView text)
{
    return parse(text);
}

std::optional<QDateTime> parseIsoDate(QLatin1StringView text)
{
    return parse(text);
}

} // namespace sw
