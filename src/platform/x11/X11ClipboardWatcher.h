#pragma once

#include "platform/PasteboardContent.h"
#include "platform/x11/X11SelectionReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sw {

// Watches who owns CLIPBOARD (XFixes) on a thread with its own X connection and reads every new
// foreign owner's content there, so a slow or hung owner never holds up the GUI thread.
//
// Each snapshot is read with bounded time: the owner must answer each request within
// answerTimeout and the whole snapshot within snapshotTimeout, except that an INCR transfer that
// keeps delivering (a chunk at least every answerTimeout) may run until transferTimeout.
// An owner that does not say what it offers in time (busy, stopped) is asked again while it still
// holds the selection, after growing waits (retryWaits), and at once when its late answer to the
// earlier request comes; a new owner, or the owner leaving, ends the retries at once, and a full
// copy asked for meanwhile is not held up by them. The copy is given up (an empty snapshot) only
// after the last try. A newer owner abandons the current read at once. Changes to an owner of ours
// (Qt's connection) are never read: our own writes publish themselves.
//
// publish runs on the watcher thread. start(), noteOwnWrite() and generation() are safe from any
// thread; the destructor stops the thread within one X round trip.
class X11ClipboardWatcher
{
public:
    struct Snapshot
    {
        PasteboardContent content;
        // noteOwnWrite() count when the owner was last seen holding the selection: a snapshot
        // taken before one of our writes is stale once that write has happened.
        quint64 generation = 0;
    };
    using Publish = std::function<void(Snapshot)>;

    // Every format the owner offered, for putting the clipboard back later.
    struct FullCopy
    {
        // Target names and bytes, in the owner's order.
        QList<std::pair<QByteArray, QByteArray>> formats;
        // Targets offered but not kept (too large, no answer in time, refused).
        QList<QByteArray> missing;
    };
    // Runs on the watcher thread; nullopt when the owner left or was replaced while it was read,
    // or nobody owns the clipboard.
    using FullCopyDone = std::function<void(std::optional<FullCopy>)>;

    // Windows whose id falls in this range (Qt's connection's ids) are ours.
    struct OwnIds
    {
        quint32 base = 0;
        quint32 mask = 0;
    };

    struct Timeouts
    {
        std::chrono::milliseconds answer{1000};
        std::chrono::milliseconds snapshot{3000};
        std::chrono::milliseconds transfer{10000};
        // The waits before each further request for the targets of an owner that did not answer.
        std::vector<std::chrono::milliseconds> retryWaits{
            std::chrono::milliseconds(250), std::chrono::milliseconds(500),
            std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};
    };

    X11ClipboardWatcher(OwnIds ours, Publish publish);
    X11ClipboardWatcher(OwnIds ours, Publish publish, Timeouts timeouts);
    ~X11ClipboardWatcher();
    X11ClipboardWatcher(const X11ClipboardWatcher &) = delete;
    X11ClipboardWatcher &operator=(const X11ClipboardWatcher &) = delete;

    // Connects to $DISPLAY and starts watching; the current owner is read once. False when there
    // is no X server or it lacks XFixes.
    bool start();

    // Call after each write of ours has taken the selection.
    void noteOwnWrite() { m_generation.fetch_add(1); }
    // Reads every target the current foreign owner offers (within the size caps, with the
    // snapshot's time bounds) after what the thread is doing now. Safe from any thread.
    void requestFullCopy(FullCopyDone done);
    quint64 generation() const { return m_generation.load(); }

private:
    using Clock = X11SelectionReader::Clock;
    using Status = X11SelectionReader::Status;
    using Event = X11SelectionReader::Event;

    bool connectAndWatch();
    void run();
    // The next event that is not an owner change; owner changes are noted and end the wait, and
    // so does a full copy asked for when `wakeForFullCopies`.
    Event nextEvent(std::optional<Clock::time_point> deadline, Status *why,
                    bool wakeForFullCopies = false);
    Status noteOwnerChange(const xcb_generic_event_t *event);
    bool waitForInput(std::optional<Clock::time_point> deadline);
    // The bounds of one read of a snapshot that started at `start`.
    X11SelectionReader::Limits readLimits(Clock::time_point start, qsizetype maxBytes) const;
    // `attempt` counts the earlier tries that got no answer.
    void readOwner(xcb_window_t owner, int attempt);
    void waitToRetry();
    std::optional<FullCopy> readFullCopy();
    void serveFullCopies();
    QList<QByteArray> namesOf(const QByteArray &atomList, QHash<QByteArray, xcb_atom_t> &atoms);
    xcb_atom_t nextProperty();
    xcb_window_t currentOwner();
    bool isOurs(xcb_window_t window) const;

    const OwnIds m_ours;
    const Publish m_publish;
    const Timeouts m_timeouts;

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    uint8_t m_xfixesFirstEvent = 0;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_utf8String = XCB_NONE;
    // Requests take turns over a few properties, so a late answer to an abandoned request cannot
    // be mistaken for the answer to the current one.
    std::array<xcb_atom_t, 8> m_properties{};
    size_t m_nextProperty = 0;
    QHash<xcb_atom_t, QByteArray> m_atomNames;

    // The newest foreign owner not yet read (thread only).
    std::optional<xcb_window_t> m_pendingOwner;
    // An owner that did not answer, to be asked again at `at` (thread only).
    struct Retry
    {
        xcb_window_t owner = XCB_NONE;
        int attempt = 0;
        Clock::time_point at;
    };
    std::optional<Retry> m_retry;
    bool m_broken = false;

    std::mutex m_requestsMutex;
    QList<FullCopyDone> m_fullCopyRequests;

    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_generation{0};
    std::thread m_thread;
};

} // namespace sw
