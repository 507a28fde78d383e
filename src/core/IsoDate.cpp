#include "core/IsoDate.h"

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
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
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
