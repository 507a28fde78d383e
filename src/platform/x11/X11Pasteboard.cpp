#include "platform/x11/X11Pasteboard.h"

#include "platform/x11/X11ClipboardFormats.h"
#include "platform/x11/X11ClipboardWatcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

namespace sw {

X11Pasteboard::X11Pasteboard(QObject *parent)
    : Pasteboard(parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    // Qt's clipboard owns the selection with a window of Qt's connection: ids in its range are
    // our own writes. The watcher has its own connection, so the range is taken from Qt's.
    const xcb_setup_t *setup = xcb_get_setup(x11->connection());
    const X11ClipboardWatcher::OwnIds ours{setup->resource_id_base, setup->resource_id_mask};
    auto watcher =
        std::make_unique<X11ClipboardWatcher>(ours, [this](X11ClipboardWatcher::Snapshot snapshot) {
            // Runs on the watcher thread; the watcher is joined before this object goes away.
            QMetaObject::invokeMethod(
                this,
                [this, snapshot = std::move(snapshot)]() mutable {
                    // A snapshot read before one of our writes describes a clipboard we replaced.
                    if (m_watcher && snapshot.generation == m_watcher->generation())
                        publish(std::move(snapshot.content));
                },
                Qt::QueuedConnection);
        });
    if (watcher->start())
        m_watcher = std::move(watcher);
}

X11Pasteboard::~X11Pasteboard()
{
    // Stop the thread before the snapshot and the QObject it posts to are destroyed.
    m_watcher.reset();
}

void X11Pasteboard::write(const PasteboardContent &content)
{
    // Qt takes the selection before setMimeData() returns (it checks the new owner with a round
    // trip), so the watcher's generation moves only once our write is the server's newest.
    QGuiApplication::clipboard()->setMimeData(X11ClipboardFormats::mimeDataFromContent(content),
                                              QClipboard::Clipboard);
    if (m_watcher)
        m_watcher->noteOwnWrite();
    publish(content);
}

void X11Pasteboard::publish(PasteboardContent content)
{
    m_content = std::move(content);
    ++m_changeCount;
    Q_EMIT changed();
}

} // namespace sw
