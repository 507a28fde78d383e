// The real program under Xvfb: a copy made by another X client ends up in history.json.
#include "support/XvfbSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace sw {
namespace {

// Runs the built program as a child process in a temporary home, lets xclip own the clipboard, and
// judges the outcome by the history file on disk, the exit codes and the data directory's
// permissions. SetUp fills env first, because startApp and copyWithXclip both hand it to the
// process they start. The history helpers read the file afresh on each call, so a test can poll
// them while the program is still working. TearDown kills whichever of the two member processes is
// still running.
class AppCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QDir().mkpath(home.filePath(QStringLiteral("runtime")));
        // The XDG rules want the runtime directory closed to everyone but its owner (0700), while
        // mkpath leaves the mode to the umask.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess *p : {&app, &owner}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    QString historyPath() const
    {
        return home.filePath(QStringLiteral("data/Stashwell/history.json"));
    }

    QJsonArray history() const
    {
        QFile f(historyPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // A missing, empty or half-written file gives an empty array, so a polling caller just
        // tries again.
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    bool historyHas(const QString &content) const
    {
        for (const QJsonValue &v : history()) {
            if (v.toObject().value(QStringLiteral("content")).toString() == content)
                return true;
        }
        return false;
    }

    // Takes the process as a parameter so that a test can start a second instance in the same
    // environment.
    void startApp(QProcess &process)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(STASHWELL_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // xclip stays as the clipboard owner in the background until someone else copies.
    void copyWithXclip(const QByteArray &text)
    {
        owner.setProcessEnvironment(env);
        owner.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-loops"), QStringLiteral("3")});
        ASSERT_TRUE(owner.waitForStarted(5000));
        owner.write(text);
        // xclip reads its input to the end before it offers the text, so the channel has to be
        // closed.
        owner.closeWriteChannel();
    }

    // Declared first and so destroyed last: the directory outlives both process objects.
    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess app;
    QProcess owner;
};

TEST_F(AppCaptureTest, CopyLandsInHistoryFileAndSurvivesTermination)
{
    startApp(app);
    QTest::qWait(500); // let the program watch the clipboard before the copy
    copyWithXclip("copied by another client");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return historyHas(QStringLiteral("copied by another client")); }, 8000));

    // A second instance leaves at once and touches nothing.
    QProcess second;
    startApp(second);
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    ::kill(app.processId(), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(5000));
    // A process killed outright by the signal would report CrashExit, so this shows that the
    // program caught SIGTERM and left by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(historyHas(QStringLiteral("copied by another client")));
    // The mask drops the owner's bits: mode 0700 leaves an empty set, whereas 0750 would leave
    // ReadGroup and ExeGroup.
    EXPECT_EQ(QFile::permissions(home.filePath(QStringLiteral("data/Stashwell"))) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

} // namespace
} // namespace sw
