#include "transfer/DataArchiveError.h"

namespace sw {

QString DataArchiveError::localizedDescription() const
{
    switch (kind) {
    case Kind::NewerVersion:
        return QStringLiteral("This export was made by a newer version of Stashwell (format %1). "
                              "Update Stashwell to import it.")
            .arg(version);
    case Kind::TooLarge:
        return QStringLiteral("This file holds more than Stashwell can import at once (over "
                              "256 MiB in one clip or image, or 512 MiB of clips in all).");
    case Kind::TimedOut:
        return QStringLiteral("Reading this file took too long and was stopped. Nothing was "
                              "imported.");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("This file isn\u2019t a Stashwell export, or it is damaged.");
}

} // namespace sw
