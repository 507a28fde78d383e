#pragma once

#include <QString>

namespace sw {

// This machine's name as other machines see it on synced clips: PRETTY_HOSTNAME from
// machine-info, else the host name, else "Mac".
QString deviceName(const QString &machineInfoPath = QStringLiteral("/etc/machine-info"));

} // namespace sw
