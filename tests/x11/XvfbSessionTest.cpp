// The test sessions' display picking on a crowded machine: other programs' X servers on the
// numbers a session would take first.
#include "support/XvfbSession.h"
#include "support/ScopedEnvironment.h"
#include "x11/WaitTimes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <memory>
#include <ostream>
#include <vector>

namespace sw {
namespace {

// Another program's Xvfb on a fixed number.
class OtherServer
{
public:
    // hidden: no lock file and no socket file, only the abstract socket, as a server looks in the
    // instant it starts (or one in another container sharing /tmp).
    OtherServer(int number, bool hidden)
        : m_number(number)
    {
        QStringList args{QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")};
        if (hidden)
            args << QStringLiteral("-nolock") << QStringLiteral("-nolisten")
                 << QStringLiteral("unix");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("Xvfb"), args);
        m_process.waitForStarted(test::WaitMs);
    }
    ~OtherServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    OtherServer(const OtherServer &) = delete;
    OtherServer &operator=(const OtherServer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int number() const { return m_number; }

    // Waits until the server answers on its number.
    bool waitUntilServing()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < test::WaitMs && isRunning()) {
            xcb_connection_t *c =
                xcb_connect(QStringLiteral(":%1").arg(m_number).toUtf8().constData(), nullptr);
            const bool connected = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (connected)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    int m_number;
    QProcess m_process;
};

struct CrowdCase
{
    const char *name;
    // How many numbers, from the one the session tries first, other servers hold.
    int taken;
    bool hidden;
};

void PrintTo(const CrowdCase &row, std::ostream *os)
{
    *os << row.name;
}

class XvfbSessionTest : public ::testing::TestWithParam<CrowdCase>
{
};

TEST_P(XvfbSessionTest, StartsBesideServersOnTheNumbersItWouldTakeFirst)
{
    // Half the range away from this process's own session.
    const int first = test::XvfbSession::FirstDisplay +
                      (test::XvfbSession::firstChoice() - test::XvfbSession::FirstDisplay +
                       test::XvfbSession::DisplayCount / 2) %
                          test::XvfbSession::DisplayCount;
    std::vector<std::unique_ptr<OtherServer>> others;
    QList<int> held;
    for (int i = 0; i < GetParam().taken; ++i) {
        others.push_back(std::make_unique<OtherServer>(first + i, GetParam().hidden));
        held.append(first + i);
    }
    for (const auto &other : others)
        ASSERT_TRUE(other->waitUntilServing()) << "no other server on :" << other->number();

    test::ScopedEnvironment env;
    env.set("DISPLAY", qgetenv("DISPLAY"));
    test::XvfbSession session(first);
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    const int number = session.display().mid(1).toInt();
    EXPECT_FALSE(held.contains(number)) << "took " << session.display().toStdString();
    EXPECT_EQ(qgetenv("DISPLAY"), session.display().toUtf8());
    // A client on the session's display reaches a server with a window manager.
    int rc = -1;
    const QByteArray wm = test::XvfbSession::run(
        QStringLiteral("xprop"),
        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 5000, {}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(wm.contains("window id"));
    session.stop();
    for (const auto &other : others)
        EXPECT_TRUE(other->isRunning()) << "the server on :" << other->number() << " went";
}

INSTANTIATE_TEST_SUITE_P(Crowds, XvfbSessionTest,
                         ::testing::Values(CrowdCase{"NoneTaken", 0, false},
                                           CrowdCase{"SixTaken", 6, false},
                                           CrowdCase{"FourTakenUnseen", 4, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Stand-ins for Xvfb or openbox, first on PATH: the real program after a delay, as on a machine
// with every core busy, or one that fails at once with a word on its output.
struct StandInCase
{
    const char *name;
    const char *program;
    const char *script;
    // Whether the session must start; if not, what its error says.
    bool starts;
    const char *said;
    // How long a failing one may try: a failing window manager needs a real server first,
    // which takes seconds on a loaded machine.
    int failingTimeoutMs = 2000;
};

void PrintTo(const StandInCase &row, std::ostream *os)
{
    *os << row.name;
}

class XvfbSessionStandInTest : public ::testing::TestWithParam<StandInCase>
{
};

TEST_P(XvfbSessionStandInTest, SlowStepsAreWaitedForAndFailuresSayWhy)
{
    const StandInCase &row = GetParam();
    const QString real = QStandardPaths::findExecutable(QString::fromLatin1(row.program));
    ASSERT_FALSE(real.isEmpty());
    QTemporaryDir bin;
    QFile standIn(bin.filePath(QString::fromLatin1(row.program)));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write(QByteArray("#!/bin/sh\n") +
                  QByteArray(row.script).replace("REAL", real.toUtf8()) + '\n');
    standIn.close();
    standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    test::ScopedEnvironment env;
    env.set("DISPLAY", qgetenv("DISPLAY"));
    env.set("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    test::XvfbSession session;
    // The failing ones only need long enough for a few tries.
    ASSERT_EQ(session.start(row.starts ? test::XvfbSession::StartTimeoutMs : row.failingTimeoutMs),
              row.starts)
        << session.error().toStdString();
    if (row.starts) {
        // One try, kept until it answered: a slow step is no reason to start over.
        EXPECT_EQ(session.error(), QString()) << session.error().toStdString();
        int rc = -1;
        test::XvfbSession::run(
            QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 5000, {}, &rc);
        EXPECT_EQ(rc, 0);
    } else {
        EXPECT_TRUE(session.error().contains(QString::fromLatin1(row.said)))
            << session.error().toStdString();
    }
}

// Each step waited at most 10 s, and a try cut short started the same slow work over on the
// next number, until the start's deadline passed.
INSTANTIATE_TEST_SUITE_P(
    StandIns, XvfbSessionStandInTest,
    ::testing::Values(
        StandInCase{"SlowServer", "Xvfb", "sleep 11; exec REAL \"$@\"", true, ""},
        StandInCase{"SlowWindowManager", "openbox", "sleep 11; exec REAL \"$@\"", true, ""},
        StandInCase{"ServerThatFails", "Xvfb", "echo no screens here >&2; exit 3", false,
                    "Xvfb exited with 3, its last words: no screens here"},
        StandInCase{"WindowManagerThatFails", "openbox", "echo no theme here >&2; exit 4", false,
                    "openbox exited with 4, its last words: no theme here", 8000}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace sw
