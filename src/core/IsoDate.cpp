#include "core/IsoDate.h"

#include <cstdio>

namespace sw {

namespace {

int digits(QStringView s, qsizetype from, qsizetype count, bool *ok)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

} // namespace

QString formatIsoDate(const QDateTime &date)
{
    char text[IsoDateMaxLength];
    return QString::fromLatin1(text, formatIsoDate(date, text));
}

qsizetype formatIsoDate(const QDateTime &date, char *out)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const int fields[] = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
    if (fields[0] < 0 || fields[0] > 9999 || fields[3] < 0) {
        // Dates no clock gives (invalid or beyond year 9999) keep printf's rendering.
        return std::snprintf(out, IsoDateMaxLength, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields[0],
                             fields[1], fields[2], fields[3], fields[4], fields[5]);
    }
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
    return 20;
}

std::optional<QDateTime> parseIsoDate(QStringView s)
{
    // yyyy-MM-ddTHH:mm:ss then Z or ±hh:mm
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[10] != QLatin1Char('T') ||
        s[13] != QLatin1Char(':') || s[16] != QLatin1Char(':'))
        return std::nullopt;
    bool ok = true;
    const int year = digits(s, 0, 4, &ok), month = digits(s, 5, 2, &ok), day = digits(s, 8, 2, &ok);
    const int hour = digits(s, 11, 2, &ok), minute = digits(s, 14, 2, &ok),
              second = digits(s, 17, 2, &ok);
    if (!ok)
        return std::nullopt;
    int offsetSeconds = 0;
    if (s.size() == 20) {
        if (s[19] != QLatin1Char('Z'))
            return std::nullopt;
    } else {
        const QChar sign = s[19];
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || s[22] != QLatin1Char(':'))
            return std::nullopt;
        const int oh = digits(s, 20, 2, &ok), om = digits(s, 23, 2, &ok);
        if (!ok || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace sw
