// A snippet pasted into a real GTK program that asks for it only after every wait of ours has run
// out: the real clipboard, keys and program, our waits on virtual time (they all pass while the
// program is still busy at the paste key).
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/x11/X11GlobalEventMonitor.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/XTestKeystrokePoster.h"
#include "snippets/SnippetManager.h"
#include "support/XvfbSession.h"
#include "x11/WaitTimes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::WaitMs;
using test::xdotool;

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct LateReadCase
{
    const char *name;
    QString snippet;
    QStringList targetArguments;
    // How long the field may take to show a paste: a text view holding 17 MB lays out and saves
    // all of it again at each change, tens of seconds on a loaded machine.
    int pasteWaitMs = WaitMs;
};

// Failures name the case, not the snippet's bytes.
void PrintTo(const LateReadCase &row, std::ostream *out)
{
    *out << row.name;
}

// A GTK program with the clipboard's earlier content beside it, and the snippet machinery on the
// real clipboard, keys and monitor, its waits on virtual time.
class GtkTarget
{
    // First: the snippets' defaults outlive them.
    QTemporaryDir m_dir;
    QString m_typed;
    QProcess m_target;
    std::optional<UserDefaults> m_defaults;

public:
    GtkTarget()
    {
        EXPECT_TRUE(m_dir.isValid());
        m_typed = m_dir.filePath(QStringLiteral("typed.txt"));
    }
    ~GtkTarget()
    {
        if (m_target.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_target.processId()), SIGCONT);
            m_target.kill();
            m_target.waitForFinished(5000);
        }
    }

    // The clipboard holds the user's own copy, from another program.
    void copyEarlier()
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(xclip.waitForStarted(5000));
        xclip.write(Earlier.toUtf8());
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(5000)); // it serves from the background
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pasteboard.content().stringForType(PasteboardType::String) == Earlier; },
            WaitMs));
    }

    // Starts the program, gives it the focus and waits until it takes keys.
    void startTarget(const QStringList &arguments)
    {
        m_target.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(STASHWELL_GTK_ENTRY_HELPER), m_typed} +
                           arguments);
        ASSERT_TRUE(m_target.waitForStarted(5000));
        QString window;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto found =
                    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(m_target.processId())});
                if (found && !found->trimmed().isEmpty())
                    window = QString::fromLatin1(found->split('\n').first().trimmed());
                return !window.isEmpty();
            },
            WaitMs));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (typed().contains(u'r'))
                    return true;
                xdotool({QStringLiteral("key"), QStringLiteral("r")});
                return false;
            },
            WaitMs));
    }

    void signalTarget(int signal) { ::kill(pid_t(m_target.processId()), signal); }

    // What the program's field holds.
    QString typed() const { return fileText(m_typed); }

    // Snippets expand `content` for ";;em" typed anywhere, once the monitor listens.
    void startSnippets(const QString &content)
    {
        keystrokes.setHoldStarted(
            [this](xcb_connection_t *connection) { monitor.markHoldStart(connection); });
        keystrokes.setHoldEnded(
            [this](xcb_connection_t *connection) { monitor.markHoldEnd(connection); });
        m_defaults.emplace(m_dir.filePath(QStringLiteral("defaults.json")));
        Snippet mail;
        mail.trigger = QStringLiteral(";;em");
        mail.content = content;
        m_defaults->setValue(SnippetManager::StorageKey, encodeSnippets({mail}));
        snippets.emplace(SnippetServices{*m_defaults, scheduler, pasteboard, &keystrokes, &monitor,
                                         nullptr, &scheduler});
        ASSERT_TRUE(snippets->isMonitoring());
        // The reader connects on its own thread; a key proves it listens.
        bool heard = false;
        const QMetaObject::Connection hearing =
            QObject::connect(&monitor, &GlobalEventMonitor::keyDown, &monitor,
                             [&heard](const GlobalKeyEvent &) { heard = true; });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                xdotool({QStringLiteral("key"), QStringLiteral("shift")});
                return heard;
            },
            WaitMs));
        QObject::disconnect(hearing);
    }

    // Types the trigger and waits until the snippet is pasted.
    void typeTrigger()
    {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(";;em")}));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                scheduler.runPending();
                return snippets->expansionState() == SnippetExpansion::State::Pasted;
            },
            WaitMs))
            << int(snippets->expansionState());
    }

    inline static const QString Earlier = QStringLiteral("ORIG");
    X11Pasteboard pasteboard;
    ManualScheduler scheduler;
    X11KeyboardLayout layout;
    XTestKeystrokePoster keystrokes{layout, scheduler};
    X11GlobalEventMonitor monitor;
    std::optional<SnippetManager> snippets;
};

class SnippetLateReadX11Test : public ::testing::TestWithParam<LateReadCase>
{
};

// The program is busy for 3 s at each Ctrl+V before it asks (a hung or stopped program): by
// then more than a minute has passed for us. Its request, stamped with the paste key's time,
// gets the snippet, never what the clipboard held before; the user's own Ctrl+V afterwards
// pastes that. A snippet too large for one property goes piece by piece, still the snippet.
TEST_P(SnippetLateReadX11Test, AProgramThatAsksAfterAMinuteGetsTheSnippetAndTheUserTheirClipboard)
{
    const LateReadCase &row = GetParam();
    GtkTarget gtk;
    ASSERT_NO_FATAL_FAILURE(gtk.copyEarlier());
    ASSERT_NO_FATAL_FAILURE(gtk.startTarget(
        QStringList{QStringLiteral("--busy-paste"), QStringLiteral("3")} + row.targetArguments));
    const QString start = gtk.typed();
    ASSERT_NO_FATAL_FAILURE(gtk.startSnippets(row.snippet));
    ASSERT_NO_FATAL_FAILURE(gtk.typeTrigger());
    // Every wait runs out while the program is busy: the earlier content is back, the keys are
    // typed, a minute passes.
    for (int second = 0; second < 70; ++second)
        gtk.scheduler.advance(1s);
    EXPECT_EQ(gtk.pasteboard.content().stringForType(PasteboardType::String), GtkTarget::Earlier);

    const QString expanded = start + row.snippet;
    ASSERT_TRUE(QTest::qWaitFor([&] { return gtk.typed() == expanded; }, row.pasteWaitMs))
        << gtk.typed().left(80).toStdString() << " (" << gtk.typed().size() << ")";

    // The user's own paste gets what they had.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return gtk.typed() == expanded + GtkTarget::Earlier; },
                                row.pasteWaitMs))
        << gtk.typed().right(80).toStdString();
}

// A program stopped (SIGSTOP) at the paste key keeps nobody waiting past the bound for keys
// held meanwhile: they come out at MaxKeyHold, in the order typed, and the program, once going
// again, still gets the snippet, never the earlier clipboard.
TEST(SnippetStoppedTargetX11Test, KeysHeldForAStoppedProgramComeOutAtTheBoundInOrder)
{
    GtkTarget gtk;
    ASSERT_NO_FATAL_FAILURE(gtk.copyEarlier());
    // Long enough at the paste key for the stop to come before it asks.
    ASSERT_NO_FATAL_FAILURE(gtk.startTarget({QStringLiteral("--busy-paste"), QStringLiteral("2")}));
    const QString start = gtk.typed();
    const QString snippet = QStringLiteral("me@example.com");
    ASSERT_NO_FATAL_FAILURE(gtk.startSnippets(snippet));
    ASSERT_NO_FATAL_FAILURE(gtk.typeTrigger());
    gtk.signalTarget(SIGSTOP);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("xyz")}));
    gtk.scheduler.advance(SnippetExpansion::MaxKeyHold - 1ms);
    EXPECT_TRUE(gtk.keystrokes.isHoldingKeys());
    gtk.scheduler.advance(1ms);
    EXPECT_FALSE(gtk.keystrokes.isHoldingKeys()) << "a stopped program kept the keys held";
    EXPECT_EQ(gtk.pasteboard.content().stringForType(PasteboardType::String), GtkTarget::Earlier);

    gtk.signalTarget(SIGCONT);
    // The keys reach the program before it asks (GTK goes on with queued keys while it waits for
    // the clipboard); both arrive whole, the keys in order.
    const auto landed = [&] {
        const QString text = gtk.typed();
        return text == start + snippet + QStringLiteral("xyz") ||
               text == start + QStringLiteral("xyz") + snippet;
    };
    EXPECT_TRUE(QTest::qWaitFor(landed, WaitMs)) << gtk.typed().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, SnippetLateReadX11Test,
    ::testing::Values(LateReadCase{"Short", QStringLiteral("me@example.com"), {}},
                      // More than one request carries (16 MiB with big requests), in lines, into
                      // a text view (an entry holds at most 64 Ki characters).
                      LateReadCase{"Large",
                                   (QString(63, u'S') + u'\n').repeated(17 * 1024 * 1024 / 64) +
                                       QStringLiteral("@example.com"),
                                   {QStringLiteral("--text-view")},
                                   8 * WaitMs}),
    [](const ::testing::TestParamInfo<LateReadCase> &info) { return info.param.name; });

} // namespace
} // namespace sw
