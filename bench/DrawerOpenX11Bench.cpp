// The history shortcut on a real X server with 10,000 items: from the key press the X server
// receives (XTest) to the drawer's first painted frame on the screen (the paint, the flush and a
// round trip that proves the server has the frame).
#include "BenchHistory.h"
#include "drawer/panel/ContentView.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// Notes the first paint of the drawer's root view.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<sw::ContentView *>(watched))
            painted = true;
        return false;
    }
};

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void fakeKey(xcb_connection_t *c, quint8 type, quint8 keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void BM_ShortcutToFirstFrameX11(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    sw::bench::writeTextHistory(data, 10000);

    sw::QtScheduler scheduler;
    sw::SystemClock clock;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults(dir.filePath(QStringLiteral("config/defaults.json")));
    defaults.setValue(sw::AppDelegate::HasSeenWelcomeKey, true);
    defaults.setValue(sw::AppDelegate::HasSeededTutorialKey, true);
    sw::X11KeyboardLayout keyboard;
    sw::X11HotKeyService hotKeys(keyboard);
    sw::X11ActiveWindow activeWindow;
    sw::AppDelegate app(sw::PlatformServices{scheduler, clock, pasteboard, workspace, defaults,
                                             nullptr, nullptr, data, nullptr, &hotKeys, nullptr,
                                             nullptr, &activeWindow, &keyboard});
    app.applicationDidFinishLaunching();
    waitFor([] { return false; }, 300); // the history loads and the hot keys are grabbed

    const auto super = keyboard.nativeKeyCode(0x37);
    const auto shift = keyboard.nativeKeyCode(0x38);
    const auto a = keyboard.nativeKeyCode(0x00);
    xcb_connection_t *keys = xcb_connect(nullptr, nullptr);
    if (!super || !shift || !a || xcb_connection_has_error(keys)) {
        state.SkipWithError("no keyboard on this X server");
        xcb_disconnect(keys);
        return;
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();

    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        fakeKey(keys, XCB_KEY_PRESS, quint8(*super));
        fakeKey(keys, XCB_KEY_PRESS, quint8(*shift));
        fakeKey(keys, XCB_KEY_PRESS, quint8(*a));
        fakeKey(keys, XCB_KEY_RELEASE, quint8(*a));
        fakeKey(keys, XCB_KEY_RELEASE, quint8(*shift));
        fakeKey(keys, XCB_KEY_RELEASE, quint8(*super));
        xcb_flush(keys);
        if (!waitFor([&] { return watch.painted; }, 5000)) {
            state.SkipWithError("the drawer did not open");
            break;
        }
        // The frame is on the server once a round trip after the flush comes back.
        xcb_connection_t *qt = x11->connection();
        free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        app.hideDrawer();
        waitFor([&] { return app.drawer()->contentWindow() == nullptr; }, 3000);
        waitFor([] { return false; }, 100);
    }
    qApp->removeEventFilter(&watch);
    xcb_disconnect(keys);
}
BENCHMARK(BM_ShortcutToFirstFrameX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace
