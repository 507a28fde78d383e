#pragma once

#include <QString>

namespace sw {

// The desktop's session bus, as found at start.
class SessionBus
{
public:
    // Whether the desktop offers a session bus: an address in the environment, or the user's bus
    // socket in the runtime folder (where libdbus looks next).
    static bool isOffered();

    // Without a session bus, libdbus starts one of its own (`dbus-launch --autolaunch`, a
    // daemon and its helpers) at the first connection, which Qt's accessibility bridge makes
    // when the first window shows. A background program should not start a bus nobody else
    // uses: this makes the process's connections fail at once instead. Children still find the
    // environment as it was. Call on the main thread, after the QApplication and before any
    // window shows; nothing when a bus is offered.
    static void neverStartOne();

    // The address libdbus is given while it settles its session address: a transport it does
    // not know, so the connection fails without I/O.
    static inline const QString NoBusAddress = QStringLiteral("disabled:");
};

} // namespace sw
