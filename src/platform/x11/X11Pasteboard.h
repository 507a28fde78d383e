#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <optional>

struct xcb_connection_t;
struct xcb_selection_request_event_t;

namespace sw {

class Scheduler;
class X11ClipboardWatcher;
class X11IncrSender;

// The X11 CLIPBOARD selection as a Pasteboard. Other applications' copies are read on a thread of
// its own (X11ClipboardWatcher) and handed to the main thread as immutable snapshots, each
// published (and queued) as it arrives; nothing here waits on the X server or an owner.
// Each foreign owner moves the count once, also when it offers nothing readable in time (an empty
// snapshot); an owner leaving, so that the clipboard falls empty, is not a change. Our own
// write() moves it at once, and the selection event it causes is not counted again. A write the
// X server refuses (Qt's notion of the server time lags behind another copy) is retried on the
// next turns; until it lands, foreign snapshots are older than it and dropped.
// A request of another program that the request server gives content of its own (for the
// clipboard, or the primary selection while we own it) is answered here (TARGETS and the data
// targets) before Qt's clipboard sees it, content too large for one property piece by piece
// (X11IncrSender), as is the clipboard's own content where it needs pieces, so that every
// transfer in pieces is one the watchers see end; TIMESTAMP and MULTIPLE are left to Qt, which
// answers with the clipboard's content. Without an X display (e.g. the offscreen platform) nothing
// is watched and write() only replaces the snapshot and tells Qt's clipboard. Main thread only.
class X11Pasteboard : public Pasteboard
{
    Q_OBJECT
public:
    explicit X11Pasteboard(QObject *parent = nullptr);
    // Waits (a transfer of a large paste that stalls) go through `scheduler`.
    explicit X11Pasteboard(Scheduler &scheduler, QObject *parent = nullptr);
    ~X11Pasteboard() override;

    // Reads every format of a foreign owner on the watcher's thread; our own content is whole.
    void readEverything(QObject *context, std::function<void(PasteboardContent)> done) override;

    // True when other applications' copies are being watched.
    bool isWatching() const { return m_watcher != nullptr; }

protected:
    void writeContent(const PasteboardContent &content) override;

private:
    void connectToDisplay(Scheduler &scheduler);
    void takeClipboard(const PasteboardContent &content);
    void retryWrite();
    bool ownsClipboard() const;
    bool answerRequest(const xcb_selection_request_event_t &request);
    // Whether some target of the content may be too large for one property.
    bool mayNeedPieces(const PasteboardContent &content) const;
    quint32 atom(const QByteArray &name);
    QByteArray atomName(quint32 atom);

    std::unique_ptr<X11ClipboardWatcher> m_watcher;
    // Ours when the caller gave none.
    std::unique_ptr<Scheduler> m_ownScheduler;
    std::unique_ptr<X11IncrSender> m_incr;

    xcb_connection_t *m_qtConnection = nullptr;
    quint32 m_clipboardAtom = 0;
    quint32 m_ownIdBase = 0;
    quint32 m_ownIdMask = 0;
    // A write the X server refused, tried again on the next turns.
    std::optional<PasteboardContent> m_pendingWrite;
    int m_writeAttempts = 0;
    QHash<QByteArray, quint32> m_atoms;
    QHash<quint32, QByteArray> m_atomNames;
    qsizetype m_maxPropertyBytes = 0;
};

} // namespace sw
