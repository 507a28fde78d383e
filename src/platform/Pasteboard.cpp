/*
 * Keeps the latest clipboard content, its change count and a bounded queue of unread snapshots.
 * Both write paths go through the backend's writeContent(), and publish() updates all three before
 * it emits changed(). Requests from other programs go to the registered servers first and fall
 * back to the latest content.
 */
#include "platform/Pasteboard.h"

namespace sw {

namespace {

qint64 sizeOf(const PasteboardContent &content)
{
    qint64 bytes = 0;
    for (const QByteArray &data : content.data)
        bytes += data.size();
    return bytes;
}

} // namespace

QList<PasteboardSnapshot> Pasteboard::takeSnapshots()
{
    return std::exchange(m_pending, {});
}

void Pasteboard::write(const PasteboardContent &content)
{
    // publish() reads this flag, so the mark is right only because writeContent() publishes before
    // it returns.
    m_writingOwn = true;
    writeContent(content);
    m_writingOwn = false;
}

void Pasteboard::writeAsCopy(const PasteboardContent &content)
{
    writeContent(content);
}

void Pasteboard::publish(PasteboardContent content)
{
    m_content = std::move(content);
    ++m_changeCount;
    if (m_writingOwn)
        m_ownWriteCount = m_changeCount;
    m_pending.append({m_changeCount, m_content, m_writingOwn});
    // The newest always stays; older unread ones go once the queue is too long or too large.
    qint64 bytes = 0;
    // Starts past the newest, whose size is not counted: a 300 MB newest beside a 10 MB older one
    // gives 10 MB, and both stay.
    for (auto it = m_pending.crbegin() + 1; it < m_pending.crend(); ++it)
        bytes += sizeOf(it->content);
    while (m_pending.size() > 1 &&
           (m_pending.size() > MaxPendingSnapshots || bytes > MaxPendingBytes)) {
        bytes -= sizeOf(m_pending.first().content);
        m_pending.removeFirst();
    }
    Q_EMIT changed();
}

void Pasteboard::readEverything(QObject *, std::function<void(PasteboardContent)> done)
{
    done(m_content);
}

PasteboardContent Pasteboard::contentFor(const ClipboardRequest &request)
{
    std::optional<PasteboardContent> served = servedContent(request);
    if (!served)
        return m_content;
    Q_EMIT servedContentHandedOut(request);
    return *std::move(served);
}

PasteboardContent Pasteboard::formatsFor(const ClipboardRequest &request) const
{
    return servedContent(request).value_or(m_content);
}

void Pasteboard::setRequestServer(const QObject *owner, RequestServer server)
{
    // Setting a server again moves its owner to the end, so it then answers first.
    m_requestServers.removeIf([owner](const auto &entry) { return entry.first == owner; });
    if (server)
        m_requestServers.append({owner, std::move(server)});
}

std::optional<PasteboardContent> Pasteboard::servedContent(const ClipboardRequest &request) const
{
    // A server may change the list while it answers.
    const auto servers = m_requestServers;
    for (auto entry = servers.crbegin(); entry != servers.crend(); ++entry) {
        // No answer passes the request on to the server set before this one.
        if (std::optional<PasteboardContent> content = entry->second(request))
            return content;
    }
    return std::nullopt;
}

} // namespace sw
