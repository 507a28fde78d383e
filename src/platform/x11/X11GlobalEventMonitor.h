#pragma once

#include "platform/GlobalEventMonitor.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace sw {

class X11InputReader;

// The global monitor on X11: raw XInput 2 events read on a connection and thread of their own
// (X11InputReader), handed to the main thread. Events are dropped while one of our windows has
// the keyboard focus. Keys posted through XTest arrive like any other. "Another application
// became active" is a change of _NET_ACTIVE_WINDOW to a window that is not ours. A clipboard
// read is a request for our CLIPBOARD (or PRIMARY) content on Qt's connection (not for its list
// of targets or its time), reported once the requestor has deleted the property it got the
// content in: a requestor deletes it after use, and some (GTK) insert a paste only then, so a
// key typed after the request could still land before the paste. Content sent piece by piece
// (INCR) is read once the last piece was taken, or the transfer given up: until then the
// requestor may still be reading, and nothing may count on its paste having landed. Programs are
// told apart by the X server's resource-id base of their connection: a key's target is the active
// window's, a read's the requestor window's (GTK reads through a hidden window of the same
// connection). Without an X server it never reports anything. Main thread only.
class X11GlobalEventMonitor : public GlobalEventMonitor
{
    Q_OBJECT
public:
    explicit X11GlobalEventMonitor(QObject *parent = nullptr);
    ~X11GlobalEventMonitor() override;

    void countKeysSince(const GlobalKeyEvent &event, QObject *context,
                        std::function<void(quint64)> done) override;
    // Sends a mark on another connection (the keystroke poster's, as a hold of typed keys begins,
    // in the same batch as its grab); the next countKeysSince counts up to it.
    void markHoldStart(xcb_connection_t *connection);
    // Sent on the same connection as the hold ends, right after its ungrab: keys from the start
    // mark to this one went to the hold and are reported when it types them again.
    void markHoldEnd(xcb_connection_t *connection);

protected:
    void setListening(bool listening) override;

private:
    bool ourWindowHasFocus() const;
    bool isOwnWindow(quint32 window) const;
    void selectionRequested(const struct xcb_selection_request_event_t &request);
    void watchRead(quint32 requestor, quint32 property, const ClipboardRequest &read);
    void propertyDeleted(quint32 window, quint32 property);
    // The requestor has taken the content into the property: its read, if one is pending.
    void readEnded(quint32 window, quint32 property);
    void marked(quint32 id, quint64 keyPresses);

    struct PendingRead
    {
        quint32 requestor = 0;
        quint32 property = 0;
        ClipboardRequest read;
    };
    struct PendingCount
    {
        quint64 since = 0;
        QPointer<QObject> context;
        std::function<void(quint64)> done;
    };

    // Receives the key events' hops to the main thread.
    QObject m_keyHops;
    std::unique_ptr<X11InputReader> m_reader;
    quint32 m_clipboardAtom = 0;
    quint32 m_targetsAtom = 0;
    quint32 m_timestampAtom = 0;
    quint32 m_idMask = 0;
    bool m_listening = false;
    QList<PendingRead> m_pendingReads;
    QHash<quint32, PendingCount> m_pendingCounts;
    quint32 m_nextMark = 0;
    // The latest hold's mark, and its count once back.
    quint32 m_holdMark = 0;
    std::optional<quint64> m_holdMarkCount;
};

} // namespace sw
