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
        return QStringLiteral("This file is too large to be a Stashwell export (over 1 GiB).");
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("This file isn\u2019t a Stashwell export, or it is damaged.");
}

} // namespace sw
