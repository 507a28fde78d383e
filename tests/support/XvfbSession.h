#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

struct xcb_connection_t;

namespace sw::test {

// A private X server (Xvfb) with openbox as window manager. start() sets DISPLAY for this
// process and its children.
class XvfbSession
{
public:
    // The display numbers sessions pick from: far above the ones desktops, remote-desktop servers
    // and xvfb-run take, so that on a crowded machine a session rarely meets another server.
    static constexpr int FirstDisplay = 3000;
    static constexpr int DisplayCount = 20000;
    // How long start() keeps trying new numbers, by default.
    static constexpr int StartTimeoutMs = 60000;

    // Where this process starts its search: spread by process id, so test processes started
    // together begin far apart.
    static int firstChoice();

    // firstDisplay: the number tried first; the next ones follow, within the range.
    explicit XvfbSession(int firstDisplay = firstChoice());
    ~XvfbSession();
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Starts a server on the first free number it can claim, trying further numbers until the
    // deadline passes.
    bool start(int timeoutMs = StartTimeoutMs);
    void stop();
    QString display() const { return m_display; }
    // Why the last start() failed: a line for each try (the number, when, how long, what went
    // wrong, with the last words of the server or window manager).
    QString error() const { return m_error; }

    // Runs a command with this session's DISPLAY, waiting at most timeoutMs; returns its stdout.
    static QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 5000,
                          const QByteArray &input = {}, int *exitCode = nullptr);

private:
    // Each returns why it failed, or nothing.
    QString startOnce(int number, const QDeadlineTimer &deadline);
    QString claimDisplay();
    QString waitForWindowManager(const QDeadlineTimer &deadline);
    QString waitUntilManaging(xcb_connection_t *c, const QDeadlineTimer &deadline);
    void logTo(QProcess &process, const QString &fileName);
    // Whether a process runs or how it ended, and the last lines of its output.
    QString describe(QProcess &process, const QString &name) const;

    QTemporaryDir m_logs;

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
    QString m_error;
    int m_next;
    // start() succeeded and stop() has not run since.
    bool m_ready = false;
};

// Runs xdotool (a real X client acting as the user) on the session's display; its output, or
// nothing when it failed or ran over timeoutMs.
std::optional<QByteArray> xdotool(const QStringList &args, int timeoutMs = 5000);

} // namespace sw::test
