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

#include <chrono>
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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString typed = dir.filePath(QStringLiteral("typed.txt"));
    const QString secret = QStringLiteral("ORIG");

    X11Pasteboard pasteboard;
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write(secret.toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000)); // it serves from the background
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pasteboard.content().stringForType(PasteboardType::String) == secret; },
        WaitMs));

    QProcess target;
    target.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(STASHWELL_GTK_ENTRY_HELPER), typed,
                             QStringLiteral("--busy-paste"), QStringLiteral("3")} +
                     row.targetArguments);
    ASSERT_TRUE(target.waitForStarted(5000));
    struct Stop
    {
        QProcess &process;
        ~Stop()
        {
            process.kill();
            process.waitForFinished(5000);
        }
    } stop{target};
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(target.processId())});
            if (found && !found->trimmed().isEmpty())
                window = QString::fromLatin1(found->split('\n').first().trimmed());
            return !window.isEmpty();
        },
        WaitMs));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (fileText(typed).contains(u'r'))
                return true;
            xdotool({QStringLiteral("key"), QStringLiteral("r")});
            return false;
        },
        WaitMs));
    const QString start = fileText(typed);

    X11KeyboardLayout layout;
    ManualScheduler scheduler;
    XTestKeystrokePoster keystrokes(layout, scheduler);
    X11GlobalEventMonitor monitor;
    keystrokes.setHoldStarted(
        [&monitor](xcb_connection_t *connection) { monitor.markHoldStart(connection); });
    keystrokes.setHoldEnded(
        [&monitor](xcb_connection_t *connection) { monitor.markHoldEnd(connection); });
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    Snippet mail;
    mail.trigger = QStringLiteral(";;em");
    mail.content = row.snippet;
    defaults.setValue(SnippetManager::StorageKey, encodeSnippets({mail}));
    SnippetManager snippets(
        {defaults, scheduler, pasteboard, &keystrokes, &monitor, nullptr, &scheduler});
    ASSERT_TRUE(snippets.isMonitoring());
    // The reader connects on its own thread; a key proves it listens.
    bool heard = false;
    QObject::connect(&monitor, &GlobalEventMonitor::keyDown, &monitor,
                     [&heard](const GlobalKeyEvent &) { heard = true; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xdotool({QStringLiteral("key"), QStringLiteral("shift")});
            return heard;
        },
        WaitMs));

    using State = SnippetExpansion::State;
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(";;em")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scheduler.runPending();
            return snippets.expansionState() == State::Pasted;
        },
        WaitMs))
        << int(snippets.expansionState());
    // Every wait runs out while the program is busy: the earlier content is back, the keys are
    // typed, a minute passes.
    for (int second = 0; second < 70; ++second)
        scheduler.advance(1s);
    EXPECT_EQ(pasteboard.content().stringForType(PasteboardType::String), secret);

    const QString expanded = start + mail.content;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileText(typed) == expanded; }, row.pasteWaitMs))
        << fileText(typed).left(80).toStdString() << " (" << fileText(typed).size() << ")";

    // The user's own paste gets what they had.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fileText(typed) == expanded + secret; }, row.pasteWaitMs))
        << fileText(typed).right(80).toStdString();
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
