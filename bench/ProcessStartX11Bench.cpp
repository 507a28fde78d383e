// The program itself, as a user meets it: `stashwell` started on a real X server with a history
// in its data folder, and the history shortcut pressed as soon as the program can hear it. From
// the start of the process to its drawer mapped (map_s) and to the drawer painted with its items
// (painted_s, the manual time); the CPU seconds of the whole process (every thread, both starts
// when it starts itself again for a large history) and its RSS at that moment (rss_mib, and
// peak_rss_mib); pressed_s is the press the program took, the first after it grabbed the key.
// Arg(0): an empty history. Arg(1): the large history of bench_historylarge (10,000 long texts,
// about 559 MiB), opt-in as it takes a minute to write: STASHWELL_BENCH_LARGE=1;
// STASHWELL_BENCH_LARGE_FROM=<path> copies that file instead of writing one (it is only read).
// The history file is in the page cache at the start, as for a user who started the program
// earlier today.
#include "BenchHistory.h"
#include "platform/x11/X11KeyboardLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A user who finds the shortcut does nothing presses again; this often.
constexpr qint64 PressEveryMs = 20;
// The drawer counts as painted once its picture stays the same this long (a second for the
// empty drawer that fixes the resting picture).
constexpr qint64 SettleMs = 500;
constexpr qint64 ReferenceSettleMs = 1000;
constexpr qint64 FrameEveryMs = 10;
constexpr qint64 MapTimeoutMs = 180'000;
constexpr qint64 PaintTimeoutMs = 60'000;
// Two pictures are the same while at most this share of pixels differs by more than a little:
// the search field's blinking caret is far below it.
constexpr double SameShare = 0.002;
// The drawer shows items when its settled picture differs from the empty drawer's this much.
constexpr double ItemsShare = 0.05;

// The pixels of a window (32 bits each, whatever its depth).
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<quint32> pixels;
};

double differingShare(const Frame &a, const Frame &b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 1.0;
    qint64 differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const quint32 p = a.pixels[i];
        const quint32 q = b.pixels[i];
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 24) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) / double(a.pixels.size());
}

// CPU seconds of a process so far, every thread's, from /proc/<pid>/stat (utime + stime).
double processCpuSeconds(qint64 pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The command name in parentheses may hold spaces: the fields count from its end.
    const auto end = line.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stod(field);
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// VmRSS or VmHWM of a process, in MiB.
double processStatusMiB(qint64 pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
    }
    return 0;
}

// Copies the history into place, on disk and in the page cache, so no write-back and no disk
// read falls into the measured start.
bool copyWarm(const QString &from, const QString &to)
{
    QFile copy(to);
    if (!QFile::copy(from, to) || !copy.open(QIODevice::ReadOnly) ||
        ::fdatasync(copy.handle()) != 0)
        return false;
    while (!copy.read(8 << 20).isEmpty()) {
    }
    return true;
}

// The large history, written once per run unless STASHWELL_BENCH_LARGE_FROM names one.
QString largeHistorySource()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = qEnvironmentVariable("STASHWELL_BENCH_LARGE_FROM");
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("history.json"));
            if (sw::bench::writeLongTextHistory(path) <= 0)
                path.clear();
        }
    }
    return path;
}

// A home of the program's own (data, config and runtime folders) as a returning user's, with
// the history given (none when empty).
class ProgramHome
{
public:
    bool prepare(const QString &history)
    {
        for (const char *dir : {"runtime", "config/Stashwell", "data/Stashwell"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile defaults(m_home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
        if (!defaults.open(QIODevice::WriteOnly))
            return false;
        defaults.write(QJsonDocument(QJsonObject{{"Stashwell.hasSeenWelcome", true},
                                                 {"Stashwell.hasSeededTutorial", true}})
                           .toJson());
        defaults.close();
        return history.isEmpty() ||
               copyWarm(history, m_home.filePath(QStringLiteral("data/Stashwell/history.json")));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

private:
    QTemporaryDir m_home;
};

// The user at the X server, on a connection of its own: a tiny window of ours holds the focus,
// so a shortcut press that no grab takes comes to us, and the root window reports every window
// mapped on the screen.
class X11User
{
public:
    ~X11User()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    // Connects and takes the focus; false when the server or the keys are missing.
    bool open()
    {
        sw::X11KeyboardLayout keyboard;
        const auto super = keyboard.nativeKeyCode(0x37); // command, Super on X11
        const auto shift = keyboard.nativeKeyCode(0x38);
        const auto a = keyboard.nativeKeyCode(0x00);
        m_c = xcb_connect(nullptr, nullptr);
        if (!super || !shift || !a || xcb_connection_has_error(m_c))
            return false;
        m_keys = {quint8(*super), quint8(*shift), quint8(*a)};
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        const quint32 rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &rootEvents);
        // Outside the window manager's care, in the corner, far from the drawer at the bottom.
        m_focus = xcb_generate_id(m_c);
        const quint32 values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_focus, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, m_focus);
        // No card under the pointer: a hovered card would look different from run to run.
        xcb_warp_pointer(m_c, XCB_NONE, m_root, 0, 0, 0, 0, 0, 0);
        m_pid = atom("_NET_WM_PID");
        return m_pid != XCB_NONE && takeFocus();
    }

    // Presses the history shortcut once; true when the press came to our window, i.e. the
    // program does not listen yet and the press is lost.
    bool pressShortcut()
    {
        takeFocus();
        const int before = m_pressesHeard;
        for (quint8 key : m_keys)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto key = m_keys.rbegin(); key != m_keys.rend(); ++key)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The server hands out fake input as it handles the request, so the press's event is
        // ours before the reply to a later request.
        roundTrip();
        pump();
        return m_pressesHeard > before;
    }

    // Waits for an event at most timeoutMs and handles what came.
    void waitForEvents(qint64 timeoutMs)
    {
        // QProcess learns that its process ended in the event loop.
        QCoreApplication::processEvents();
        pump();
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        ::poll(&fd, 1, int(std::max<qint64>(0, timeoutMs)));
        pump();
    }

    int pressesHeard() const { return m_pressesHeard; }

    // The first window of that process mapped since the last call, or XCB_NONE.
    xcb_window_t mappedWindowOf(qint64 pid)
    {
        for (xcb_window_t mapped : m_mapped) {
            if (const xcb_window_t own = findWindowOf(mapped, pid, 3)) {
                m_mapped.clear();
                return own;
            }
        }
        m_mapped.clear();
        return XCB_NONE;
    }

    // The window's pixels now; nothing while it changes size under us.
    std::optional<Frame> grab(xcb_window_t window)
    {
        auto *geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!geometry)
            return std::nullopt;
        Frame frame{geometry->width, geometry->height, {}};
        std::free(geometry);
        auto *image =
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              quint16(frame.width), quint16(frame.height), ~0u),
                                nullptr);
        if (!image)
            return std::nullopt;
        const int length = xcb_get_image_data_length(image);
        if (length == frame.width * frame.height * 4) {
            const auto *data = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
            frame.pixels.assign(data, data + frame.width * frame.height);
        }
        std::free(image);
        if (frame.pixels.empty())
            return std::nullopt;
        return frame;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 1, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return found;
    }

    void roundTrip()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    bool takeFocus()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto *focus = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
            const bool ours = focus && focus->focus == m_focus;
            std::free(focus);
            if (ours)
                return true;
            xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_focus, XCB_CURRENT_TIME);
            xcb_flush(m_c);
            if (attempt > 0)
                ::usleep(10'000);
        }
        return false;
    }

    void pump()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            switch (event->response_type & 0x7f) {
            case XCB_KEY_PRESS:
                if (reinterpret_cast<xcb_key_press_event_t *>(event)->detail == m_keys.back())
                    ++m_pressesHeard;
                break;
            case XCB_MAP_NOTIFY:
                m_mapped.push_back(reinterpret_cast<xcb_map_notify_event_t *>(event)->window);
                break;
            default:
                break;
            }
            std::free(event);
        }
    }

    // The window itself or one inside it (the window manager's frame holds the program's
    // window) that the process owns.
    xcb_window_t findWindowOf(xcb_window_t window, qint64 pid, int depth)
    {
        auto *property = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool owned = property && xcb_get_property_value_length(property) == 4 &&
                           *static_cast<quint32 *>(xcb_get_property_value(property)) == pid;
        std::free(property);
        if (owned)
            return window;
        if (depth == 0)
            return XCB_NONE;
        auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
        xcb_window_t found = XCB_NONE;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = findWindowOf(children[i], pid, depth - 1);
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_focus = XCB_NONE;
    xcb_atom_t m_pid = XCB_NONE;
    std::vector<quint8> m_keys; // Super, Shift, A: pressed in this order
    std::vector<xcb_window_t> m_mapped;
    int m_pressesHeard = 0;
};

// One start of the program, in seconds since QProcess::start.
struct StartFigures
{
    double pressed = 0; // the press the program took
    double mapped = 0;
    double painted = 0;
    double cpu = 0; // at painted
    double rssMiB = 0;
    double peakRssMiB = 0;
    Frame settled;
};

// Starts the program on a home with the history and presses the shortcut until the program
// hears it; nullopt and an error when something did not happen in time. `resting` is the
// drawer's size at rest when known: a picture of another size is still sliding.
std::optional<StartFigures> startOnce(const QString &history, qint64 settleMs, const Frame *resting,
                                      std::string &error)
{
    ProgramHome home;
    X11User user;
    if (!home.prepare(history) || !user.open()) {
        error = "no home for the program or no keyboard on this X server";
        return std::nullopt;
    }
    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    StartFigures figures;
    // Time zero is QProcess::start: the fork and the exec of the program follow within it.
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(STASHWELL_BINARY), {});
    const qint64 pid = program.processId();
    const auto finish = [&](const char *why) -> std::optional<StartFigures> {
        program.kill();
        program.waitForFinished(10'000);
        if (why) {
            error = why;
            return std::nullopt;
        }
        return figures;
    };
    if (pid <= 0)
        return finish("the program did not start");

    // Until the drawer maps: a press the program did not take came to us and is lost; once one
    // is taken no more follow, as a second press would close the drawer again.
    xcb_window_t drawer = XCB_NONE;
    bool pressing = true;
    int heardWhenTaken = 0;
    qint64 nextPress = 0;
    while (drawer == XCB_NONE) {
        if (clock.elapsed() > MapTimeoutMs || program.state() == QProcess::NotRunning)
            return finish("the drawer did not map");
        // A press that reaches us after all was not taken: keep pressing.
        if (!pressing && user.pressesHeard() > heardWhenTaken)
            pressing = true;
        if (pressing && clock.elapsed() >= nextPress) {
            const double at = double(clock.nsecsElapsed()) / 1e9;
            pressing = user.pressShortcut();
            if (!pressing) {
                figures.pressed = at;
                heardWhenTaken = user.pressesHeard();
            }
            nextPress = clock.elapsed() + PressEveryMs;
        }
        user.waitForEvents(pressing ? nextPress - clock.elapsed() : 50);
        drawer = user.mappedWindowOf(pid);
    }
    figures.mapped = double(clock.nsecsElapsed()) / 1e9;

    // Painted: the picture the drawer settles on (the same for settleMs at its resting size),
    // as first shown. Sliding in changes the picture every frame, and items painted later
    // (a preview, a thumbnail) change it once more, so the first frame of the settled picture
    // is the drawer painted with what it shows. The process's figures are read whenever the
    // picture changes, so those of that frame are at hand when it proves settled.
    qint64 changedAt = -1;
    while (changedAt < 0 || clock.elapsed() - changedAt < settleMs ||
           (resting && (figures.settled.width != resting->width ||
                        figures.settled.height != resting->height))) {
        if (clock.elapsed() - qint64(figures.mapped * 1000) > PaintTimeoutMs)
            return finish("the drawer never settled");
        if (std::optional<Frame> frame = user.grab(drawer)) {
            if (differingShare(*frame, figures.settled) > SameShare) {
                changedAt = clock.elapsed();
                figures.painted = double(clock.nsecsElapsed()) / 1e9;
                figures.cpu = processCpuSeconds(pid);
                figures.rssMiB = processStatusMiB(pid, "VmRSS:");
                figures.peakRssMiB = processStatusMiB(pid, "VmHWM:");
                figures.settled = std::move(*frame);
            }
        } else if (program.state() == QProcess::NotRunning) {
            return finish("the program ended");
        }
        user.waitForEvents(FrameEveryMs);
    }
    return finish(nullptr);
}

// The empty drawer at rest, from an unmeasured start (which also warms what the program reads
// besides its history).
const Frame *emptyDrawer(std::string &error)
{
    static std::optional<Frame> frame;
    if (!frame) {
        if (auto figures = startOnce(QString(), ReferenceSettleMs, nullptr, error))
            frame = std::move(figures->settled);
    }
    return frame ? &*frame : nullptr;
}

void BM_ProcessStartToDrawerPaintedX11(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    if (large && qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") != 1) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
        return;
    }
    std::string error;
    const Frame *empty = emptyDrawer(error);
    const QString history = large ? largeHistorySource() : QString();
    if (!empty || (large && history.isEmpty())) {
        state.SkipWithError(error.empty() ? "no large history" : error.c_str());
        return;
    }
    for (auto _ : state) {
        const std::optional<StartFigures> figures = startOnce(history, SettleMs, empty, error);
        if (!figures) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (large && differingShare(figures->settled, *empty) < ItemsShare) {
            state.SkipWithError("the drawer shows no items");
            break;
        }
        state.SetIterationTime(figures->painted);
        state.counters["pressed_s"] = figures->pressed;
        state.counters["map_s"] = figures->mapped;
        state.counters["painted_s"] = figures->painted;
        state.counters["process_cpu_s"] = figures->cpu;
        state.counters["rss_mib"] = figures->rssMiB;
        state.counters["peak_rss_mib"] = figures->peakRssMiB;
        // What the killed program wrote must not be written back during the next start.
        ::sync();
    }
}
BENCHMARK(BM_ProcessStartToDrawerPaintedX11)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
