// The history shortcut on a real X server with 10,000 items: from the key press the X server
// receives (XTest) to the drawer's first painted frame on the screen (the paint, the flush and a
// round trip that proves the server has the frame).
#include "BenchHistory.h"
#include "ProcessFigures.h"
#include "core/ClipboardManager.h"
#include "drawer/panel/ContentView.h"
#include "drawer/search/FuzzySearch.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace {

using sw::bench::processCpuSeconds;
using sw::bench::resetPeak;
using sw::bench::statusMiB;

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

// Sleeps between events as the program's own loop does, looking every 2 ms: a loop that spins
// would take one of two cores from the program's workers.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(2);
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void fakeKey(xcb_connection_t *c, quint8 type, quint8 keycode)
{
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// The program's delegate on this X server with in-memory clipboard and workspace, past its
// first run, storing in `data`.
struct BenchApp
{
    BenchApp(const QTemporaryDir &dir, const QString &data)
        : defaults(dir.filePath(QStringLiteral("config/defaults.json")))
        , hotKeys(keyboard)
        , app(sw::PlatformServices{scheduler, clock, pasteboard, workspace, firstRunDone(defaults),
                                   nullptr, nullptr, data, nullptr, &hotKeys, nullptr, nullptr,
                                   &activeWindow, &keyboard})
    {
    }

    static sw::UserDefaults &firstRunDone(sw::UserDefaults &defaults)
    {
        defaults.setValue(sw::AppDelegate::HasSeenWelcomeKey, true);
        defaults.setValue(sw::AppDelegate::HasSeededTutorialKey, true);
        return defaults;
    }

    sw::QtScheduler scheduler;
    sw::SystemClock clock;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults;
    sw::X11KeyboardLayout keyboard;
    sw::X11HotKeyService hotKeys;
    sw::X11ActiveWindow activeWindow;
    sw::AppDelegate app;
};

void BM_ShortcutToFirstFrameX11(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    sw::bench::writeTextHistory(data, 10000);

    BenchApp bench(dir, data);
    sw::AppDelegate &app = bench.app;
    sw::X11KeyboardLayout &keyboard = bench.keyboard;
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

// The data folder in dir, holding the large history of long texts: a file kept by an earlier
// run (STASHWELL_BENCH_LARGE_FROM=<path>), else a new one.
QString largeHistoryIn(const QTemporaryDir &dir)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString from = qEnvironmentVariable("STASHWELL_BENCH_LARGE_FROM");
    if (from.isEmpty() || !QFile::copy(from, data + QStringLiteral("/history.json")))
        sw::bench::writeLongTextHistory(data + QStringLiteral("/history.json"));
    return data;
}

// From the start to the drawer's first frame with the large history of long texts (that of
// bench_historylarge, about 559 MiB): the services made, the history on disk and in the page
// cache; then the delegate (the load), the launch and the drawer shown at once, as a shortcut
// pressed during the start shows it. The process's start before main() (about 0.1 s) is not in
// it. Opt-in, as the file takes a minute to write: STASHWELL_BENCH_LARGE=1, with which the
// benchmark starts itself again with the heap the program takes for such a history (leave
// GLIBC_TUNABLES unset: set, it skips that start and the heap's padding, and measures another
// heap). Counters: CPU seconds of the whole process (every thread) over that time, RSS after
// it and at its peak (MiB).
void BM_StartToFirstFrameLargeX11(benchmark::State &state)
{
    if (qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") != 1) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
        return;
    }
    QTemporaryDir dir;
    const QString data = largeHistoryIn(dir);
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        resetPeak();
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        BenchApp bench(dir, data);
        sw::AppDelegate &app = bench.app;
        app.applicationDidFinishLaunching();
        app.showDrawer();
        if (!waitFor([&] { return watch.painted; }, 60000)) {
            state.SkipWithError("the drawer did not open");
            break;
        }
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *qt = x11->connection();
        free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["process_cpu_s"] = processCpuSeconds() - cpu;
        state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
        state.counters["items_at_first_frame"] =
            double(app.clipboardManager().historySoFar().size());
        // The rest of the history, read once the start is done. Waited for in a loop that
        // sleeps, as the program's does: waitFor() spins, which would take one of two cores.
        if (app.clipboardManager().isLoading()) {
            QEventLoop loop;
            QObject::connect(&app.clipboardManager(), &sw::ClipboardManager::historyLoaded, &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        state.counters["whole_history_s"] = double(timer.nsecsElapsed()) / 1e9;
        state.counters["whole_history_cpu_s"] = processCpuSeconds() - cpu;
        const QList<sw::ClipboardItem> history = app.clipboardManager().history();
        state.counters["heads_on_disk"] = double(
            std::count_if(history.cbegin(), history.cend(), [](const sw::ClipboardItem &item) {
                return !item.content.isHeadInMemory();
            }));
        waitFor([] { return false; }, 1000); // what the start left for later
        state.counters["rss_after_1s_mib"] = statusMiB("VmRSS:");
        app.hideDrawer();
        waitFor([&] { return app.drawer()->contentWindow() == nullptr; }, 3000);
        bench.scheduler.waitForWorkers();
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_StartToFirstFrameLargeX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

namespace {

// Keys typed through XTest on this X server: each character on a key code of its own that the
// keyboard leaves unused, mapped before the program starts, as input methods and xdotool do. The
// X server has few such keys (19 on Xvfb's keymap): every key changed is given back its keysyms
// when done, so that the next word, in any script, finds them free again; a key that an earlier
// run left holding one character is taken as free too.
class TypedKeys
{
public:
    TypedKeys(xcb_connection_t *c, const QString &text)
        : m_connection(c)
    {
        if (xcb_connection_has_error(c))
            return;
        const xcb_setup_t *setup = xcb_get_setup(c);
        const quint8 first = setup->min_keycode;
        const quint8 count = quint8(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
        if (!map)
            return;
        const int per = map->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const QList<uint> wanted = text.toUcs4();
        // Keys left unused, and those an earlier run mapped to one character on every level
        // (kept when the text has that character).
        std::vector<quint8> spare;
        QHash<char32_t, quint8> mapped;
        QHash<quint8, std::vector<xcb_keysym_t>> found;
        for (int k = count - 1; k >= 0; --k) {
            const xcb_keysym_t *level = syms + k * per;
            const quint8 code = quint8(first + k);
            if (std::all_of(level, level + per, [](xcb_keysym_t s) { return s == 0; })) {
                spare.push_back(code);
            } else if ((level[0] & 0xff000000u) == 0x01000000u &&
                       std::all_of(level, level + per,
                                   [&](xcb_keysym_t s) { return s == level[0] || s == 0; })) {
                const char32_t c32 = char32_t(level[0] & 0xffffffu);
                if (wanted.contains(uint(c32)) && !mapped.contains(c32)) {
                    mapped.insert(c32, code);
                } else {
                    spare.insert(spare.begin(), code); // taken last
                    found.insert(code, std::vector<xcb_keysym_t>(level, level + per));
                }
            }
        }
        free(map);
        for (const uint c32 : wanted) {
            if (!mapped.contains(c32)) {
                if (spare.empty()) {
                    m_codes.clear(); // a part of the word would find other texts
                    break;
                }
                const quint8 code = spare.back();
                spare.pop_back();
                m_changed.emplace_back(
                    code, found.value(code, std::vector<xcb_keysym_t>(size_t(per), 0)));
                // A Unicode keysym, on every level.
                std::vector<xcb_keysym_t> sym(size_t(per), 0x01000000u | c32);
                xcb_change_keyboard_mapping(c, 1, code, quint8(per), sym.data());
                mapped.insert(c32, code);
            }
            m_codes.push_back(mapped.value(c32));
        }
        settle();
    }

    ~TypedKeys()
    {
        for (const auto &[code, syms] : m_changed)
            xcb_change_keyboard_mapping(m_connection, 1, code, quint8(syms.size()), syms.data());
        if (!m_changed.empty())
            settle();
    }

    TypedKeys(const TypedKeys &) = delete;
    TypedKeys &operator=(const TypedKeys &) = delete;

    bool isEmpty() const { return m_codes.empty(); }
    const std::vector<quint8> &codes() const { return m_codes; }

private:
    // Until Qt has the new keymap: the server sent its notifications before it answers a round
    // trip on Qt's connection made after the changes; Qt reads them on the next turns.
    void settle() const
    {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *qt = x11->connection();
        free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        waitFor([] { return false; }, 300);
    }

    xcb_connection_t *m_connection;
    std::vector<quint8> m_codes;
    // The keys changed, with the keysyms they had.
    std::vector<std::pair<quint8, std::vector<xcb_keysym_t>>> m_changed;
};

// The main thread's work per key typed: its CPU time (this thread's clock) and the longest stall
// of its event loop (how late a 1 ms timer fires), from each key's time to the next key's, the
// last key's until the card shows. Sampled on the main thread by that timer, so a stall counts,
// with its CPU, for the key during which it began.
class MainThreadPerKey
{
public:
    MainThreadPerKey(const QElapsedTimer &typing, qint64 spacingNs, size_t keys)
        : m_typing(typing)
        , m_spacingNs(spacingNs)
        , m_cpuNs(keys, 0)
        , m_stallNs(keys, 0)
        , m_lastNs(typing.nsecsElapsed())
        , m_lastCpuNs(threadCpuNs())
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { sample(); });
        m_timer.start(1);
    }

    void stop()
    {
        sample();
        m_timer.stop();
    }

    // Over the keys after the first: the worst and the median in ms, and how many took over
    // 16 ms, of the CPU and of the stall.
    void report(benchmark::State &state) const
    {
        const auto figures = [&](const std::vector<qint64> &perKey, const char *name) {
            std::vector<qint64> later(perKey.begin() + std::min<size_t>(1, perKey.size()),
                                      perKey.end());
            if (later.empty())
                return;
            std::sort(later.begin(), later.end());
            const std::string n(name);
            state.counters["key_" + n + "_worst_ms"] = double(later.back()) / 1e6;
            state.counters["key_" + n + "_median_ms"] = double(later[later.size() / 2]) / 1e6;
            state.counters["keys_" + n + "_over_16ms"] = double(
                std::count_if(later.begin(), later.end(), [](qint64 ns) { return ns > 16000000; }));
        };
        figures(m_cpuNs, "cpu");
        figures(m_stallNs, "stall");
    }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void sample()
    {
        const qint64 now = m_typing.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const size_t key = std::min(size_t(m_lastNs / m_spacingNs), m_cpuNs.size() - 1);
        m_cpuNs[key] += cpu - m_lastCpuNs;
        m_stallNs[key] = std::max(m_stallNs[key], now - m_lastNs - 1000000);
        m_lastNs = now;
        m_lastCpuNs = cpu;
    }

    const QElapsedTimer &m_typing;
    qint64 m_spacingNs;
    std::vector<qint64> m_cpuNs;
    std::vector<qint64> m_stallNs;
    qint64 m_lastNs;
    qint64 m_lastCpuNs;
    QTimer m_timer;
};

// Keys typed into the drawer right after its first frame, as a user who opened it during the
// start to find an old text does: codes, one key every key_ms through XTest; with after_start 1
// the drawer is opened once the start is over and the program idle instead. Done once the
// drawer shows the one card whose text starts with `card`. Times: from the first and from the
// last key until the card is shown (painted and on the server); the CPU of the whole process
// from the start to then; the main thread's per key (MainThreadPerKey). Opt-in as
// BM_StartToFirstFrameLargeX11, which it starts as.
void firstSearchCard(benchmark::State &state, const QString &typed, const QString &card,
                     qint64 keyMs, bool afterStart)
{
    if (qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") != 1) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
        return;
    }
    QTemporaryDir dir;
    const QString data = largeHistoryIn(dir);
    // The store of long texts is made by a first start; a user's later starts find it.
    {
        BenchApp first(dir, data);
        first.app.applicationDidFinishLaunching();
        waitFor([&] { return !first.app.clipboardManager().isLoading(); }, 120000);
        first.scheduler.waitForWorkers();
    }
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    xcb_connection_t *keys = xcb_connect(nullptr, nullptr);
    std::optional<TypedKeys> codes(std::in_place, keys, typed);
    for (auto _ : state) {
        resetPeak();
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        BenchApp bench(dir, data);
        sw::AppDelegate &app = bench.app;
        if (xcb_connection_has_error(keys)) {
            state.SkipWithError("no keyboard on this X server");
            break;
        }
        if (codes->isEmpty()) {
            state.SkipWithError("too few unused key codes on this X server for the word");
            break;
        }
        app.applicationDidFinishLaunching();
        if (afterStart) {
            // Opened once the start is over and the program idle.
            waitFor([&] { return !app.clipboardManager().isLoading(); }, 120000);
            waitFor([] { return false; }, 1000);
            watch.painted = false;
        }
        app.showDrawer();
        if (!waitFor([&] { return watch.painted; }, 60000)) {
            state.SkipWithError("the drawer did not open");
            break;
        }
        const auto shown = [&] {
            auto *view = app.drawer()->contentWindow()
                             ? app.drawer()->contentWindow()->findChild<sw::ContentView *>()
                             : nullptr;
            return view && view->visibleItems().size() == 1 &&
                   view->visibleItems().front().content.head().startsWith(card);
        };
        // The whole word in the field, and its card: the loop runs until the last key is in,
        // also when the card shows before it (a join() that waited for the typist meanwhile
        // would count as a stall of the program).
        const auto wordShown = [&] {
            auto *view = app.drawer()->contentWindow()
                             ? app.drawer()->contentWindow()->findChild<sw::ContentView *>()
                             : nullptr;
            return view && view->searchText() == typed && shown();
        };
        state.counters["first_frame_s"] = double(timer.nsecsElapsed()) / 1e9;
        QElapsedTimer typing;
        typing.start();
        qint64 loadedNs = app.clipboardManager().isLoading() ? -1 : 0;
        QObject::connect(&app.clipboardManager(), &sw::ClipboardManager::historyLoaded, qApp,
                         [&] { loadedNs = typing.nsecsElapsed(); });
        // The keys come at the user's pace whatever the program is doing.
        const qint64 spacingNs = keyMs * 1000000;
        const qint64 lastKeyNs = qint64(codes->codes().size() - 1) * spacingNs;
        MainThreadPerKey perKey(typing, spacingNs, codes->codes().size());
        std::thread typist([&] {
            for (size_t k = 0; k < codes->codes().size(); ++k) {
                while (typing.nsecsElapsed() < qint64(k) * spacingNs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                fakeKey(keys, XCB_KEY_PRESS, codes->codes()[k]);
                fakeKey(keys, XCB_KEY_RELEASE, codes->codes()[k]);
                xcb_flush(keys);
            }
        });
        const bool cardShown = waitFor(wordShown, 60000);
        typist.join();
        if (!cardShown) {
            // What the field holds tells a key lost from a card not found.
            auto *view = app.drawer()->contentWindow()
                             ? app.drawer()->contentWindow()->findChild<sw::ContentView *>()
                             : nullptr;
            const QString field = view ? view->searchText() : QStringLiteral("(no drawer)");
            const std::string error =
                QStringLiteral("the card did not show; the field holds \"%1\"")
                    .arg(field)
                    .toStdString();
            state.SkipWithError(error.c_str());
            break;
        }
        watch.painted = false;
        waitFor([&] { return watch.painted; }, 5000);
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *qt = x11->connection();
        free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        const qint64 cardNs = typing.nsecsElapsed();
        perKey.stop();
        perKey.report(state);
        state.SetIterationTime(double(cardNs) / 1e9);
        state.counters["from_last_key_s"] = double(cardNs - lastKeyNs) / 1e9;
        // When the whole history was loaded, from the first key (0: before it).
        state.counters["history_loaded_s"] = double(loadedNs) / 1e9;
        state.counters["process_cpu_s"] = processCpuSeconds() - cpu;
        state.counters["peak_rss_mib"] = statusMiB("VmHWM:");
        // Once the background reader has kept the search forms the search left to it.
        sw::FuzzySearch::waitForSummaries();
        state.counters["reader_peak_rss_mib"] = statusMiB("VmHWM:");
        state.counters["after_reader_rss_mib"] = statusMiB("VmRSS:");
        app.hideDrawer();
        waitFor([&] { return app.drawer()->contentWindow() == nullptr; }, 3000);
        bench.scheduler.waitForWorkers();
    }
    qApp->removeEventFilter(&watch);
    codes.reset();
    xcb_disconnect(keys);
}

// The large history's oldest item's number typed into the drawer: "9999", which only that item
// holds (its text starts "Document 9999:"). See firstSearchCard().
void BM_FirstSearchCardLargeX11(benchmark::State &state)
{
    if (sw::bench::largeHistoryLetters() == sw::bench::ProseLetters::Catalogs) {
        state.SkipWithError("for the prose histories; BM_FirstWordCardLargeX11 types words");
        return;
    }
    const QString oldest =
        sw::bench::longTextItem(sw::bench::LongTextItemCount - 1).content.whole().text().left(20);
    firstSearchCard(state, QStringLiteral("9999"), oldest, state.range(0), state.range(1) == 1);
}
BENCHMARK(BM_FirstSearchCardLargeX11)
    ->ArgsProduct({{150, 30}, {0, 1}})
    ->ArgNames({"key_ms", "after_start"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

namespace {

// A word typed letter by letter into the drawer over the history of the machine's translation
// catalogs (STASHWELL_BENCH_LARGE_TEXT=catalogs): a word that only one of the four oldest texts
// holds, from about its 2,000th character on, in a German (script 0), a Russian (1), a Greek
// (2) or a Chinese (3) text. See firstSearchCard(); the word is in the label.
void BM_FirstWordCardLargeX11(benchmark::State &state)
{
    if (sw::bench::largeHistoryLetters() != sw::bench::ProseLetters::Catalogs) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE_TEXT=catalogs to run");
        return;
    }
    const sw::bench::CatalogTarget &target =
        sw::bench::catalogTexts().targets[size_t(state.range(2))];
    state.SetLabel(target.word.toStdString());
    const QString card = sw::bench::longTextItem(target.index).content.whole().text().left(20);
    firstSearchCard(state, target.word, card, state.range(0), state.range(1) == 1);
}
BENCHMARK(BM_FirstWordCardLargeX11)
    ->ArgsProduct({{100, 30}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"key_ms", "after_start", "script"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
