/*
 * Decides from a value fixed at compile time whether sync may run.
 */
#include "sync/Entitlement.h"

#include <QStringList>

namespace sw {

bool entitlementGrantsCloudKit(const QVariant &value)
{
    // A bare text "CloudKit" is refused here: only the two list types pass.
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString && entry.toString() == QLatin1String("CloudKit"))
            return true;
    }
    return false;
}

QVariant buildEntitlement()
{
#ifdef STASHWELL_SYNC_ENTITLEMENT
    return QStringList{QStringLiteral("CloudKit")};
#else
    // An invalid QVariant is neither list type, so the check answers false.
    return {};
#endif
}

bool hasCloudKitEntitlement()
{
    return entitlementGrantsCloudKit(buildEntitlement());
}

} // namespace sw
