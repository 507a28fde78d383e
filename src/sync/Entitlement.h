#pragma once

#include <QVariant>

namespace sw {

// Whether this build may sync: the build's entitlement value (a CMake option, on by default,
// gives the list ["CloudKit"]) must be a list of texts holding "CloudKit".
bool entitlementGrantsCloudKit(const QVariant &value);
QVariant buildEntitlement();
bool hasCloudKitEntitlement();

} // namespace sw
