#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace sw::test {

// A private X server (Xvfb, display chosen by the server itself) with openbox as window manager.
// start() sets DISPLAY for this process and its children.
class XvfbSession
{
public:
    XvfbSession() = default;
    ~XvfbSession();
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    bool start();
    void stop();
    QString display() const { return m_display; }

    // Runs a command with this session's DISPLAY, waiting at most timeoutMs; returns its stdout.
    static QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 5000,
                          const QByteArray &input = {}, int *exitCode = nullptr);

private:
    bool startOnce();
    bool claimDisplay();
    bool waitForWindowManager(int timeoutMs);
    bool waitUntilManaging(int timeoutMs);

    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
};

// Runs xdotool (a real X client acting as the user) on the session's display; its output, or
// nothing when it failed or ran over timeoutMs.
std::optional<QByteArray> xdotool(const QStringList &args, int timeoutMs = 5000);

} // namespace sw::test
