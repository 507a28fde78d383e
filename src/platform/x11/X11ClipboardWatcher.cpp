/*
 * Watches the CLIPBOARD selection on a private X connection and its own thread, and publishes a
 * snapshot of what other clients copy. start() sets up the connection and window, then starts
 * run(), which serves full-copy requests first, then a pending owner, then a due retry, and
 * otherwise sleeps. Waiting for events goes through nextEvent(), which also records owner changes,
 * so a read in progress is cut short when a newer owner appears. Other threads reach the loop
 * through the stop flag and the mutex-guarded request list, each followed by a write to the
 * eventfd that wakes poll().
 */
#include "platform/x11/X11ClipboardWatcher.h"

#include "platform/Log.h"
#include "platform/x11/X11ClipboardFormats.h"

#include <QLoggingCategory>

#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace sw {
namespace {

// Warnings show by default; the debug lines below appear only when logging rules enable them.
Q_LOGGING_CATEGORY(lcClipboard, "stashwell.clipboard", QtWarningMsg)

constexpr qsizetype MaxTargetsBytes = 64 * 1024;
// For owners that refuse TARGETS: there is no offer then, so no cap from X11ClipboardFormats
// either.
constexpr qsizetype MaxFallbackTextBytes = 16 * 1024 * 1024;
// All formats of one full copy together.
constexpr qint64 MaxFullCopyBytes = 256 * 1024 * 1024;
// More targets than any real owner offers; a longer list is cut here.
constexpr int MaxTargets = 512;

// A copy that is too large is left out; the log says what and how much, never its content.
void logTooLarge(const QByteArray &target, qint64 size, qint64 limit)
{
    logLine(QStringLiteral("[X11ClipboardWatcher] Left out %1 of a copy: %2 bytes or more, over "
                           "the %3-byte limit")
                .arg(QString::fromLatin1(target))
                .arg(size)
                .arg(limit));
}

} // namespace

X11ClipboardWatcher::X11ClipboardWatcher(OwnIds ours, Publish publish)
    : X11ClipboardWatcher(ours, std::move(publish), Timeouts{})
{
}

X11ClipboardWatcher::X11ClipboardWatcher(OwnIds ours, Publish publish, Timeouts timeouts)
    : m_ours(ours)
    , m_publish(std::move(publish))
    , m_timeouts(timeouts)
{
}

// The order matters: the flag is set before the wake-up so the thread sees it when it wakes, and
// the descriptor and connection are released only after the join, because the thread uses both
// until it ends.
X11ClipboardWatcher::~X11ClipboardWatcher()
{
    if (m_thread.joinable()) {
        m_stop.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    // Also needed after a failed start(): xcb_connect() returns an object even on error, and that
    // has to be released too.
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Returns true without doing anything if the thread already runs. On false no thread was started.
bool X11ClipboardWatcher::start()
{
    if (m_thread.joinable())
        return true;
    if (!connectAndWatch())
        return false;
    // Non-blocking, so reading the counter in waitForInput() can never hang the thread.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        return false;
    // Started last: what was set up before this point is visible to the new thread without a lock.
    m_thread = std::thread([this] { run(); });
    return true;
}

bool X11ClipboardWatcher::connectAndWatch()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // A failed connection is reported through this call, not by a null pointer.
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lcClipboard) << "cannot connect to the X server; the clipboard is not watched";
        return false;
    }
    // This reply belongs to xcb's own cache and must not be freed, hence the plain pointer instead
    // of XcbReply.
    const xcb_query_extension_reply_t *xfixes =
        xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        qCWarning(lcClipboard) << "the X server lacks XFixes; the clipboard is not watched";
        return false;
    }
    // The server assigns extension event codes at run time, so nextEvent() has to compare against
    // this base.
    m_xfixesFirstEvent = xfixes->first_event;
    // XFixes ignores a client until it has stated its version.
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
    if (!version)
        return false;

    // The display string names the screen. Stopping at rem > 1 keeps the iterator on the last
    // screen if the number is too high, so `data` stays valid.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    // Never mapped; it only serves as the requestor that owners deliver to. Property events are
    // selected because an incremental (INCR) transfer announces each chunk by changing a property.
    m_window = xcb_generate_id(m_connection);
    const uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventMask);

    // The order is fixed: the reads below take indexes 0 to 3 for these four names and 4 + i for
    // the transfer properties.
    QList<QByteArray> names = {"CLIPBOARD", "TARGETS", "INCR", "UTF8_STRING"};
    for (size_t i = 0; i < m_properties.size(); ++i)
        names.append("_STASHWELL_CLIPBOARD_" + QByteArray::number(qulonglong(i)));
    const QList<xcb_atom_t> atoms = internAtoms(m_connection, names);
    if (atoms.contains(xcb_atom_t(XCB_ATOM_NONE)))
        return false;
    m_clipboard = atoms[0];
    m_targets = atoms[1];
    m_incr = atoms[2];
    m_utf8String = atoms[3];
    for (size_t i = 0; i < m_properties.size(); ++i)
        m_properties[i] = atoms[qsizetype(4 + i)];

    // Besides new owners, this reports a selection lost because the owner's window was destroyed
    // or its client disconnected; otherwise those cases would go unnoticed.
    xcb_xfixes_select_selection_input(m_connection, m_window, m_clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after selecting the events, so no change can fall between the two.
    const xcb_window_t owner = currentOwner();
    // What was copied before the watcher started is read as the first snapshot. No lock is needed,
    // as the thread does not exist yet.
    if (owner != XCB_NONE && !isOurs(owner))
        m_pendingOwner = owner;
    return !xcb_connection_has_error(m_connection);
}

void X11ClipboardWatcher::run()
{
    while (!m_stop.load() && !m_broken) {
        serveFullCopies();
        if (m_pendingOwner) {
            const xcb_window_t owner = *m_pendingOwner;
            // Cleared before the read, not after: an owner change seen during readOwner() sets it
            // again, and clearing it later would lose that copy.
            m_pendingOwner.reset();
            // A waiting retry belongs to an older owner than this one.
            m_retry.reset();
            readOwner(owner, 0);
            continue;
        }
        if (m_retry) {
            waitToRetry();
            continue;
        }
        // Idle: only owner changes matter. An owner that leaves (the selection falls to None)
        // publishes nothing and the change count stays: nothing was copied, and the last
        // snapshot remains what was last on the clipboard.
        Status why = Status::Failed;
        nextEvent(std::nullopt, &why, true);
    }
}

void X11ClipboardWatcher::waitToRetry()
{
    if (Clock::now() >= m_retry->at) {
        // Copied out and cleared first, because readOwner() may schedule the next retry in
        // m_retry.
        const Retry retry = *m_retry;
        m_retry.reset();
        readOwner(retry.owner, retry.attempt);
        return;
    }
    Status why = Status::Failed;
    const Event event = nextEvent(m_retry->at, &why, true);
    // The late answer to a request that timed out: the owner listens again, so ask now.
    if (event && m_retry && (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
        m_retry->at = Clock::now();
}

// Returns the next event that is not an XFixes owner change or an error. An empty result comes
// with the reason in *why: Interrupted for a stop, a broken connection, a new owner or a waiting
// full copy, OwnerGone, or TimedOut. Without a deadline it never times out.
X11ClipboardWatcher::Event X11ClipboardWatcher::nextEvent(std::optional<Clock::time_point> deadline,
                                                          Status *why, bool wakeForFullCopies)
{
    for (;;) {
        if (m_stop.load() || m_broken) {
            *why = Status::Interrupted;
            return {};
        }
        // Idle: a full copy asked for is read at once.
        if (wakeForFullCopies) {
            // The lock is held only for the check. A request added right after it is not missed,
            // since its eventfd write makes the poll below return.
            const std::lock_guard lock(m_requestsMutex);
            if (!m_fullCopyRequests.isEmpty()) {
                *why = Status::Interrupted;
                return {};
            }
        }
        // Queued events are drained before sleeping: xcb may already have read them off the
        // socket, and poll() would then not report them.
        Event event(xcb_poll_for_event(m_connection));
        if (event) {
            const uint8_t type = event->response_type & 0x7f;
            // Errors come from owners that vanished mid-request; the wait that follows ends it.
            if (type == 0)
                continue;
            if (type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                const Status change = noteOwnerChange(event.get());
                if (change != Status::Ok) {
                    *why = change;
                    return {};
                }
                continue;
            }
            return event;
        }
        // No event can mean an empty queue or a dead connection; only this check tells them apart.
        if (xcb_connection_has_error(m_connection)) {
            qCWarning(lcClipboard) << "lost the X connection; the clipboard is no longer watched";
            m_broken = true;
            continue;
        }
        // False means the deadline passed. True only means it is worth looking again, so the loop
        // repeats its checks from the top.
        if (!waitForInput(deadline)) {
            *why = Status::TimedOut;
            return {};
        }
    }
}

// Ok: not about CLIPBOARD. Interrupted: a new owner, whose reading replaces the current one.
// OwnerGone: the selection fell to None.
X11ClipboardWatcher::Status X11ClipboardWatcher::noteOwnerChange(const xcb_generic_event_t *event)
{
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_clipboard)
        return Status::Ok;
    // Whoever owns it now, the owner that did not answer is no longer the one to ask.
    m_retry.reset();
    if (notify->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ||
        notify->owner == XCB_NONE)
        return Status::OwnerGone;
    // Our own write is newer than any owner still waiting to be read.
    if (isOurs(notify->owner))
        m_pendingOwner.reset();
    else
        m_pendingOwner = notify->owner;
    // Our own write interrupts as well: the owner being read no longer holds the clipboard.
    return Status::Interrupted;
}

bool X11ClipboardWatcher::waitForInput(std::optional<Clock::time_point> deadline)
{
    // xcb buffers requests; without the flush the server might never see the one whose answer we
    // are about to wait for.
    xcb_flush(m_connection);
    // -1 makes poll() wait without limit.
    int timeoutMs = -1;
    if (deadline) {
        const auto left = *deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // Rounded up: 0.4 ms left becomes 1. Rounding down would give 0 and spin through poll()
        // until the deadline.
        timeoutMs = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    // Reading resets the counter to zero; left unread, it would make each later poll() return at
    // once.
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
    }
    // False only if poll() timed out and the deadline has really passed. An interrupted poll()
    // (-1) counts as "look again".
    return ready != 0 || !deadline || Clock::now() < *deadline;
}

// `done` is called later on the watcher thread, with no value if the copy could not be read.
void X11ClipboardWatcher::requestFullCopy(FullCopyDone done)
{
    {
        const std::lock_guard lock(m_requestsMutex);
        m_fullCopyRequests.append(std::move(done));
    }
    const uint64_t one = 1;
    // The request is queued before the wake-up, so the woken thread finds it. With no descriptor
    // yet, it stays queued until run() starts.
    if (m_wakeFd >= 0) [[maybe_unused]]
        const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void X11ClipboardWatcher::serveFullCopies()
{
    QList<FullCopyDone> requests;
    {
        const std::lock_guard lock(m_requestsMutex);
        // Swapped out so the callbacks run without the lock; one that asks for another full copy
        // would otherwise deadlock.
        requests.swap(m_fullCopyRequests);
    }
    if (requests.isEmpty())
        return;
    // All requests waiting at this moment share one read and get the same result.
    const std::optional<FullCopy> copy = readFullCopy();
    for (const FullCopyDone &done : std::as_const(requests))
        done(copy);
}

X11SelectionReader::Limits X11ClipboardWatcher::readLimits(Clock::time_point start,
                                                           qsizetype maxBytes) const
{
    X11SelectionReader::Limits limits;
    limits.maxBytes = maxBytes;
    // Each answer gets its own timeout but never runs past the snapshot's end. With an answer time
    // of 1 s and a snapshot time of 3 s, a request made 2.5 s after the start has until 3 s, not
    // 3.5 s.
    limits.answerDeadline = std::min(Clock::now() + m_timeouts.answer, start + m_timeouts.snapshot);
    limits.chunkTimeout = m_timeouts.answer;
    // A transfer already under way may run past the snapshot's end, and its deadline is never
    // earlier than the answer's.
    limits.transferDeadline = std::max(start + m_timeouts.transfer, limits.answerDeadline);
    return limits;
}

std::optional<X11ClipboardWatcher::FullCopy> X11ClipboardWatcher::readFullCopy()
{
    const xcb_window_t owner = currentOwner();
    if (owner == XCB_NONE)
        return std::nullopt;
    const auto start = Clock::now();
    const auto snapshotEnd = start + m_timeouts.snapshot;
    const auto limits = [this, start](qsizetype maxBytes) { return readLimits(start, maxBytes); };
    // Stays set once an interruption was seen, so the copy is dropped even if the reader reports
    // that read with another status.
    bool interrupted = false;
    X11SelectionReader reader(m_connection, m_window, m_clipboard, m_incr,
                              [this, &interrupted](Clock::time_point deadline, Status *why) {
                                  Event event = nextEvent(deadline, why);
                                  interrupted =
                                      interrupted || (!event && *why == Status::Interrupted);
                                  return event;
                              });
    QHash<QByteArray, xcb_atom_t> atoms;
    const auto targets = reader.read(m_targets, nextProperty(), limits(MaxTargetsBytes));
    // There is no retry here, unlike in readOwner(): the callers are waiting and get no value.
    if (targets.status != Status::Ok)
        return std::nullopt;
    FullCopy copy;
    qint64 total = 0;
    for (const X11ClipboardFormats::TargetToRead &target :
         X11ClipboardFormats::targetsToKeep(namesOf(targets.bytes, atoms))) {
        // The budget is checked against the cap, since the real size is unknown before reading.
        // With 200 MiB collected, an image (cap 64 MiB) would reach 264 and goes to `missing`,
        // while a text target (cap 16 MiB) still fits. The loop therefore goes on instead of
        // stopping.
        if (Clock::now() >= snapshotEnd || total + target.maxBytes > MaxFullCopyBytes) {
            copy.missing.append(target.target);
            continue;
        }
        const auto result =
            reader.read(atoms.value(target.target), nextProperty(), limits(target.maxBytes));
        if (result.status == Status::Interrupted || interrupted)
            return std::nullopt;
        if (result.status == Status::Ok) {
            // Only the bytes received count towards the total, not the cap.
            total += result.bytes.size();
            copy.formats.append({target.target, result.bytes});
        } else {
            copy.missing.append(target.target);
        }
    }
    // A new owner took over while we read: what we have is no longer the clipboard.
    if (currentOwner() != owner)
        return std::nullopt;
    return copy;
}

// Reads one owner and publishes at most one snapshot. An interruption returns without publishing,
// because whatever caused it replaces this read.
void X11ClipboardWatcher::readOwner(xcb_window_t owner, int attempt)
{
    const auto start = Clock::now();
    const auto snapshotEnd = start + m_timeouts.snapshot;
    const auto limits = [this, start](qsizetype maxBytes) { return readLimits(start, maxBytes); };
    X11SelectionReader reader(
        m_connection, m_window, m_clipboard, m_incr,
        [this](Clock::time_point deadline, Status *why) { return nextEvent(deadline, why); });

    QHash<QByteArray, xcb_atom_t> atoms;
    QList<QByteArray> offered;
    QHash<QByteArray, QByteArray> fetched;
    const auto targets = reader.read(m_targets, nextProperty(), limits(MaxTargetsBytes));
    if (targets.status == Status::Interrupted)
        return;
    if (targets.status == Status::TimedOut) {
        // A busy owner may answer a moment later: asked again while it still holds the copy.
        if (attempt < int(m_timeouts.retryWaits.size()) && currentOwner() == owner) {
            m_retry = Retry{owner, attempt + 1, Clock::now() + m_timeouts.retryWaits[attempt]};
            return;
        }
        // Nothing of this copy reaches the history: the log says so, so a missing copy can be
        // told from one that was never made.
        logLine(QStringLiteral("[X11ClipboardWatcher] A copy's owner did not say what it offers "
                               "within %1 ms, asked %2 times; the copy was not taken in")
                    .arg(m_timeouts.answer.count())
                    .arg(attempt + 1));
    }
    if (targets.status == Status::Ok) {
        offered = namesOf(targets.bytes, atoms);
    } else if (targets.status == Status::Refused) {
        // An owner that predates TARGETS may still answer for text.
        const auto text = reader.read(m_utf8String, nextProperty(), limits(MaxFallbackTextBytes));
        if (text.status == Status::Interrupted)
            return;
        if (text.status == Status::Ok) {
            offered = {QByteArrayLiteral("UTF8_STRING")};
            // Stored as already fetched, so the loop below skips it; `atoms` has no entry for it,
            // as that is filled only from a TARGETS answer.
            fetched.insert(offered.first(), text.bytes);
        } else if (text.status == Status::TooLarge) {
            logTooLarge(QByteArrayLiteral("UTF8_STRING"), text.size, MaxFallbackTextBytes);
        }
    }
    for (const auto &target : X11ClipboardFormats::targetsToRead(offered)) {
        // Once time is up the remaining targets are skipped and the snapshot goes out with what is
        // there. A hint skipped this way makes contentFromTargets() mark the copy as concealed.
        if (fetched.contains(target.target) || Clock::now() >= snapshotEnd)
            continue;
        const auto result =
            reader.read(atoms.value(target.target), nextProperty(), limits(target.maxBytes));
        if (result.status == Status::Interrupted)
            return;
        // A target that fails leaves a gap and does not end the read.
        if (result.status == Status::Ok)
            fetched.insert(target.target, result.bytes);
        else if (result.status == Status::TooLarge)
            logTooLarge(target.target, result.size, target.maxBytes);
        else
            qCDebug(lcClipboard) << "could not read" << target.target << int(result.status);
    }

    // Taken before checking the owner: a write of ours after this check makes the snapshot stale.
    const quint64 generation = m_generation.load();
    const xcb_window_t ownerNow = currentOwner();
    // Another owner took over meanwhile; its change is already queued and will be read.
    if (ownerNow != owner && ownerNow != XCB_NONE)
        return;
    // An owner that left before answering anything copied nothing anyone can paste.
    if (ownerNow == XCB_NONE && offered.isEmpty())
        return;
    // An owner that has left after making its offer is still published: the bytes already fetched
    // remain good.
    m_publish({X11ClipboardFormats::contentFromTargets(offered, fetched), generation});
}

// Turns a TARGETS answer into names in the owner's order and records each name's atom in `atoms`,
// which callers need to request it.
QList<QByteArray> X11ClipboardWatcher::namesOf(const QByteArray &atomList,
                                               QHash<QByteArray, xcb_atom_t> &atoms)
{
    QList<xcb_atom_t> list;
    // An atom takes 4 bytes and a trailing fragment is ignored: 10 bytes hold 2 atoms.
    const int count = std::min(int(atomList.size() / 4), MaxTargets);
    for (int i = 0; i < count; ++i) {
        xcb_atom_t atom;
        std::memcpy(&atom, atomList.constData() + 4 * i, 4);
        // Dropping repeats here is what gives contentFromTargets() an offer without duplicates.
        if (atom != XCB_NONE && !list.contains(atom))
            list.append(atom);
    }
    // All requests are sent before the first reply is awaited, so the names cost about one round
    // trip instead of one each. Names already known are not asked for again; an atom keeps its
    // name as long as the server runs.
    QHash<xcb_atom_t, xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t atom : list) {
        if (!m_atomNames.contains(atom))
            cookies.insert(atom, xcb_get_atom_name(m_connection, atom));
    }
    for (auto it = cookies.cbegin(); it != cookies.cend(); ++it) {
        XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, it.value(), nullptr));
        if (reply) {
            m_atomNames.insert(it.key(), QByteArray(xcb_get_atom_name_name(reply.get()),
                                                    xcb_get_atom_name_name_length(reply.get())));
        }
    }
    QList<QByteArray> names;
    // Goes back to the list because the hash has no order. An atom whose name could not be fetched
    // is left out.
    for (xcb_atom_t atom : list) {
        const auto it = m_atomNames.constFind(atom);
        if (it == m_atomNames.cend())
            continue;
        names.append(*it);
        atoms.insert(*it, atom);
    }
    return names;
}

xcb_atom_t X11ClipboardWatcher::nextProperty()
{
    // Rotating the properties keeps a late answer to one read from landing in the property the
    // next read is waiting on.
    const xcb_atom_t property = m_properties[m_nextProperty];
    m_nextProperty = (m_nextProperty + 1) % m_properties.size();
    return property;
}

xcb_window_t X11ClipboardWatcher::currentOwner()
{
    // A round trip to the server. A failed request looks the same as a clipboard without an owner.
    XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

bool X11ClipboardWatcher::isOurs(xcb_window_t window) const
{
    // Ids of one X client share the bits outside the mask. With base 0x4a00000 and mask 0x1fffff,
    // window 0x4a00007 reduces to the base and is ours, while 0x4c00007 is not. A zero mask means
    // no window counts as ours.
    return m_ours.mask != 0 && (window & ~m_ours.mask) == m_ours.base;
}

} // namespace sw
