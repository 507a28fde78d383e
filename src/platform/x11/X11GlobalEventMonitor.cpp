#include "platform/x11/X11GlobalEventMonitor.h"

#include "platform/x11/X11InputReader.h"
#include "platform/x11/X11SelectionRequestFilter.h"
#include "platform/x11/Xcb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace sw {

X11GlobalEventMonitor::X11GlobalEventMonitor(QObject *parent)
    : GlobalEventMonitor(parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        m_clipboardAtom = internAtom(x11->connection(), "CLIPBOARD");
        m_targetsAtom = internAtom(x11->connection(), "TARGETS");
        m_timestampAtom = internAtom(x11->connection(), "TIMESTAMP");
        m_idMask = xcb_get_setup(x11->connection())->resource_id_mask;
    }
}

X11GlobalEventMonitor::~X11GlobalEventMonitor()
{
    setListening(false);
}

void X11GlobalEventMonitor::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    m_listening = listening;
    if (!listening) {
        if (m_clipboardAtom)
            X11SelectionRequestFilter::instance().removeWatcher(this);
        // Joins the reader; events it already queued are dropped by the guard below.
        m_reader.reset();
        m_pendingReads.clear();
        // Nothing counts any more: whoever waits hears that no key could be seen.
        const auto counts = std::exchange(m_pendingCounts, {});
        for (const PendingCount &count : counts) {
            if (count.context)
                count.done(0);
        }
        return;
    }
    if (!m_clipboardAtom)
        return;
    X11SelectionRequestFilter::instance().addWatcher(
        this, [this](const xcb_selection_request_event_t &r) { selectionRequested(r); },
        [this](xcb_window_t requestor, xcb_atom_t property) {
            // Told inside the native event filter: listeners run on a turn of their own, as
            // they do for a deletion.
            QMetaObject::invokeMethod(
                this,
                [this, requestor, property] {
                    if (m_listening && m_reader)
                        readEnded(requestor, property);
                },
                Qt::QueuedConnection);
        });
    // Each event hops to the main thread; a hop that arrives after listening stopped is dropped.
    const auto deliver = [this](auto task) {
        QMetaObject::invokeMethod(
            this,
            [this, task = std::move(task)] {
                if (m_listening && m_reader)
                    task();
            },
            Qt::QueuedConnection);
    };
    X11InputReader::Callbacks callbacks;
    // Keys hop through an object of their own, so that a clipboard request can take in the
    // keys before it without the other events.
    callbacks.keyDown = [this](GlobalKeyEvent event) {
        QMetaObject::invokeMethod(
            &m_keyHops,
            [this, event = std::move(event)] {
                if (m_listening && m_reader && !ourWindowHasFocus())
                    Q_EMIT keyDown(event);
            },
            Qt::QueuedConnection);
    };
    callbacks.keyUp = [this](GlobalKeyEvent event) {
        QMetaObject::invokeMethod(
            &m_keyHops,
            [this, event = std::move(event)] {
                if (m_listening && m_reader && !ourWindowHasFocus())
                    Q_EMIT keyUp(event);
            },
            Qt::QueuedConnection);
    };
    callbacks.mouseDown = [this, deliver] {
        deliver([this] {
            if (!ourWindowHasFocus())
                Q_EMIT mouseDown();
        });
    };
    callbacks.activeWindowChanged = [this, deliver](quint32 window) {
        deliver([this, window] {
            if (window != 0 && !isOwnWindow(window))
                Q_EMIT otherApplicationActivated();
        });
    };
    callbacks.marked = [this, deliver](quint32 id, quint64 keyPresses) {
        deliver([this, id, keyPresses] { marked(id, keyPresses); });
    };
    callbacks.propertyDeleted = [this, deliver](quint32 window, quint32 property) {
        deliver([this, window, property] { propertyDeleted(window, property); });
    };
    m_reader = std::make_unique<X11InputReader>(std::move(callbacks));
    if (!m_reader->start())
        m_reader.reset();
}

void X11GlobalEventMonitor::selectionRequested(const xcb_selection_request_event_t &request)
{
    // Terminals paste the primary selection, which a paste into them also owns.
    if (request.selection != m_clipboardAtom && request.selection != XCB_ATOM_PRIMARY)
        return;
    // The paste key that made this request must be known before the request is answered: the
    // reader may not have handled it yet, and Qt handles its own events before posted ones.
    if (m_reader)
        m_reader->catchUp();
    QCoreApplication::sendPostedEvents(&m_keyHops, QEvent::MetaCall);
    // Obsolete requestors name no property: the target's name stands for it.
    const quint32 property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    // A requestor asking again into the same property is done with its earlier request there: it
    // was refused (a GTK text view first asks for a format of its own, then for the list of
    // targets, then for the text, all into one property), and the next deletion is not its read.
    const bool superseded = m_pendingReads.removeIf([&](const PendingRead &r) {
        return r.requestor == request.requestor && r.property == property;
    }) > 0;
    // A request for the list of targets comes before the read itself; one for the time we took
    // the selection reads nothing.
    if (request.target == m_targetsAtom || request.target == m_timestampAtom) {
        if (superseded && m_reader &&
            std::none_of(m_pendingReads.cbegin(), m_pendingReads.cend(),
                         [&](const PendingRead &r) { return r.requestor == request.requestor; }))
            m_reader->unwatchProperties(request.requestor);
        return;
    }
    const ClipboardRequest read{request.requestor & ~m_idMask, request.time};
    watchRead(request.requestor, property, read);
}

void X11GlobalEventMonitor::watchRead(quint32 requestor, quint32 property,
                                      const ClipboardRequest &read)
{
    // Called before Qt answers the request, so no deletion can come before the watch.
    if (!m_reader || !m_reader->watchProperties(requestor)) {
        Q_EMIT clipboardRead(read);
        return;
    }
    // A requestor that never deletes its property (a conversion we refused, which it follows
    // with another request) must not keep us watching it for ever.
    constexpr qsizetype MaxPendingReads = 16;
    if (m_pendingReads.size() >= MaxPendingReads) {
        const quint32 oldest = m_pendingReads.takeFirst().requestor;
        if (std::none_of(m_pendingReads.cbegin(), m_pendingReads.cend(),
                         [oldest](const PendingRead &r) { return r.requestor == oldest; }) &&
            oldest != requestor)
            m_reader->unwatchProperties(oldest);
    }
    m_pendingReads.append({requestor, property, read});
}

void X11GlobalEventMonitor::propertyDeleted(quint32 window, quint32 property)
{
    // Content sent piece by piece: each deletion asks for the next piece; the read is the last
    // one's (readEnded).
    if (X11SelectionRequestFilter::instance().isTransferring(window, property))
        return;
    readEnded(window, property);
}

void X11GlobalEventMonitor::readEnded(quint32 window, quint32 property)
{
    const auto pending =
        std::find_if(m_pendingReads.cbegin(), m_pendingReads.cend(), [&](const PendingRead &r) {
            return r.requestor == window && r.property == property;
        });
    if (pending == m_pendingReads.cend())
        return;
    const ClipboardRequest read = pending->read;
    m_pendingReads.removeIf([window](const PendingRead &r) { return r.requestor == window; });
    m_reader->unwatchProperties(window);
    Q_EMIT clipboardRead(read);
}

void X11GlobalEventMonitor::countKeysSince(const GlobalKeyEvent &event, QObject *context,
                                           std::function<void(quint64)> done)
{
    if (!m_reader || event.sequence == 0) {
        done(0);
        return;
    }
    // The hold's own mark counts exactly up to its grab; one sent before this key is stale.
    const quint32 holdMark = std::exchange(m_holdMark, 0);
    if (holdMark != 0 && m_holdMarkCount) {
        if (*m_holdMarkCount >= event.sequence) {
            done(*m_holdMarkCount - event.sequence);
            return;
        }
    } else if (holdMark != 0) {
        m_pendingCounts.insert(holdMark, {event.sequence, context, std::move(done)});
        return;
    }
    const quint32 id = ++m_nextMark;
    m_pendingCounts.insert(id, {event.sequence, context, std::move(done)});
    m_reader->mark(id);
}

void X11GlobalEventMonitor::markHoldStart(xcb_connection_t *connection)
{
    if (!m_reader)
        return;
    m_holdMark = ++m_nextMark;
    m_holdMarkCount.reset();
    m_reader->mark(m_holdMark, connection, X11InputReader::MarkKind::HoldStarts);
}

void X11GlobalEventMonitor::markHoldEnd(xcb_connection_t *connection)
{
    if (m_reader)
        m_reader->mark(++m_nextMark, connection, X11InputReader::MarkKind::HoldEnds);
}

void X11GlobalEventMonitor::marked(quint32 id, quint64 keyPresses)
{
    if (id == m_holdMark)
        m_holdMarkCount = keyPresses;
    if (!m_pendingCounts.contains(id))
        return;
    const PendingCount count = m_pendingCounts.take(id);
    if (count.context && count.done && keyPresses < count.since) {
        // A stale hold mark: count again from here.
        countKeysSince(GlobalKeyEvent{std::nullopt, QString(), {}, count.since, 0, 0, 0, 0},
                       count.context, count.done);
        return;
    }
    if (count.context && count.done)
        count.done(keyPresses > count.since ? keyPresses - count.since : 0);
}

bool X11GlobalEventMonitor::ourWindowHasFocus() const
{
    return QGuiApplication::focusWindow() != nullptr;
}

bool X11GlobalEventMonitor::isOwnWindow(quint32 window) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *own : windows) {
        if (own->handle() && quint32(own->winId()) == window)
            return true;
    }
    return false;
}

} // namespace sw
