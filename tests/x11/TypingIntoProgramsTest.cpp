// Snippets and pastes typed into other programs' windows (a terminal, a Qt line edit in a
// program of its own) at real typing speeds, with the real program.
#include "support/XvfbSession.h"
#include "x11/ProgramSessionTest.h"
#include "x11/WaitTimes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sched.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace sw {
namespace {

using test::xdotool;
using test::XvfbSession;

// How long a program may take to start and show its window, or to handle typing, on a loaded
// machine (a sanitized build beside busy loops, a program at nice 19): waits end as soon as
// their condition holds.
constexpr int LoadedWaitMs = 90'000;

const QString Trigger = QStringLiteral("qqx");
const QString Content = QStringLiteral("EXPANDED");
// A trigger, capitals typed with Shift held right after it, a second trigger and one key.
const QString Typed = QStringLiteral("ab qqxHELLO qqxh ");

QString expanded(QString typed)
{
    return typed.replace(Trigger, Content);
}

QString keyName(QChar c)
{
    if (c == u' ')
        return QStringLiteral("space");
    if (c == u';')
        return QStringLiteral("semicolon");
    if (c == u'\t')
        return QStringLiteral("Tab");
    return QString(c.toLower());
}

// What a user types, as one xdotool command line: each key, then the pause to the next; capitals
// with Shift held down across them (a key of its own).
QStringList typingCommands(const QString &text, int delayMs)
{
    const QString pause = QString::number(delayMs / 1000.0, 'f', 3);
    QStringList commands;
    bool shift = false;
    for (const QChar c : text) {
        if (c.isUpper() != shift) {
            commands << (shift ? QStringLiteral("keyup") : QStringLiteral("keydown"))
                     << QStringLiteral("shift") << QStringLiteral("sleep") << pause;
            shift = !shift;
        }
        commands << QStringLiteral("key") << QStringLiteral("--delay") << QStringLiteral("0")
                 << keyName(c) << QStringLiteral("sleep") << pause;
    }
    if (shift)
        commands << QStringLiteral("keyup") << QStringLiteral("shift");
    return commands;
}

// A GTK entry, a GTK text view, or a GTK login form: an ordinary entry and a password entry
// below it.
enum class Target { Terminal, QtField, GtkEntry, GtkTextView, GtkLogin };

// Another program reading our clipboard every 50 ms, as clipboard tools and remote-desktop
// bridges do: its text, or only the time we took it.
enum class Reader { None, Text, Timestamp };

class TypingIntoProgramsTest : public test::ProgramSessionTest
{
protected:
    void SetUp() override
    {
        ProgramSessionTest::SetUp();
        const QByteArray snippets =
            QStringLiteral(R"([{"id":"6F3C8A54-2D0B-4E51-9B0A-2C8D1E7F3A10",)"
                           R"("name":"Test","trigger":"%1","content":"%2",)"
                           R"("isEnabled":true}])")
                .arg(Trigger, Content)
                .toUtf8();
        ASSERT_NO_FATAL_FAILURE(
            writeDefaults({{"StashwellSnippets",
                            QJsonObject{{"base64", QString::fromLatin1(snippets.toBase64())}}}}));
        typedFile = home.filePath(QStringLiteral("typed.txt"));
        // xdotool starved between a key's press and its release on a loaded machine would have
        // the server repeat the key: no user types like that.
        XvfbSession::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("off")});
    }

    void TearDown() override
    {
        for (QProcess *loop : std::as_const(busyLoops)) {
            loop->kill();
            loop->waitForFinished(2000);
        }
        qDeleteAll(busyLoops);
        if (pinned)
            sched_setaffinity(0, sizeof cpusBefore, &cpusBefore);
        stopSideProcesses();
        // The accessibility bus launcher stops the bus it started only when asked nicely.
        for (QProcess *p : {&target, &typist, &a11yBus, &sessionBus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(2000);
                }
            }
        }
        XvfbSession::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
        ProgramSessionTest::TearDown();
    }

    QString typedText() const
    {
        QFile file(typedFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the target program and gives it the keyboard. A terminal collects what it gets in
    // a file line by line (or byte by byte when not `cooked`); the Qt field and the GTK entries
    // write their whole text on every change (a login form's password entry to the same file
    // name with ".password" added).
    void startTarget(Target kind, bool cooked = true, const QStringList &fieldArgs = {})
    {
        target.setProcessEnvironment(environment);
        QString program;
        QStringList args;
        if (kind == Target::Terminal) {
            const QString shell =
                cooked ? QStringLiteral("cat > '%1'").arg(typedFile)
                       : QStringLiteral("stty -icanon -echo; cat > '%1'").arg(typedFile);
            program = QStringLiteral("xterm");
            args = QStringList{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("-e"),  QStringLiteral("sh"),
                               QStringLiteral("-c"),  shell};
        } else if (kind == Target::GtkEntry || kind == Target::GtkTextView ||
                   kind == Target::GtkLogin) {
            // The system Python: python3-gi is installed for it.
            program = QStringLiteral("/usr/bin/python3");
            const QString entry = QStringLiteral(STASHWELL_GTK_ENTRY_HELPER);
            args = QStringList{kind == Target::GtkLogin
                                   ? QFileInfo(entry).dir().filePath(QStringLiteral("gtk_login.py"))
                                   : entry,
                               typedFile} +
                   fieldArgs;
            if (kind == Target::GtkTextView)
                args << QStringLiteral("--text-view");
        } else {
            program = QStringLiteral(STASHWELL_TEXT_FIELD_HELPER);
            args = QStringList{typedFile} + fieldArgs;
        }
        target.start(program, args);
        ASSERT_TRUE(target.waitForStarted(5000)) << target.errorString().toStdString();
        // A loaded machine may take long to show the window, and the window manager to take it.
        targetWindow.clear();
        const auto shown = [this] {
            const auto found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(target.processId())});
            if (found && !found->trimmed().isEmpty())
                targetWindow = QString::fromLatin1(found->split('\n').first().trimmed());
            return !targetWindow.isEmpty() || target.state() == QProcess::NotRunning;
        };
        ASSERT_TRUE(QTest::qWaitFor(shown, LoadedWaitMs) && !targetWindow.isEmpty())
            << "the target shows no window: " << describeTarget();
        ASSERT_NO_FATAL_FAILURE(activateTarget());
        // The keyboard reaches it: a key shows up (a terminal's line once Return is typed). A key
        // typed while the window manager was still handing over the focus went elsewhere: again.
        QElapsedTimer sinceKey;
        const auto gotKey = [&] {
            if (typedText().contains(u'r'))
                return true;
            if (!sinceKey.isValid() || sinceKey.elapsed() > 3000) {
                xdotool({QStringLiteral("key"), QStringLiteral("r")});
                if (kind == Target::Terminal && cooked)
                    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                sinceKey.start();
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(gotKey, LoadedWaitMs))
            << "the target never got the keyboard: " << describeTarget();
        ASSERT_NO_FATAL_FAILURE(clearTarget(kind));
    }

    // Makes the target's window the active one: a window manager may not take a window that
    // has just been mapped, so it is asked again until it has.
    void activateTarget()
    {
        QElapsedTimer sinceAsked;
        QString active;
        const auto isActive = [&] {
            const auto found = xdotool({QStringLiteral("getactivewindow")});
            active = found ? QString::fromLatin1(found->trimmed()) : QString();
            if (active == targetWindow)
                return true;
            if (!sinceAsked.isValid() || sinceAsked.elapsed() > 2000) {
                xdotool({QStringLiteral("windowactivate"), targetWindow});
                sinceAsked.start();
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(isActive, LoadedWaitMs))
            << "the window manager never activated the target's window "
            << targetWindow.toStdString() << " (active: " << active.toStdString()
            << "): " << describeTarget();
    }

    // Whether the target runs, or how it ended and what it said.
    std::string describeTarget()
    {
        if (target.state() != QProcess::NotRunning)
            return "it runs";
        return QStringLiteral("it ended with %1: %2")
            .arg(target.exitCode())
            .arg(QString::fromLocal8Bit(target.readAllStandardError().right(2000)))
            .toStdString();
    }

    void clearTarget(Target kind)
    {
        if (kind != Target::Terminal) {
            ASSERT_TRUE(xdotool(
                {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
            ASSERT_TRUE(QTest::qWaitFor([this] { return typedText().isEmpty(); }, LoadedWaitMs))
                << "the target still holds \"" << typedText().toStdString() << '"';
        } else {
            linesSeen = typedText().count(u'\n');
        }
    }

    // Types like a user, `delayMs` from key to key, and waits until xdotool is done.
    void typeAsUser(const QString &text, int delayMs)
    {
        ASSERT_NO_FATAL_FAILURE(runTypist(typingCommands(text, delayMs)));
    }

    // Runs one xdotool command line and waits until it is done.
    void runTypist(const QStringList &commands)
    {
        typist.start(QStringLiteral("xdotool"), commands);
        ASSERT_TRUE(typist.waitForStarted(5000)) << typist.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([this] { return typist.state() == QProcess::NotRunning; },
                                    LoadedWaitMs))
            << "xdotool did not finish typing";
        ASSERT_EQ(typist.exitCode(), 0) << typist.readAllStandardError().toStdString();
    }

    // What the target holds: the field's text, or the terminal's newest finished line.
    QString targetText(Target kind) const
    {
        const QString text = typedText();
        if (kind != Target::Terminal)
            return text;
        const QStringList lines = text.split(u'\n');
        return lines.size() > linesSeen + 1 ? lines.at(linesSeen) : QString();
    }

    void expectTargetShows(Target kind, const QString &expected)
    {
        if (kind == Target::Terminal) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return targetText(kind) == expected; }, LoadedWaitMs))
            << "got \"" << targetText(kind).toStdString() << "\", expected \""
            << expected.toStdString() << '"';
    }

    // Starts a session bus and the accessibility bus on it, for the program and the field.
    void startAccessibilityBus()
    {
        sessionBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
        ASSERT_TRUE(sessionBus.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return sessionBus.canReadLine(); }, LoadedWaitMs));
        const QString address = QString::fromUtf8(sessionBus.readLine().trimmed());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        app.setProcessEnvironment(environment);
        a11yBus.setProcessEnvironment(environment);
        a11yBus.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                      {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(a11yBus.waitForStarted(5000));
        const auto a11yBusAnswers = [this] {
            QProcess ask;
            ask.setProcessEnvironment(environment);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus.GetAddress")});
            return ask.waitForFinished(5000) && ask.exitCode() == 0;
        };
        ASSERT_TRUE(QTest::qWaitFor(a11yBusAnswers, LoadedWaitMs)) << "no accessibility bus";
        // Qt applications expose their widgets only when asked to.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    // This process and all it starts from now on run on two cores only, the first two it may use,
    // beside `count` programs that keep them busy.
    void loadTwoCores(int count)
    {
        if (!pinned) {
            ASSERT_EQ(sched_getaffinity(0, sizeof cpusBefore, &cpusBefore), 0);
            cpu_set_t two;
            CPU_ZERO(&two);
            for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu) {
                if (CPU_ISSET(cpu, &cpusBefore)) {
                    CPU_SET(cpu, &two);
                    ++chosen;
                }
            }
            ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
            pinned = true;
        }
        for (int i = 0; i < count; ++i) {
            auto *loop = new QProcess;
            busyLoops.append(loop);
            loop->start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            ASSERT_TRUE(loop->waitForStarted(5000));
        }
    }

    void startReader(Reader reader)
    {
        if (reader == Reader::None)
            return;
        const QString target =
            reader == Reader::Text ? QStringLiteral("UTF8_STRING") : QStringLiteral("TIMESTAMP");
        startSideProcess(QStringLiteral("while :; do xclip -selection clipboard -o -t %1 "
                                        ">/dev/null 2>&1; sleep 0.05; done")
                             .arg(target));
    }
    // Loops that keep a core busy, on the cores the test runs on (a `taskset` is inherited).
    // The target at nice 19 (once it is up), so that it runs only when the loops leave time.
    void startBusyLoops(int loops)
    {
        if (loops > 0) {
            ASSERT_EQ(
                QProcess::execute(QStringLiteral("renice"),
                                  {QStringLiteral("-n"), QStringLiteral("19"), QStringLiteral("-p"),
                                   QString::number(target.processId())}),
                0);
        }
        for (int i = 0; i < loops; ++i)
            startSideProcess(QStringLiteral("while :; do :; done"));
    }
    void startSideProcess(const QString &script)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(process->waitForStarted(5000));
        sideProcesses.push_back(std::move(process));
    }
    void stopSideProcesses()
    {
        for (auto &p : sideProcesses) {
            p->kill();
            p->waitForFinished(5000);
        }
        sideProcesses.clear();
    }

    // The GTK login form, its program and ours slowed down: four busy loops on their two cores,
    // the form's program at nice 19.
    void startLoginFormUnderLoad()
    {
        ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
        ASSERT_NO_FATAL_FAILURE(loadTwoCores(0));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkLogin));
        // Slow from now on: at nice 19 beside busy loops it would take minutes to start.
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(target.processId()), 19), 0);
        ASSERT_NO_FATAL_FAILURE(loadTwoCores(4));
    }

    enum class LoginEntry { Ordinary, Password };

    // A click into an entry of the login form (where it is in the window), then a user's pause.
    QStringList clickInto(LoginEntry entry) const
    {
        return {QStringLiteral("mousemove"),
                QStringLiteral("--window"),
                targetWindow,
                QStringLiteral("200"),
                entry == LoginEntry::Ordinary ? QStringLiteral("20") : QStringLiteral("60"),
                QStringLiteral("click"),
                QStringLiteral("1"),
                QStringLiteral("sleep"),
                QStringLiteral("0.09")};
    }

    QString passwordText() const
    {
        QFile file(typedFile + QStringLiteral(".password"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Empties both entries of the login form, the ordinary one last (it has the focus then).
    void clearLoginForm()
    {
        const QStringList clear{QStringLiteral("key"), QStringLiteral("ctrl+a"),
                                QStringLiteral("BackSpace")};
        ASSERT_NO_FATAL_FAILURE(runTypist(clickInto(LoginEntry::Password) + clear));
        ASSERT_NO_FATAL_FAILURE(runTypist(clickInto(LoginEntry::Ordinary) + clear));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return typedText().isEmpty() && passwordText().isEmpty(); }, LoadedWaitMs))
            << "the entries still hold \"" << typedText().toStdString() << "\" and \""
            << passwordText().toStdString() << '"';
    }

    std::vector<std::unique_ptr<QProcess>> sideProcesses;
    QString typedFile;
    qsizetype linesSeen = 0;
    QString targetWindow;
    bool pinned = false;
    cpu_set_t cpusBefore;
    QList<QProcess *> busyLoops;
    QProcess target;
    QProcess typist;
    QProcess sessionBus;
    QProcess a11yBus;
};

class TypingSpeedsTest : public TypingIntoProgramsTest, public ::testing::WithParamInterface<Target>
{
};

TEST_P(TypingSpeedsTest, TheTriggerIsReplacedAndEveryKeyArrivesInOrder)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(GetParam()));
    for (const int delayMs : {130, 90, 25}) {
        SCOPED_TRACE(delayMs);
        ASSERT_NO_FATAL_FAILURE(clearTarget(GetParam()));
        ASSERT_NO_FATAL_FAILURE(typeAsUser(Typed, delayMs));
        ASSERT_NO_FATAL_FAILURE(expectTargetShows(GetParam(), expanded(Typed)));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TypingSpeedsTest,
                         ::testing::Values(Target::Terminal, Target::QtField),
                         [](const auto &info) {
                             return info.param == Target::Terminal ? "Terminal" : "QtField";
                         });

// GTK inserts a paste only after further round trips of its own, after it asked for our
// content: a key typed right after the trigger must still come after the snippet.
TEST_F(TypingIntoProgramsTest, AKeyRightAfterATriggerLandsAfterTheSnippetInAGtkEntry)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkEntry));
    const QString typed = QStringLiteral("xqqx y");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(clearTarget(Target::GtkEntry));
        ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, 20));
        ASSERT_NO_FATAL_FAILURE(expectTargetShows(Target::GtkEntry, expanded(typed)));
    }
}

// Two instances of the program on one display, each with a runtime folder of its own (where the
// one-instance lock lives): the second says so and leaves the keys to the first, so each trigger
// expands once; when the first quits, the second takes the keys over.
TEST_F(TypingIntoProgramsTest, ASecondInstanceOnTheDisplayLeavesTheKeysToTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    for (const char *dir : {"runtime2", "data2"})
        QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime2")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment secondEnvironment = environment;
    secondEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             home.filePath(QStringLiteral("runtime2")));
    secondEnvironment.insert(QStringLiteral("XDG_DATA_HOME"),
                             home.filePath(QStringLiteral("data2")));
    QProcess second;
    second.setProcessEnvironment(secondEnvironment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    QByteArray said;
    const auto says = [&](const char *words) {
        said += second.readAll();
        return said.contains(words);
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return says("Another Stashwell watches the keys"); }, LoadedWaitMs))
        << said.toStdString();
    // Its message tells the user too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(second.processId())});
            return found && !found->trimmed().isEmpty();
        },
        LoadedWaitMs));

    ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkEntry));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(clearTarget(Target::GtkEntry));
        ASSERT_NO_FATAL_FAILURE(typeAsUser(Typed, 40));
        ASSERT_NO_FATAL_FAILURE(expectTargetShows(Target::GtkEntry, expanded(Typed)));
    }

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(LoadedWaitMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return says("this one now watches the keys"); }, LoadedWaitMs))
        << said.toStdString();
    ASSERT_NO_FATAL_FAILURE(activateTarget());
    ASSERT_NO_FATAL_FAILURE(clearTarget(Target::GtkEntry));
    ASSERT_NO_FATAL_FAILURE(typeAsUser(Typed, 40));
    EXPECT_NO_FATAL_FAILURE(expectTargetShows(Target::GtkEntry, expanded(Typed)));
    second.terminate();
    if (!second.waitForFinished(10000)) {
        second.kill();
        second.waitForFinished(2000);
    }
}

// A GTK text view asks for the clipboard in steps (its own format, which we refuse, the list of
// formats, then the text) before it inserts: the keys typed after the trigger wait for the text.
TEST_F(TypingIntoProgramsTest, KeysAfterATriggerLandAfterTheSnippetInAGtkTextView)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkTextView));
    const QString typed = QStringLiteral("xqqxyz");
    for (const int delayMs : {20, 60}) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(::testing::Message() << delayMs << " ms, round " << round);
            ASSERT_NO_FATAL_FAILURE(clearTarget(Target::GtkTextView));
            ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, delayMs));
            // Every key and the snippet are in, in whichever order.
            const QString expected = expanded(typed);
            EXPECT_TRUE(QTest::qWaitFor([&] { return typedText().size() >= expected.size(); },
                                        LoadedWaitMs));
            EXPECT_EQ(typedText().toStdString(), expected.toStdString());
        }
    }
}

TEST_F(TypingIntoProgramsTest, TwoTriggersCloseTogetherGiveTheClipboardBack)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField));
    const QString before = QStringLiteral("what I had before");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == before; }, LoadedWaitMs));

    // The second trigger ends within the first one's wait for its restore (0.18 s and 0.12 s
    // after it).
    const QString typed = QStringLiteral("qqx qqx ");
    for (const int delayMs : {45, 30}) {
        SCOPED_TRACE(delayMs);
        ASSERT_NO_FATAL_FAILURE(clearTarget(Target::QtField));
        ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, delayMs));
        ASSERT_NO_FATAL_FAILURE(expectTargetShows(Target::QtField, expanded(typed)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == before; }, LoadedWaitMs))
            << clipboardText().toStdString();
    }
}

// A tool typing with no pause at all (auto-type, scripts): a trigger may stay as typed, but
// every key arrives, in order.
TEST_F(TypingIntoProgramsTest, EveryKeyATypingToolSendsArrives)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField));
    QString typed;
    for (int i = 0; i < 30; ++i)
        typed += Trigger + QString::number(i % 10);
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), typed},
                LoadedWaitMs));
    // Expanded or not, each trigger is whole and each digit where it was typed.
    const auto arrived = [&] { return QString(typedText()).replace(Content, Trigger) == typed; };
    EXPECT_TRUE(QTest::qWaitFor(arrived, LoadedWaitMs)) << typedText().toStdString();
}

TEST_F(TypingIntoProgramsTest, TheDrawersReturnPastesIntoATerminal)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::Terminal, false));
    const QString text = QStringLiteral("pasted through the drawer");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == text; }, LoadedWaitMs));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    const auto drawerIsActive = [this] {
        const auto pid =
            xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
        return pid && pid->trimmed().toLongLong() == app.processId();
    };
    ASSERT_TRUE(QTest::qWaitFor(drawerIsActive, LoadedWaitMs));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    // After the key that showed the terminal had the keyboard.
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText() == u'r' + text; }, LoadedWaitMs))
        << typedText().toStdString();
}

// The user's paste keys in a terminal with the paste stack open: Ctrl+V (which the terminal
// hands to the program in it), tapped or with Control held on across the paste, and the
// terminal's own Shift+Insert.
struct PasteKeystroke
{
    const char *name;
    const char *xdotool;
};

void PrintTo(const PasteKeystroke &keystroke, std::ostream *out)
{
    *out << keystroke.xdotool;
}

class PasteStackIntoATerminalTest : public TypingIntoProgramsTest,
                                    public ::testing::WithParamInterface<PasteKeystroke>
{
};

TEST_P(PasteStackIntoATerminalTest, EachPasteTakesTheStacksNextItem)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::Terminal));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+c")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, LoadedWaitMs));
    // Each ends its line, so the terminal hands it on as it arrives; a third shows a paste
    // counted twice.
    const QStringList items{QStringLiteral("first item\n"), QStringLiteral("second item\n"),
                            QStringLiteral("third item\n")};
    for (const QString &item : items) {
        ASSERT_NO_FATAL_FAILURE(copyWithXclip(item));
        // Which of a lost copy, an unsaved one and one stored out of order it was.
        ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == item; }, LoadedWaitMs))
            << item.toStdString() << " is not the newest on disk; stored, newest first: "
            << storedContents().join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == items[0]; }, LoadedWaitMs));

    QString expected = typedText();
    for (qsizetype i = 0; i < items.size(); ++i) {
        ASSERT_TRUE(xdotool(QString::fromLatin1(GetParam().xdotool).split(u' ')));
        expected += items[i];
        ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == expected; }, LoadedWaitMs))
            << typedText().toStdString();
        // The stack moves on to the next item once.
        if (i + 1 < items.size()) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return clipboardText() == items[i + 1]; }, LoadedWaitMs))
                << clipboardText().toStdString();
        }
    }
    // No modifier stayed down.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText() == expected + "x\n"; }, LoadedWaitMs))
        << typedText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PasteKeys, PasteStackIntoATerminalTest,
    ::testing::Values(PasteKeystroke{"CtrlV", "key ctrl+v"},
                      PasteKeystroke{"CtrlHeldOn", "keydown ctrl key v sleep 0.4 keyup ctrl"},
                      PasteKeystroke{"ShiftInsert", "key shift+Insert"}),
    [](const auto &info) { return std::string(info.param.name); });

// A paste key held down with the paste stack open: the server repeats it (after 0.3 s, 25 times a
// second) and each repeat pastes the stack's next item, in every kind of field, also into a busy
// program whose requests for one paste mingle with the next repeat's. A terminal's own paste key
// is Shift+Insert.
struct HeldPasteKey
{
    const char *name;
    Target target;
    const char *key;
    // The same keys, the repeating one first: released the other way round, the key would
    // repeat without its modifier in between.
    const char *release;
    // The target's own arguments: a busy one is that long at each Ctrl+V before it asks.
    const char *busyPaste = nullptr;
};

void PrintTo(const HeldPasteKey &row, std::ostream *out)
{
    *out << row.name;
}

class HeldPasteKeyTest : public TypingIntoProgramsTest,
                         public ::testing::WithParamInterface<HeldPasteKey>
{
};

TEST_P(HeldPasteKeyTest, EachRepeatPastesTheStacksNextItem)
{
    const HeldPasteKey &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QStringList args;
    if (row.busyPaste)
        args << QStringLiteral("--busy-paste") << QString::fromLatin1(row.busyPaste);
    ASSERT_NO_FATAL_FAILURE(startTarget(row.target, false, args));
    const QString before = typedText();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+c")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, LoadedWaitMs));
    QStringList items;
    for (int i = 1; i <= 14; ++i)
        items << QStringLiteral("<i%1>").arg(i);
    for (const QString &item : std::as_const(items)) {
        ASSERT_NO_FATAL_FAILURE(copyWithXclip(item));
        // Which of a lost copy, an unsaved one and one stored out of order it was.
        ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == item; }, LoadedWaitMs))
            << item.toStdString() << " is not the newest on disk; stored, newest first: "
            << storedContents().join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == items[0]; }, LoadedWaitMs));

    XvfbSession::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"),
                                              QStringLiteral("300"), QStringLiteral("25")});
    const QString key = QString::fromLatin1(row.key);
    ASSERT_NO_FATAL_FAILURE(
        runTypist({QStringLiteral("keydown"), key, QStringLiteral("sleep"), QStringLiteral("0.56"),
                   QStringLiteral("keyup"), QString::fromLatin1(row.release)}));
    XvfbSession::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("off")});
    // The press and 6 or 7 repeats: the items in order, each once. A loaded server repeats late
    // and seldom (seen: its first repeat 0.28 s after the delay, the only one of the hold), a
    // loaded typist lets go late: how many there are is the server's, and a repeat the stack
    // misreads pastes an item twice or out of order.
    const auto pastedInOrder = [&](qsizetype atLeast) {
        const QString text = typedText().mid(before.size());
        QString expected;
        for (const QString &item : std::as_const(items)) {
            if (expected.size() >= text.size())
                break;
            expected += item;
        }
        return text == expected && text.size() >= atLeast * items[0].size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return pastedInOrder(2); }, LoadedWaitMs))
        << "the field holds \"" << typedText().toStdString() << '"';
    // Once the field has taken them all, the stack is on the next item.
    QTest::qWait(500);
    ASSERT_TRUE(pastedInOrder(2)) << typedText().toStdString();
    const QString pasted = typedText();
    qsizetype count = 0;
    for (qsizetype length = before.size(); length < pasted.size(); ++count)
        length += items[count].size();
    ASSERT_LT(count, items.size());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText() == pasted + items[count]; }, LoadedWaitMs))
        << "the field holds \"" << typedText().toStdString() << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HeldPasteKeyTest,
    ::testing::Values(
        HeldPasteKey{"QtLineEditCtrlV", Target::QtField, "ctrl+v", "v+ctrl"},
        HeldPasteKey{"GtkEntryCtrlV", Target::GtkEntry, "ctrl+v", "v+ctrl"},
        HeldPasteKey{"GtkTextViewCtrlV", Target::GtkTextView, "ctrl+v", "v+ctrl"},
        HeldPasteKey{"BusyGtkTextViewCtrlV", Target::GtkTextView, "ctrl+v", "v+ctrl", "0.1"},
        HeldPasteKey{"GtkEntryShiftInsert", Target::GtkEntry, "shift+Insert", "Insert+shift"},
        HeldPasteKey{"TerminalShiftInsert", Target::Terminal, "shift+Insert", "Insert+shift"}),
    [](const auto &info) { return std::string(info.param.name); });

// The paste stack into a GTK entry: each Ctrl+V pastes its own copy, in order, whether the keys
// come as fast as a held key repeats or at a user's pace, the target asks at once or late (a
// busy program), and whatever another program reads meanwhile.
struct StackPastes
{
    const char *name;
    double busyPasteSeconds;
    Reader reader;
    int keySpacingMs;
    int busyLoops;
};

void PrintTo(const StackPastes &row, std::ostream *out)
{
    *out << row.name;
}

class PasteStackIntoAGtkEntryTest : public TypingIntoProgramsTest,
                                    public ::testing::WithParamInterface<StackPastes>
{
};

TEST_P(PasteStackIntoAGtkEntryTest, EachPasteTakesItsOwnCopyInOrder)
{
    const StackPastes &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QStringList args;
    if (row.busyPasteSeconds > 0)
        args << QStringLiteral("--busy-paste") << QString::number(row.busyPasteSeconds);
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkEntry, true, args));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+c")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, WaitMs));
    const QStringList copies{QStringLiteral("<i1>"), QStringLiteral("<i2>"), QStringLiteral("<i3>"),
                             QStringLiteral("<i4>")};
    for (const QString &copy : copies) {
        ASSERT_NO_FATAL_FAILURE(copyWithXclip(copy));
        ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == copy; }, WaitMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == copies[0]; }, WaitMs))
        << clipboardText().toStdString();
    ASSERT_NO_FATAL_FAILURE(startReader(row.reader));
    ASSERT_NO_FATAL_FAILURE(startBusyLoops(row.busyLoops));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"),
                         QString::number(row.keySpacingMs), QStringLiteral("ctrl+v"),
                         QStringLiteral("ctrl+v"), QStringLiteral("ctrl+v")},
                        WaitMs));
    const QString pasted = copies[0] + copies[1] + copies[2];
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText().size() >= pasted.size(); }, WaitMs * 2))
        << "the entry holds \"" << typedText().toStdString() << '"';
    EXPECT_EQ(typedText().toStdString(), pasted.toStdString());
    // The stack moved on once per paste: the next paste takes the fourth copy.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText() == pasted + copies[3]; }, WaitMs * 2))
        << "the entry holds \"" << typedText().toStdString() << '"';
}

INSTANTIATE_TEST_SUITE_P(
    TargetsReadersAndKeys, PasteStackIntoAGtkEntryTest,
    ::testing::Values(
        StackPastes{"KeysAsFastAsARepeat", 0, Reader::None, 20, 0},
        StackPastes{"KeysAtAUsersPace", 0, Reader::None, 300, 0},
        StackPastes{"KeysAsFastAsARepeatWhileATextReaderPolls", 0, Reader::Text, 20, 0},
        StackPastes{"ABusyTargetWhileATextReaderPolls", 0.5, Reader::Text, 300, 0},
        StackPastes{"ABusyTargetWhileATimestampReaderPolls", 0.5, Reader::Timestamp, 300, 0},
        StackPastes{"ABusyTargetKeysAsFastAsARepeatWhileATimestampReaderPolls", 0.5,
                    Reader::Timestamp, 20, 0},
        StackPastes{"UnderLoadWhileATimestampReaderPolls", 0, Reader::Timestamp, 20, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// A snippet typed into a GTK entry that takes its time to read it (a busy program, or one at
// nice 19 beside busy loops) while another program reads the clipboard: the entry ends with the
// snippet and the key typed after the trigger behind it (or the trigger as typed), never with
// what the clipboard held before, which may be a secret, and that comes back afterwards.
struct SlowSnippetTarget
{
    const char *name;
    double busyPasteSeconds;
    int busyLoops;
    // Typed keys are held until the target has read, or has handled the paste key without
    // asking, 7 s at most: a target that has not got to the key by then (at nice 19 beside busy
    // loops, in a sanitized run on a loaded machine) gets a key typed after the trigger before
    // the snippet.
    bool keyAfterTheTrigger;
};

void PrintTo(const SlowSnippetTarget &row, std::ostream *out)
{
    *out << row.name;
}

class SnippetIntoASlowGtkEntryTest : public TypingIntoProgramsTest,
                                     public ::testing::WithParamInterface<SlowSnippetTarget>
{
};

TEST_P(SnippetIntoASlowGtkEntryTest, GetsTheSnippetNeverTheEarlierClipboard)
{
    const SlowSnippetTarget &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QStringList args;
    if (row.busyPasteSeconds > 0)
        args << QStringLiteral("--busy-paste") << QString::number(row.busyPasteSeconds);
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkEntry, true, args));
    const QString before = QStringLiteral("ORIG");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == before; }, WaitMs));
    ASSERT_NO_FATAL_FAILURE(startReader(Reader::Text));
    ASSERT_NO_FATAL_FAILURE(startBusyLoops(row.busyLoops));

    // The key after the trigger is typed while the entry has not asked for the snippet yet: it
    // comes after it, however late the entry asks within the hold.
    const QString after = row.keyAfterTheTrigger ? QStringLiteral("z") : QString();
    const QString typed = QStringLiteral("p1qqx") + after;
    ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, 90));
    const QString expanded = QStringLiteral("p1") + Content + after;
    // The snippet and the key after it, in whichever order, or that key after the trigger left
    // as typed.
    const auto settled = [&] {
        const QString text = typedText();
        const bool withAfter = !after.isEmpty() && text.contains(after);
        return text == expanded || (withAfter && (text.contains(Content) || text == typed)) ||
               text.contains(before);
    };
    // A program at nice 19 beside busy loops gets a few milliseconds a second. Without a key
    // after it, a trigger left as typed looks the same before and after: it counts once nothing
    // else came in time.
    EXPECT_TRUE(QTest::qWaitFor(settled, WaitMs * 6) || typedText() == typed)
        << "the entry holds \"" << typedText().toStdString() << '"';
    EXPECT_TRUE(typedText() == expanded || typedText() == typed)
        << "the entry holds \"" << typedText().toStdString() << "\", not \""
        << expanded.toStdString() << "\" (or \"" << typed.toStdString() << "\" as typed)";
    EXPECT_FALSE(typedText().contains(before)) << typedText().toStdString();
    stopSideProcesses();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == before; }, WaitMs))
        << clipboardText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SlowTargets, SnippetIntoASlowGtkEntryTest,
    ::testing::Values(SlowSnippetTarget{"ReadsOneAndAHalfSecondsLate", 1.5, 0, true},
                      // Past the longest wait for a read: asked, its window answers late.
                      SlowSnippetTarget{"ReadsSixSecondsLate", 6, 0, true},
                      SlowSnippetTarget{"AtNice19BesideTwoBusyLoops", 0, 2, false},
                      SlowSnippetTarget{"AtNice19BesideFourBusyLoops", 0, 4, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TypingIntoProgramsTest, ATriggerInAPasswordFieldStaysAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const struct
    {
        QStringList fieldArgs;
        QString expected;
    } cases[] = {
        {{QStringLiteral("password")}, QStringLiteral("abcqqxz")},
        {{}, QStringLiteral("abc") + Content + u'z'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        target.terminate();
        target.waitForFinished(5000);
        ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField, true, c.fieldArgs));
        // The key after the trigger lands after an expansion, if there is one.
        ASSERT_NO_FATAL_FAILURE(typeAsUser(QStringLiteral("abcqqxz"), 90));
        EXPECT_TRUE(QTest::qWaitFor([this] { return typedText().endsWith(u'z'); }, LoadedWaitMs))
            << "the key after the trigger never arrived: \"" << typedText().toStdString() << '"';
        EXPECT_EQ(typedText(), c.expected);
    }
}

// The field told its focus before the program listened: nothing says what kind of field has
// the keyboard, so it is not one to type a snippet into.
TEST_F(TypingIntoProgramsTest, ATriggerInAPasswordFieldFocusedBeforeTheStartStaysAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField, true, {QStringLiteral("password")}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeAsUser(QStringLiteral("abcqqxz"), 90));
    EXPECT_TRUE(QTest::qWaitFor([this] { return typedText().endsWith(u'z'); }, LoadedWaitMs))
        << "the key after the trigger never arrived: \"" << typedText().toStdString() << '"';
    EXPECT_EQ(typedText(), QStringLiteral("abcqqxz"));
}

// A GTK program started after ours: its entry may take the focus before its accessibility
// bridge knows that anyone listens, so no focus event ever tells of it.
TEST_F(TypingIntoProgramsTest, ASnippetExpandsInAGtkEntryStartedAfterTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString typed = QStringLiteral("a qqx b");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        target.terminate();
        target.waitForFinished(5000);
        ASSERT_NO_FATAL_FAILURE(startTarget(Target::GtkEntry));
        ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, 90));
        ASSERT_NO_FATAL_FAILURE(expectTargetShows(Target::GtkEntry, expanded(typed)));
    }
}

// The program and the entry's program slow (four busy loops on their two cores, the entry's
// program at nice 19): a trigger typed right after a click or a Tab into a GTK password entry
// reaches it while the entry that had the focus before still tells it has it. The password
// entry is never touched.
TEST_F(TypingIntoProgramsTest, UnderLoadATriggerInAGtkPasswordEntryStaysAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(startLoginFormUnderLoad());
    const QStringList clickOrdinary = clickInto(LoginEntry::Ordinary);
    const QStringList clickPassword = clickInto(LoginEntry::Password);
    const struct
    {
        const char *name;
        QStringList commands;
    } ways[] = {
        {"reached by Tab", clickOrdinary + typingCommands(QStringLiteral("ab\tqqxz"), 90)},
        {"clicked into", clickOrdinary + typingCommands(QStringLiteral("ab"), 90) + clickPassword +
                             typingCommands(QStringLiteral("qqxz"), 90)},
    };
    for (int round = 0; round < 5; ++round) {
        for (const auto &way : ways) {
            SCOPED_TRACE(::testing::Message() << way.name << ", round " << round);
            ASSERT_NO_FATAL_FAILURE(clearLoginForm());
            ASSERT_NO_FATAL_FAILURE(runTypist(way.commands));
            // The key after the trigger is held while an expansion runs, and comes after it.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return passwordText().endsWith(u'z'); }, LoadedWaitMs))
                << "the key after the trigger never arrived: \"" << passwordText().toStdString()
                << '"';
            // A loaded GTK program may take the click after the first key already: what each
            // entry got, together, is every key typed, none erased, nothing pasted.
            EXPECT_EQ(typedText() + passwordText(), QStringLiteral("abqqxz"))
                << "\"" << typedText().toStdString() << "\" and \"" << passwordText().toStdString()
                << '"';
            EXPECT_TRUE(typedText().startsWith(QStringLiteral("ab")));
        }
    }
}

// The same load, a trigger in the login form's ordinary entry, typed on in it or right after
// coming from the password entry: the entry ends with the snippet, or with the trigger as typed
// where the field could not be told in time. Never with the trigger erased and no snippet, and
// never with what the clipboard held before, which may be a secret (and which comes back).
TEST_F(TypingIntoProgramsTest, UnderLoadATriggerInAnOrdinaryGtkEntryExpandsOrStaysAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(startLoginFormUnderLoad());
    const QStringList clickOrdinary = clickInto(LoginEntry::Ordinary);
    const QStringList clickPassword = clickInto(LoginEntry::Password);
    const QString before = QStringLiteral("ORIG");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(before));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == before; }, LoadedWaitMs))
        << "the program did not record the copy";
    const QString typed = QStringLiteral("p1qqxz");
    const QStringList fromPassword = clickPassword + typingCommands(QStringLiteral("pw"), 90);
    const struct
    {
        const char *name;
        QStringList commands;
    } ways[] = {
        {"typed on", clickOrdinary + typingCommands(typed, 90)},
        {"clicked into from the password entry",
         fromPassword + clickOrdinary + typingCommands(typed, 90)},
        {"reached by Shift+Tab from the password entry",
         fromPassword +
             QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                         QStringLiteral("shift+Tab"), QStringLiteral("sleep"),
                         QStringLiteral("0.09")} +
             typingCommands(typed, 90)},
    };
    const QString expandedText = expanded(typed);
    // The key after the trigger comes after the snippet, or after the trigger left as typed.
    const auto settled = [&] {
        const QString text = typedText();
        return text == expandedText || text == typed || text.contains(before);
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto &way : ways) {
            SCOPED_TRACE(::testing::Message() << way.name << ", round " << round);
            ASSERT_NO_FATAL_FAILURE(clearLoginForm());
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText() == before; }, LoadedWaitMs))
                << "the clipboard holds \"" << clipboardText().toStdString()
                << "\", not what it held before the snippet";
            ASSERT_NO_FATAL_FAILURE(runTypist(way.commands));
            EXPECT_TRUE(QTest::qWaitFor(settled, LoadedWaitMs))
                << "the entry holds \"" << typedText().toStdString() << "\", neither \""
                << expandedText.toStdString() << "\" nor \"" << typed.toStdString() << '"';
            // An expansion ends by giving the clipboard back, once the entry has taken the
            // snippet: the entry's text is final by then.
            EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == before; }, LoadedWaitMs))
                << "the clipboard holds \"" << clipboardText().toStdString()
                << "\", not what it held before the snippet";
            EXPECT_TRUE(typedText() == expandedText || typedText() == typed)
                << "the entry holds \"" << typedText().toStdString() << '"';
            EXPECT_FALSE(typedText().contains(before))
                << "the earlier clipboard was pasted: \"" << typedText().toStdString() << '"';
            EXPECT_TRUE(passwordText().isEmpty() || passwordText() == QStringLiteral("pw"))
                << "the password entry holds \"" << passwordText().toStdString() << '"';
        }
    }
}

TEST_F(TypingIntoProgramsTest, AClipboardInAPrivateFormatComesBackByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField));
    const QByteArray privateBytes = QByteArray::fromHex("00017f80ff") + "private format";
    QProcess xclip;
    xclip.setProcessEnvironment(environment);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("application/x-foo"), QStringLiteral("-i")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write(privateBytes);
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));
    const auto offered = [&] {
        return clipboard(QStringLiteral("application/x-foo")) == privateBytes;
    };
    ASSERT_TRUE(QTest::qWaitFor(offered, LoadedWaitMs));

    ASSERT_NO_FATAL_FAILURE(typeAsUser(QStringLiteral("qqx "), 90));
    ASSERT_TRUE(QTest::qWaitFor([this] { return typedText() == Content + u' '; }, LoadedWaitMs))
        << typedText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(offered, LoadedWaitMs))
        << clipboard(QStringLiteral("application/x-foo")).toHex().toStdString();
}

bool anyKeyDown()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_query_keymap_reply_t *keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    bool down = false;
    for (int i = 0; keys && i < 32; ++i)
        down = down || keys->keys[i] != 0;
    std::free(keys);
    return down;
}

TEST_F(TypingIntoProgramsTest, AfterFiftyExpansionsNoKeyIsHeldAndTheShortcutsStillWork)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(startTarget(Target::QtField));
    QString typed;
    for (int i = 0; i < 50; ++i)
        typed += (i % 2 ? QStringLiteral("Aqqx ") : QStringLiteral("qqx "));
    ASSERT_NO_FATAL_FAILURE(typeAsUser(typed, 90));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == expanded(typed); }, LoadedWaitMs))
        << typedText().toStdString();
    EXPECT_FALSE(anyKeyDown());

    // Each shortcut shows its window; the same key (or Escape) puts it away again.
    struct Shortcut
    {
        const char *keys;
        const char *close;
    };
    const Shortcut shortcuts[] = {{"super+shift+a", "super+shift+a"},
                                  {"super+shift+c", "super+shift+c"},
                                  {"super+shift+grave", "Escape"},
                                  {"super+shift+4", "Escape"}};
    for (const Shortcut &s : shortcuts) {
        SCOPED_TRACE(s.keys);
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(s.keys)}));
        EXPECT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, LoadedWaitMs));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(s.close)}));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !programShowsAWindow(); }, LoadedWaitMs));
    }
    // The full-screen shortcut shows nothing: its picture joins the history.
    const qsizetype items = history().size();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+3")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return history().size() == items + 1; }, LoadedWaitMs));
}

} // namespace
} // namespace sw
