#pragma once

#include "platform/GlobalEventMonitor.h"

#include <QAbstractNativeEventFilter>

#include <memory>

namespace sw {

class X11InputReader;

// The global monitor on X11: raw XInput 2 events read on a connection and thread of their own
// (X11InputReader), handed to the main thread. Events are dropped while one of our windows has
// the keyboard focus. Keys posted through XTest arrive like any other. "Another application
// became active" is a change of _NET_ACTIVE_WINDOW to a window that is not ours. Clipboard reads
// are requests for our CLIPBOARD (or PRIMARY) content on Qt's connection (not for its list of
// targets).
// Without an X server it never reports anything. Main thread only.
class X11GlobalEventMonitor : public GlobalEventMonitor, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11GlobalEventMonitor(QObject *parent = nullptr);
    ~X11GlobalEventMonitor() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    void setListening(bool listening) override;

private:
    bool ourWindowHasFocus() const;
    bool isOwnWindow(quint32 window) const;

    std::unique_ptr<X11InputReader> m_reader;
    quint32 m_clipboardAtom = 0;
    quint32 m_targetsAtom = 0;
    bool m_listening = false;
};

} // namespace sw
