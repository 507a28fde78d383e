#pragma once

#include "platform/ClipboardRequest.h"
#include "platform/PasteboardContent.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace sw {

// One published state of the clipboard and the change count it moved to.
struct PasteboardSnapshot
{
    qint64 changeCount = 0;
    PasteboardContent content;
    // Written by this program for its own ends (write()): the history leaves it out.
    bool ownWrite = false;
};

// The system clipboard as the history sees it: a change count that moves on every write by
// anyone, the latest complete reading of the content, and every reading since the monitor last
// looked, so copies made faster than it looks are not lost. Reads never block.
// Main thread only.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    // The queue of unread snapshots keeps at most this many, and beyond the newest at most
    // MaxPendingBytes of content; older ones are dropped first (nobody is reading).
    static constexpr qsizetype MaxPendingSnapshots = 64;
    static constexpr qint64 MaxPendingBytes = 256 * 1024 * 1024;

    using QObject::QObject;
    ~Pasteboard() override = default;

    qint64 changeCount() const { return m_changeCount; }
    // The latest snapshot; empty when the clipboard holds nothing readable.
    PasteboardContent content() const { return m_content; }
    // Every snapshot published since the last call, oldest first, our own writes included
    // (marked); the queue is empty afterwards.
    QList<PasteboardSnapshot> takeSnapshots();
    // Whether the latest snapshot is one of our own writes (write()).
    bool holdsOwnWrite() const { return m_ownWriteCount == m_changeCount; }

    // Replaces the clipboard with this content and moves the change count before returning. Our
    // own write: what the program puts there to paste it or to give it back (an item of the
    // history, a snippet, the content a snippet replaced), which the history never takes in.
    void write(const PasteboardContent &content);
    // The same for a copy the program makes for the user (a captured picture, a quick action's
    // text): the history takes it in like another program's copy.
    void writeAsCopy(const PasteboardContent &content);

    // What the clipboard holds now, for putting it back later: the latest snapshot and, where
    // the backend can, every format its owner offered (PasteboardContent::nativeFormats).
    // `done` runs before this returns when the content is at hand (here: the latest snapshot);
    // otherwise on a later turn, unless `context` is gone by then.
    virtual void readEverything(QObject *context, std::function<void(PasteboardContent)> done);

    // Chooses, while this program owns the clipboard (or the primary selection, which a
    // terminal's paste key reads), what one request of another program gets
    // instead of the clipboard's content (the paste stack gives each paste its own item, a
    // snippet's target gets the snippet); no answer: the clipboard's content. Called on the
    // main thread as the request arrives. One server per `owner` (an empty one removes it);
    // the latest set answers first.
    using RequestServer = std::function<std::optional<PasteboardContent>(const ClipboardRequest &)>;
    void setRequestServer(const QObject *owner, RequestServer server);
    // What a request for one of the content's formats gets: the server's answer (handed out,
    // see servedContentHandedOut), or the clipboard's content.
    PasteboardContent contentFor(const ClipboardRequest &request);
    // What a request for the list of formats gets: the same, but nothing is handed out.
    PasteboardContent formatsFor(const ClipboardRequest &request) const;

Q_SIGNALS:
    // A new snapshot was published (the change count moved). Emitted inside write() too: a
    // listener that reads the clipboard should do so on a later turn, after the writer has
    // stored the count.
    void changed();
    // A server's content went to a request for one of its formats (a request for the list of
    // formats, or for a format the content does not offer, hands nothing out).
    void servedContentHandedOut(const sw::ClipboardRequest &request);

protected:
    // Takes the clipboard with this content and publishes it before returning.
    virtual void writeContent(const PasteboardContent &content) = 0;
    // Makes the content the latest snapshot, queues it, moves the count and emits changed().
    void publish(PasteboardContent content);
    // The server's answer for a request, if any.
    std::optional<PasteboardContent> servedContent(const ClipboardRequest &request) const;

private:
    PasteboardContent m_content;
    qint64 m_changeCount = 0;
    // The count of our latest own write (-1: none), and whether write() is publishing one now.
    qint64 m_ownWriteCount = -1;
    bool m_writingOwn = false;
    QList<PasteboardSnapshot> m_pending;
    QList<std::pair<const QObject *, RequestServer>> m_requestServers;
};

} // namespace sw
