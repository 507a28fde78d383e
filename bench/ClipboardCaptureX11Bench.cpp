// A copy in another application on a real X server, to the item at the top of the history:
// from the moment the X server gives xclip the CLIPBOARD (the XFixes event's time) to the
// history change that puts the item on top, both on the server's millisecond clock.
// The real X11 clipboard backend, workspace and scheduler; the history file is written as usual.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

// The X server's clock: when CLIPBOARD last changed owner (XFixes, as the server stamped it), and
// the server's time now (a property change of our own, one round trip). Both in the server's
// milliseconds, so no thread of ours has to be scheduled at the moment of the change.
class ServerClock
{
public:
    ServerClock()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const auto *xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return;
        m_firstEvent = xfixes->first_event;
        free(xcb_xfixes_query_version_reply(m_connection,
                                            xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
        auto *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, 9, "CLIPBOARD"), nullptr);
        const xcb_atom_t clipboard = atom ? atom->atom : XCB_NONE;
        free(atom);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_xfixes_select_selection_input(m_connection, m_window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        m_ok = true;
        now(); // settles what came before
        m_ownerChanges = 0;
    }

    ~ServerClock() { xcb_disconnect(m_connection); }

    bool ok() const { return m_ok; }
    int ownerChanges() const { return m_ownerChanges; }
    xcb_timestamp_t lastOwnerChange() const { return m_lastOwnerChange; }

    // Also takes note of the owner changes reported before it.
    xcb_timestamp_t now()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            xcb_timestamp_t time = 0;
            bool done = false;
            if (type == m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                m_lastOwnerChange =
                    reinterpret_cast<xcb_xfixes_selection_notify_event_t *>(event)->timestamp;
                ++m_ownerChanges;
            } else if (type == XCB_PROPERTY_NOTIFY) {
                time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
                done = true;
            }
            free(event);
            if (done)
                return time;
        }
        return 0;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    uint8_t m_firstEvent = 0;
    bool m_ok = false;
    int m_ownerChanges = 0;
    xcb_timestamp_t m_lastOwnerChange = 0;
};

// Runs the event loop (idle, not spinning: the copy's reader and owner need the processors)
// until quit() or the time is up.
void runEventLoop(QEventLoop &loop, int timeoutMs)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    loop.exec();
}

void BM_CopyToHistoryItemX11(benchmark::State &state)
{
    QTemporaryDir dir;
    sw::QtScheduler scheduler;
    sw::SystemClock clock;
    sw::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    sw::SettingsManager settings(defaults, nullptr, nullptr);
    sw::X11Pasteboard pasteboard;
    sw::X11Workspace workspace;
    sw::ImageStore images(dir.path());
    sw::RTFStore rtf(dir.path());
    sw::LinkImageStore linkImages(dir.path());
    sw::SilentLinkMetadataService links;
    sw::ClipboardManager manager(
        sw::ClipboardServices{settings, pasteboard, workspace, scheduler, clock, images, rtf,
                              linkImages, links, dir.filePath(QStringLiteral("history.json"))});
    ServerClock server;
    if (!pasteboard.isWatching() || !server.ok()) {
        state.SkipWithError("no X server with XFixes");
        return;
    }

    // The moments the copy is published by the clipboard backend and reaches the top of the
    // history; the latter also on the server's clock.
    QString expected;
    qint64 publishedNs = 0;
    qint64 itemNs = 0;
    xcb_timestamp_t itemServerTime = 0;
    QEventLoop waiting;
    QObject::connect(&pasteboard, &sw::Pasteboard::changed, &manager, [&] {
        if (!publishedNs)
            publishedNs = nowNs();
    });
    QObject::connect(&manager, &sw::ClipboardManager::historyChanged, &manager, [&] {
        if (!itemNs && !manager.history().isEmpty() &&
            manager.history().first().content == expected) {
            itemNs = nowNs();
            itemServerTime = server.now();
            waiting.quit();
        }
    });

    std::vector<std::unique_ptr<QProcess>> owners;
    std::vector<double> latencies;
    std::vector<double> reads;
    int n = 0;
    const QString path = dir.filePath(QStringLiteral("copy.txt"));
    for (auto _ : state) {
        expected = QStringLiteral("copy number %1").arg(++n);
        itemNs = 0;
        publishedNs = 0;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(expected.toUtf8());
        file.close();
        const int before = server.ownerChanges();
        auto xclip = std::make_unique<QProcess>();
        xclip->start(QStringLiteral("xclip"),
                     {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                      QStringLiteral("clipboard"), QStringLiteral("-i"), path});
        runEventLoop(waiting, 5000);
        if (!itemNs || server.ownerChanges() != before + 1) {
            state.SkipWithError("the copy did not become an item");
            break;
        }
        const double ms = double(qint32(itemServerTime - server.lastOwnerChange()));
        state.SetIterationTime(ms / 1000);
        latencies.push_back(ms);
        reads.push_back(ms - double(itemNs - publishedNs) / 1e6);
        owners.push_back(std::move(xclip));
        // Copies a moment apart, at a phase that moves against the half-second poll.
        QEventLoop pause;
        runEventLoop(pause, 137);
    }
    for (auto &owner : owners) {
        owner->kill();
        owner->waitForFinished(2000);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        std::sort(reads.begin(), reads.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
        state.counters["max_ms"] = latencies.back();
        // Of that, until the backend has read the new owner and published the copy.
        state.counters["read_median_ms"] = reads[reads.size() / 2];
    }
}
BENCHMARK(BM_CopyToHistoryItemX11)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
