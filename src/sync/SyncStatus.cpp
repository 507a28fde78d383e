/*
 * Picks the status line's text: fixed words for three kinds, the stored message for Unavailable
 * and Failed.
 */
#include "sync/SyncStatus.h"

namespace sw {

QString SyncStatus::text() const
{
    switch (kind) {
    case Kind::Off:
        return QStringLiteral("Off");
    case Kind::Syncing:
        return QStringLiteral("Syncing\u2026");
    case Kind::UpToDate:
        return QStringLiteral("Up to date");
    case Kind::Unavailable:
    case Kind::Failed:
        return message;
    }
    return {};
}

} // namespace sw
