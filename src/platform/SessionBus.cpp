#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QFileInfo>

namespace sw {

namespace {

constexpr const char *AddressVariable = "DBUS_SESSION_BUS_ADDRESS";

} // namespace

bool SessionBus::isOffered()
{
    if (qEnvironmentVariableIsSet(AddressVariable))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

void SessionBus::neverStartOne()
{
    if (isOffered())
        return;
    // libdbus reads the session address once, at its first session connection, and keeps it
    // for the life of the process: the variable only needs to hold while that connection is
    // tried, and is gone again before any child process could inherit it.
    qputenv(AddressVariable, NoBusAddress.toLatin1());
    QDBusConnection::sessionBus();
    qunsetenv(AddressVariable);
}

} // namespace sw
