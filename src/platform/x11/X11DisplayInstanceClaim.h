#pragma once

#include "platform/DisplayInstanceClaim.h"

#include <QByteArray>

#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace sw {

// The display claim on X11: a selection named after the program and the screen
// ("_STASHWELL_KEYS_S0"), owned by a window of a connection of our own, the way X11 managers
// share a screen. The claim takes the selection only while nobody owns it and checks that it got
// it; a newer owner (two instances starting at once) takes it from us. While another instance
// owns it, XFixes tells when the owner is gone (it quit or crashed) and the claim is made again.
// Without an X server the claim always holds. Main thread only.
class X11DisplayInstanceClaim : public DisplayInstanceClaim
{
    Q_OBJECT
public:
    explicit X11DisplayInstanceClaim(QObject *parent = nullptr);
    ~X11DisplayInstanceClaim() override;

    bool claim() override;
    // The selection's name on this display.
    QByteArray selectionName() const { return m_name; }

private:
    bool connect();
    void takeIfFree();
    void handleEvents();

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_name;
    quint32 m_window = 0;
    quint32 m_atom = 0;
    int m_xfixesFirstEvent = -1;
    bool m_claimed = false;
};

} // namespace sw
