#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace sw {

// Sizes in bytes, so that limits read as they are meant ("50 * MiB").
inline constexpr qint64 KiB = 1024;
inline constexpr qint64 MiB = 1024 * KiB;

// A size as people read it: "512 bytes", "16.5 kB", "30.6 MB" (decimal units, one decimal).
inline QString sizeForPeople(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? "byte" : "bytes");
    // Rounded to one decimal, 999,950 bytes would read "1000.0 kB".
    if (bytes < 999'950)
        return QLocale::c().toString(double(bytes) / 1000, 'f', 1) + QStringLiteral(" kB");
    return QLocale::c().toString(double(bytes) / 1'000'000, 'f', 1) + QStringLiteral(" MB");
}

} // namespace sw
