#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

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

    // Runs a command with this session's DISPLAY, waiting at most timeoutMs; returns its stdout.
    static QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 5000,
                          const QByteArray &input = {}, int *exitCode = nullptr);

private:
    bool startOnce(int number);
    bool claimDisplay();
    bool waitForWindowManager(int timeoutMs);
    bool waitUntilManaging(int timeoutMs);

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
    int m_next;
};

// Runs xdotool (a real X client acting as the user) on the session's display; its output, or
// nothing when it failed or ran over timeoutMs.
std::optional<QByteArray> xdotool(const QStringList &args, int timeoutMs = 5000);

} // namespace sw::test
