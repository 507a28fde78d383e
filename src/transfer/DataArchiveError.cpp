/*
 * Words the messages for a failed import or a refused export. Both descriptions use oneValue to
 * choose between a single clip and the whole import, and format the limit through sizeText().
 */
#include "transfer/DataArchiveError.h"

namespace sw {

QString DataArchiveError::sizeText(qint64 bytes)
{
    constexpr qint64 MiB = qint64(1) << 20;
    // 268435456 bytes prints as 256 MiB; from 1024 MiB up the unit changes, so 1342177280 bytes
    // prints as 1.25 GiB.
    if (bytes >= 1024 * MiB)
        return QString::number(double(bytes) / double(1024 * MiB), 'g', 3) + QStringLiteral(" GiB");
    // Four digits keep 1000 to 1023 MiB out of the exponent notation that 'g' would use with
    // three.
    return QString::number(double(bytes) / double(MiB), 'g', 4) + QStringLiteral(" MiB");
}

QString DataArchiveError::localizedDescription() const
{
    switch (kind) {
    case Kind::NewerVersion:
        return QStringLiteral("This export was made by a newer version of Stashwell (format %1). "
                              "Update Stashwell to import it.")
            .arg(version);
    case Kind::TooLarge:
        if (oneValue)
            return QStringLiteral("This file holds a clip or image over %1, more than Stashwell "
                                  "can import.")
                .arg(sizeText(limitBytes));
        return QStringLiteral("This file holds more than Stashwell can import at once: its clips "
                              "would take over %1 of memory.")
            .arg(sizeText(limitBytes));
    case Kind::TimedOut:
        return QStringLiteral("Reading this file took too long and was stopped. Nothing was "
                              "imported.");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("This file isn\u2019t a Stashwell export, or it is damaged.");
}

QString DataArchiveError::exportDescription() const
{
    // kind is not looked at here, so the caller must hold a TooLarge error with limitBytes set.
    if (oneValue)
        return QStringLiteral("It would hold a clip or image over %1, which no import could take "
                              "back, so no file was written.")
            .arg(sizeText(limitBytes));
    return QStringLiteral("Its clips would take over %1 of memory to import again, more than one "
                          "import may take, so no file was written.")
        .arg(sizeText(limitBytes));
}

} // namespace sw
