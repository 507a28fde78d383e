#include "platform/x11/X11Pasteboard.h"

#include "platform/Log.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ClipboardFormats.h"
#include "platform/x11/X11ClipboardWatcher.h"
#include "platform/x11/X11IncrSender.h"
#include "platform/x11/X11SelectionRequestFilter.h"
#include "platform/x11/Xcb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace sw {
namespace {

Q_LOGGING_CATEGORY(lcPasteboard, "stashwell.clipboard.write", QtWarningMsg)

// A refused write is retried while Qt catches up with the X server's events; a few turns are
// enough, the rest is margin for a loaded machine.
constexpr int MaxWriteAttempts = 20;
constexpr std::chrono::milliseconds WriteRetryDelay{10};

} // namespace

X11Pasteboard::X11Pasteboard(QObject *parent)
    : Pasteboard(parent)
    , m_ownScheduler(std::make_unique<QtScheduler>())
{
    connectToDisplay(*m_ownScheduler);
}

X11Pasteboard::X11Pasteboard(Scheduler &scheduler, QObject *parent)
    : Pasteboard(parent)
{
    connectToDisplay(scheduler);
}

void X11Pasteboard::connectToDisplay(Scheduler &scheduler)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_qtConnection = x11->connection();
    // Qt's clipboard owns the selection with a window of Qt's connection: ids in its range are
    // our own writes. The watcher has its own connection, so the range is taken from Qt's.
    const xcb_setup_t *setup = xcb_get_setup(m_qtConnection);
    m_ownIdBase = setup->resource_id_base;
    m_ownIdMask = setup->resource_id_mask;
    m_clipboardAtom = internAtom(m_qtConnection, "CLIPBOARD");
    // One ChangeProperty request: the maximum request length (4-byte units) less its header, as
    // Qt answers for the clipboard's own content. Larger content goes piece by piece (INCR), in
    // chunks of the same size.
    m_maxPropertyBytes = qsizetype(xcb_get_maximum_request_length(m_qtConnection)) * 4 - 100;
    m_incr = std::make_unique<X11IncrSender>(m_qtConnection, scheduler, m_maxPropertyBytes);
    X11SelectionRequestFilter::instance().setServer(
        this, [this](const xcb_selection_request_event_t &r) { return answerRequest(r); });

    auto watcher = std::make_unique<X11ClipboardWatcher>(
        X11ClipboardWatcher::OwnIds{m_ownIdBase, m_ownIdMask},
        [this](X11ClipboardWatcher::Snapshot snapshot) {
            // Runs on the watcher thread; the watcher is joined before this object goes away.
            QMetaObject::invokeMethod(
                this,
                [this, snapshot = std::move(snapshot)]() mutable {
                    // A snapshot read before one of our writes describes a clipboard we replaced.
                    if (m_watcher && !m_pendingWrite &&
                        snapshot.generation == m_watcher->generation()) {
                        publish(std::move(snapshot.content));
                        return;
                    }
                    // Rare, and the copy never reaches the history: said, so that a missing
                    // copy can be told from one never made.
                    if (m_watcher && !snapshot.content.isEmpty())
                        logLine(QStringLiteral("[X11Pasteboard] Another application's copy was "
                                               "replaced by a write of ours before it was "
                                               "taken in"));
                },
                Qt::QueuedConnection);
        });
    if (watcher->start())
        m_watcher = std::move(watcher);
}

X11Pasteboard::~X11Pasteboard()
{
    X11SelectionRequestFilter::instance().removeServer(this);
    m_incr.reset();
    // Stop the thread before the snapshot and the QObject it posts to are destroyed.
    m_watcher.reset();
}

void X11Pasteboard::writeContent(const PasteboardContent &content)
{
    m_pendingWrite.reset();
    takeClipboard(content);
    publish(content);
    // Qt asks for the selection with the newest server time it has seen. When another
    // application took the selection a moment ago and Qt has not handled that event yet, the
    // server refuses; once Qt has, the same request succeeds.
    if (m_qtConnection && !ownsClipboard()) {
        m_pendingWrite = content;
        m_writeAttempts = 1;
        QTimer::singleShot(0, this, &X11Pasteboard::retryWrite);
    }
}

void X11Pasteboard::readEverything(QObject *context, std::function<void(PasteboardContent)> done)
{
    if (!m_watcher || ownsClipboard()) {
        Pasteboard::readEverything(context, std::move(done));
        return;
    }
    QPointer<QObject> receiver(context);
    m_watcher->requestFullCopy([this, receiver, done = std::move(done)](
                                   std::optional<X11ClipboardWatcher::FullCopy> copy) {
        // Runs on the watcher thread, which is joined before this object goes away.
        QMetaObject::invokeMethod(
            this,
            [this, receiver, done, copy = std::move(copy)] {
                if (!receiver)
                    return;
                // The latest snapshot always keeps at least the text the user had.
                PasteboardContent everything = content();
                if (copy) {
                    everything.nativeFormats = copy->formats;
                    for (const QByteArray &target : copy->missing)
                        logLine(QStringLiteral("[X11Pasteboard] The clipboard's %1 could not be "
                                               "kept to put back")
                                    .arg(QString::fromLatin1(target)));
                } else if (!everything.isEmpty()) {
                    logLine(QStringLiteral("[X11Pasteboard] The clipboard's owner gave no full "
                                           "copy; only the formats already read are put back"));
                }
                done(everything);
            },
            Qt::QueuedConnection);
    });
}

void X11Pasteboard::takeClipboard(const PasteboardContent &content)
{
    // Qt has taken the selection (or been refused) when setMimeData() returns: it checks the
    // owner with a round trip. Only then may the watcher's generation move.
    QGuiApplication::clipboard()->setMimeData(X11ClipboardFormats::mimeDataFromContent(content),
                                              QClipboard::Clipboard);
    if (m_watcher)
        m_watcher->noteOwnWrite();
}

void X11Pasteboard::retryWrite()
{
    if (!m_pendingWrite)
        return;
    takeClipboard(*m_pendingWrite);
    if (ownsClipboard()) {
        m_pendingWrite.reset();
        return;
    }
    if (++m_writeAttempts >= MaxWriteAttempts) {
        qCWarning(lcPasteboard) << "the X server keeps refusing our clipboard";
        m_pendingWrite.reset();
        return;
    }
    QTimer::singleShot(WriteRetryDelay, this, &X11Pasteboard::retryWrite);
}

bool X11Pasteboard::ownsClipboard() const
{
    auto *reply = xcb_get_selection_owner_reply(
        m_qtConnection, xcb_get_selection_owner(m_qtConnection, m_clipboardAtom), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner != XCB_NONE && (owner & ~m_ownIdMask) == m_ownIdBase;
}

bool X11Pasteboard::answerRequest(const xcb_selection_request_event_t &request)
{
    // A terminal's own paste key reads the primary selection, which we own while we offer it
    // the clipboard's content: its requests are served like the clipboard's.
    const bool ours = (request.owner & ~m_ownIdMask) == m_ownIdBase;
    if ((request.selection != m_clipboardAtom && request.selection != XCB_ATOM_PRIMARY) || !ours)
        return false;
    const QByteArray target = atomName(request.target);
    if (target == "TIMESTAMP" || target == "MULTIPLE" || target.isEmpty())
        return false;
    const std::optional<PasteboardContent> served =
        servedContent(ClipboardRequest{request.requestor & ~m_ownIdMask, request.time, target});
    const bool fromServer = served.has_value();
    QList<std::pair<QByteArray, QByteArray>> targets;
    if (served) {
        targets = X11ClipboardFormats::targetsFromContent(*served);
    } else {
        // The clipboard's own content, when it goes piece by piece, is sent here too: Qt's
        // transfer would be unseen by the watchers, whose read would then count at its first
        // piece. While we own the clipboard its latest snapshot is what we wrote.
        if (request.selection != m_clipboardAtom || !mayNeedPieces(content()))
            return false;
        targets = X11ClipboardFormats::targetsFromContent(content());
        const bool large = std::any_of(targets.cbegin(), targets.cend(), [&](const auto &t) {
            return t.first == target && t.second.size() > m_maxPropertyBytes;
        });
        if (!large)
            return false;
    }
    // Obsolete requestors name no property: the target's name stands for it.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    // The requestor is done with an earlier transfer into this property: its deletion of our
    // answer must not send that transfer's next chunk.
    m_incr->forget(request.requestor, property);
    bool answered = false;
    if (target == "TARGETS") {
        QList<xcb_atom_t> atoms{atom("TARGETS"), atom("TIMESTAMP")};
        for (const auto &offered : targets)
            atoms.append(atom(offered.first));
        xcb_change_property(m_qtConnection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.constData());
        answered = true;
    } else {
        for (const auto &[name, bytes] : targets) {
            if (name != target)
                continue;
            const xcb_atom_t type = name == "TEXT" ? atom("UTF8_STRING") : request.target;
            if (bytes.size() > m_maxPropertyBytes) {
                answered = m_incr->begin(request.requestor, property, type, bytes);
            } else {
                xcb_change_property(m_qtConnection, XCB_PROP_MODE_REPLACE, request.requestor,
                                    property, type, 8, uint32_t(bytes.size()), bytes.constData());
                answered = true;
            }
            break;
        }
    }
    // A target this paste does not offer is refused, not taken from another item.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(m_qtConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(m_qtConnection);
    // Handed out once the answer names it, also when it goes piece by piece: the transfer keeps
    // its own copy, so nothing the stack or a snippet does later changes what this request
    // gets, and the next request (a held paste key's repeat) must get the next item at once.
    if (answered && fromServer && target != "TARGETS")
        Q_EMIT servedContentHandedOut(
            ClipboardRequest{request.requestor & ~m_ownIdMask, request.time, target});
    return true;
}

bool X11Pasteboard::mayNeedPieces(const PasteboardContent &content) const
{
    // A target is never much larger than the part it is made from (a text's Latin-1 or UTF-8):
    // content without a large part is left to Qt without converting it.
    const qsizetype large = m_maxPropertyBytes / 2;
    for (const QByteArray &bytes : content.data) {
        if (bytes.size() > large)
            return true;
    }
    return std::any_of(content.nativeFormats.cbegin(), content.nativeFormats.cend(),
                       [large](const auto &format) { return format.second.size() > large; });
}

quint32 X11Pasteboard::atom(const QByteArray &name)
{
    auto found = m_atoms.constFind(name);
    if (found != m_atoms.cend())
        return *found;
    const quint32 value = internAtom(m_qtConnection, name.constData());
    if (value != XCB_ATOM_NONE) {
        m_atoms.insert(name, value);
        m_atomNames.insert(value, name);
    }
    return value;
}

QByteArray X11Pasteboard::atomName(quint32 value)
{
    auto found = m_atomNames.constFind(value);
    if (found != m_atomNames.cend())
        return *found;
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_qtConnection, xcb_get_atom_name(m_qtConnection, value), nullptr));
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply.get()),
                          xcb_get_atom_name_name_length(reply.get()));
    m_atoms.insert(name, value);
    m_atomNames.insert(value, name);
    return name;
}

} // namespace sw
