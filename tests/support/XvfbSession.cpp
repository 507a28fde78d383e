#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sw::test {

namespace {

// A number some server holds or held: its lock file or its socket is there. A server started
// there would only fail, or take over a socket left behind.
bool looksTaken(int number)
{
    return QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

// What is left of a try's time, but at least a second for the step at hand.
int waitMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 1000));
}

} // namespace

int XvfbSession::firstChoice()
{
    // A stride prime to the range's length: processes with neighbouring ids start far apart.
    return FirstDisplay + int((quint64(::getpid()) * 97) % DisplayCount);
}

XvfbSession::XvfbSession(int firstDisplay)
    : m_next(firstDisplay)
{
}

XvfbSession::~XvfbSession()
{
    stop();
}

bool XvfbSession::start(int timeoutMs)
{
    // Other programs' servers, other builds' and other tests' may hold any number, and one may
    // take a number in the instant this session tries it: each try takes the next number, until
    // the deadline rather than a count of tries, so a crowded machine only makes the start slower.
    // A try gives up only when it fails for certain (the server or window manager exits, the
    // display turns out to be another's); one that is merely slow has until the deadline: on a
    // machine with every core busy, Xvfb took over 10 s to answer and openbox as long to manage
    // its first window, and a try cut short at a fixed limit only started the same slow work
    // again on the next number.
    m_error.clear();
    const QDeadlineTimer deadline(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    int skipped = 0;
    do {
        const int number = m_next;
        m_next = FirstDisplay + (m_next + 1 - FirstDisplay) % DisplayCount;
        if (looksTaken(number)) {
            ++skipped;
            continue;
        }
        QElapsedTimer attempt;
        attempt.start();
        const QString why = startOnce(number, deadline);
        m_ready = why.isEmpty();
        if (m_ready)
            return true;
        m_error += QStringLiteral(":%1 at %2 s, after %3 s: %4\n")
                       .arg(number)
                       .arg(double(timer.elapsed() - attempt.elapsed()) / 1000, 0, 'f', 1)
                       .arg(double(attempt.elapsed()) / 1000, 0, 'f', 1)
                       .arg(why);
        stop();
    } while (!deadline.hasExpired());
    m_error += QStringLiteral("no display within %1 s (%2 numbers passed over as taken)")
                   .arg(timeoutMs / 1000)
                   .arg(skipped);
    return false;
}

QString XvfbSession::startOnce(int number, const QDeadlineTimer &deadline)
{
    // The server writes its number to -displayfd once it accepts clients; one that finds the
    // number taken exits without a word there.
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("no pipe for -displayfd: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    m_xvfb = std::make_unique<QProcess>();
    logTo(*m_xvfb, QStringLiteral("Xvfb-%1.log").arg(number));
    m_xvfb->setChildProcessModifier([fds] {
        ::close(fds[0]);
        if (fds[1] != 3) {
            ::dup2(fds[1], 3);
            ::close(fds[1]);
        }
    });
    const QString name = QStringLiteral(":") + QString::number(number);
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {name, QStringLiteral("-displayfd"), QStringLiteral("3"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"),
                   QStringLiteral("XFIXES")});
    ::close(fds[1]);
    if (!m_xvfb->waitForStarted(waitMs(deadline))) {
        ::close(fds[0]);
        return QStringLiteral("Xvfb did not start: ") + m_xvfb->errorString();
    }
    QByteArray written;
    bool ended = false;
    char c;
    QElapsedTimer timer;
    timer.start();
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (!deadline.hasExpired()) {
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n == 1) {
            if (c == '\n')
                break;
            written.append(c);
        } else if (n == 0) {
            ended = true;
            break;
        } else if (m_xvfb->state() == QProcess::NotRunning || m_xvfb->waitForFinished(0)) {
            // Exited, while a child of its (the keymap compiler) may still hold the pipe open.
            break;
        } else {
            QThread::msleep(10);
        }
    }
    ::close(fds[0]);
    if (written.trimmed() != QByteArray::number(number)) {
        if (!written.isEmpty())
            return QStringLiteral("Xvfb wrote \"%1\" for its display (%2)")
                .arg(QString::fromLocal8Bit(written), describe(*m_xvfb, QStringLiteral("Xvfb")));
        // A server that gave up has closed the pipe as it exits: let it finish, to say how.
        if (ended)
            m_xvfb->waitForFinished(2000);
        return QStringLiteral("Xvfb not ready after %1 s (%2)")
            .arg(double(timer.elapsed()) / 1000, 0, 'f', 1)
            .arg(describe(*m_xvfb, QStringLiteral("Xvfb")));
    }
    m_display = name;
    const QString lost = claimDisplay();
    if (!lost.isEmpty())
        return lost;
    qputenv("DISPLAY", m_display.toUtf8());

    m_wm = std::make_unique<QProcess>();
    logTo(*m_wm, QStringLiteral("openbox-%1.log").arg(number));
    m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_wm->waitForStarted(waitMs(deadline)))
        return QStringLiteral("openbox did not start: ") + m_wm->errorString();
    return waitForWindowManager(deadline);
}

void XvfbSession::logTo(QProcess &process, const QString &fileName)
{
    // A file, not a pipe: nobody reads the output while the tests run, and a try that fails
    // quotes it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(m_logs.filePath(fileName));
    process.setProperty("log", fileName);
    process.setStandardInputFile(QProcess::nullDevice());
}

QString XvfbSession::describe(QProcess &process, const QString &name) const
{
    QString state;
    if (process.state() == QProcess::NotRunning || process.waitForFinished(0)) {
        state = process.exitStatus() == QProcess::CrashExit
                    ? name + QStringLiteral(" died from a signal")
                    : name + QStringLiteral(" exited with %1").arg(process.exitCode());
    } else {
        state = name + QStringLiteral(" still running");
    }
    // The last lines say why a server or window manager gave up; the first ones are mostly the
    // keymap compiler's warnings.
    QFile log(m_logs.filePath(process.property("log").toString()));
    if (!log.open(QIODevice::ReadOnly))
        return state;
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    if (lines.size() == 1 && lines.first().isEmpty())
        return state + QStringLiteral(", nothing on its output");
    const QList<QByteArray> last = lines.mid(std::max<qsizetype>(0, lines.size() - 3));
    return state + QStringLiteral(", its last words: ") +
           QString::fromLocal8Bit(last.join(" | ")).left(400);
}

QString XvfbSession::claimDisplay()
{
    // Two servers starting at once can both name one display (one takes over a socket the
    // other had just made) and the clients of both then reach the same server: one test would
    // type into the other's windows. The first session to mark the server's root window owns
    // it; a session that finds it marked starts another server.
    xcb_connection_t *c = xcb_connect(m_display.toUtf8().constData(), nullptr);
    if (const int error = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return QStringLiteral("no connection to the new server (xcb error %1; %2)")
            .arg(error)
            .arg(describe(*m_xvfb, QStringLiteral("Xvfb")));
    }
    // The display's name may still lead to another server: one shutting down that holds its
    // socket a moment longer, or one that took it over. Only our own Xvfb may be marked; marking
    // another test's server made that test's loser stop the very server the winner was using.
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        qint64(peer.pid) != m_xvfb->processId()) {
        xcb_disconnect(c);
        return QStringLiteral("the display leads to process %1, not to our Xvfb (%2)")
            .arg(peer.pid)
            .arg(m_xvfb->processId());
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char name[] = "_STASHWELL_TEST_SESSION";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    QString lost = QStringLiteral("the server did not answer the claim");
    if (atom) {
        xcb_grab_server(c);
        xcb_get_property_reply_t *mark = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_STRING, 0, 64), nullptr);
        if (mark && mark->type == XCB_NONE) {
            const QByteArray owner = QByteArray::number(QCoreApplication::applicationPid()) + '/' +
                                     QByteArray::number(m_xvfb->processId());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8,
                                uint32_t(owner.size()), owner.constData());
            lost.clear();
        } else if (mark) {
            lost = QStringLiteral("another session marked the server first (%1)")
                       .arg(QString::fromLatin1(
                           static_cast<const char *>(xcb_get_property_value(mark)),
                           xcb_get_property_value_length(mark)));
        }
        std::free(mark);
        xcb_ungrab_server(c);
        std::free(atom);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return lost;
}

QString XvfbSession::waitForWindowManager(const QDeadlineTimer &deadline)
{
    // Read on one connection of our own: an xprop every 50 ms was a process start each, which on
    // a crowded machine slowed the very start it waited for.
    xcb_connection_t *c = xcb_connect(m_display.toUtf8().constData(), nullptr);
    if (const int error = xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return QStringLiteral("no connection to wait for openbox (xcb error %1; %2)")
            .arg(error)
            .arg(describe(*m_xvfb, QStringLiteral("Xvfb")));
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QByteArray name("_NET_SUPPORTING_WM_CHECK");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    QElapsedTimer timer;
    timer.start();
    bool announced = false;
    while (!announced && !deadline.hasExpired()) {
        if (m_wm->state() == QProcess::NotRunning || m_wm->waitForFinished(0)) {
            xcb_disconnect(c);
            return QStringLiteral("before it announced itself, ") +
                   describe(*m_wm, QStringLiteral("openbox"));
        }
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        announced = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        if (!announced)
            QThread::msleep(50);
    }
    if (!announced) {
        const int error = xcb_connection_has_error(c);
        xcb_disconnect(c);
        return QStringLiteral("openbox did not announce itself in %1 s (xcb error %2; %3; %4)")
            .arg(double(timer.elapsed()) / 1000, 0, 'f', 1)
            .arg(error)
            .arg(describe(*m_wm, QStringLiteral("openbox")),
                 describe(*m_xvfb, QStringLiteral("Xvfb")));
    }
    const QString why = waitUntilManaging(c, deadline);
    xcb_disconnect(c);
    return why;
}

namespace {

QList<xcb_window_t> managedClients(xcb_connection_t *c, xcb_window_t root, xcb_atom_t list)
{
    QList<xcb_window_t> clients;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (reply) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
        clients = QList<xcb_window_t>(ids, ids + count);
        std::free(reply);
    }
    return clients;
}

} // namespace

QString XvfbSession::waitUntilManaging(xcb_connection_t *c, const QDeadlineTimer &deadline)
{
    // openbox announces itself before its event loop runs, and a window mapped in that gap
    // can wait unmanaged until some later event wakes it. Map probe windows until one is
    // managed, so tests start with a window manager that answers.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QByteArray name("_NET_CLIENT_LIST");
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t list = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);

    QList<xcb_window_t> probes;
    bool managed = false;
    QElapsedTimer timer;
    timer.start();
    while (!managed && !deadline.hasExpired() &&
           (m_wm->state() == QProcess::Running && !m_wm->waitForFinished(0))) {
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        probes.append(probe);
        QElapsedTimer wait;
        wait.start();
        while (!managed && wait.elapsed() < 500) {
            const QList<xcb_window_t> clients = managedClients(c, screen->root, list);
            managed = std::any_of(probes.begin(), probes.end(),
                                  [&](xcb_window_t p) { return clients.contains(p); });
            if (!managed)
                QThread::msleep(20);
        }
    }
    for (const xcb_window_t probe : probes)
        xcb_destroy_window(c, probe);
    xcb_flush(c);
    // Tests that look at the window list must not see a probe on its way out.
    const QDeadlineTimer probesGone(std::max<qint64>(deadline.remainingTime(), 0) + 2000);
    while (managed && !probesGone.hasExpired()) {
        const QList<xcb_window_t> clients = managedClients(c, screen->root, list);
        if (std::none_of(probes.begin(), probes.end(),
                         [&](xcb_window_t p) { return clients.contains(p); }))
            break;
        QThread::msleep(20);
    }
    if (managed)
        return {};
    return QStringLiteral("openbox managed none of %1 probe windows in %2 s (%3)")
        .arg(probes.size())
        .arg(double(timer.elapsed()) / 1000, 0, 'f', 1)
        .arg(describe(*m_wm, QStringLiteral("openbox")));
}

void XvfbSession::stop()
{
    // A server or window manager that went away during the tests says why on the test's output.
    for (const auto &[p, name] : {std::pair{m_xvfb.get(), QStringLiteral("Xvfb")},
                                  std::pair{m_wm.get(), QStringLiteral("openbox")}}) {
        if (m_ready && p && (p->state() == QProcess::NotRunning || p->waitForFinished(0)))
            std::fprintf(stderr, "%s: %s\n", qPrintable(m_display), qPrintable(describe(*p, name)));
    }
    m_ready = false;
    for (auto *p : {m_wm.get(), m_xvfb.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(1000);
            }
        }
    }
    m_wm.reset();
    m_xvfb.reset();
}

QByteArray XvfbSession::run(const QString &program, const QStringList &args, int timeoutMs,
                            const QByteArray &input, int *exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        if (exitCode)
            *exitCode = -1;
        return p.readAllStandardOutput();
    }
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

std::optional<QByteArray> xdotool(const QStringList &args, int timeoutMs)
{
    int rc = -1;
    QByteArray out = XvfbSession::run(QStringLiteral("xdotool"), args, timeoutMs, {}, &rc);
    if (rc != 0)
        return std::nullopt;
    return out;
}

} // namespace sw::test
