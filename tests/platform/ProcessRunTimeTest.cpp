/*
 * Checks how much processor time is reported for a process, first from made-up stat and schedstat
 * texts and then on a forked child. A process that can run yields nanoseconds; one that is
 * stopped, a zombie or gone yields no value at all, which is not the same as zero. The child is
 * taken through running, stopped and reaped in that order.
 */
#include "platform/ProcessRunTime.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <csignal>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sw {
namespace {

// Lays the fields out as in /proc/<pid>/stat, with user and system time as fields 14 and 15. The
// name goes in unescaped, so a case can put parentheses and spaces into it.
QByteArray statLine(const char *name, char state, int utime, int stime)
{
    return QByteArray("4242 (") + name + ") " + state + " 1 4242 4242 0 -1 4194304 100 0 0 0 " +
           QByteArray::number(utime) + ' ' + QByteArray::number(stime) +
           " 0 0 20 0 1 0 100 1000 10\n";
}

TEST(ProcessRunTimeTest, ReadsTheTimeOfAProcessThatCanRunAndNoneOfOneThatCannot)
{
    struct Case
    {
        const char *name;
        QByteArray stat;
        QByteArray schedstat;
        std::optional<quint64> expected;
    };
    // Without schedstat the two times are added: 3 + 4 = 7 ticks, at 100 ticks a second 10,000,000
    // ns each, so 70,000,000 ns. With a name like "a) S (b" the state follows the last closing
    // parenthesis, not the first.
    const Case cases[] = {
        {"running, nanoseconds", statLine("gtk", 'R', 1, 2), "123456789 5000 7\n", 123456789},
        {"asleep", statLine("gtk", 'S', 1, 2), "42 0 1\n", 42},
        {"in a disk wait", statLine("gtk", 'D', 1, 2), "43 0 1\n", 43},
        {"no schedstat: clock ticks", statLine("gtk", 'S', 3, 4), "", 7 * 10000000ULL},
        {"a name with spaces and parentheses", statLine("a) S (b", 'R', 1, 2), "44 0 1\n", 44},
        {"stopped by a signal", statLine("gtk", 'T', 1, 2), "45 0 1\n", std::nullopt},
        {"stopped by a debugger", statLine("gtk", 't', 1, 2), "46 0 1\n", std::nullopt},
        {"a zombie", statLine("gtk", 'Z', 1, 2), "47 0 1\n", std::nullopt},
        {"cut short", "4242 (gtk) R 1 2", "48 0 1\n", std::nullopt},
        {"garbage", "no process here", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessRunTime::parse(c.stat, c.schedstat, 100), c.expected);
    }
}

// A real process: its time grows while it runs, and it has none while stopped or once gone.
TEST(ProcessRunTimeTest, FollowsARealProcessThroughAStop)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, so it spins until it is killed; volatile
    // keeps the loop from being optimised away.
    if (child == 0) {
        volatile unsigned long spins = 0;
        for (;;)
            spins = spins + 1;
    }
    const auto first = ProcessRunTime::of(child);
    ASSERT_TRUE(first.has_value());
    std::optional<quint64> later;
    for (int i = 0; i < 1000 && (!later || *later <= *first); ++i) {
        usleep(1000);
        later = ProcessRunTime::of(child);
    }
    ASSERT_TRUE(later.has_value());
    EXPECT_GT(*later, *first);

    ASSERT_EQ(kill(child, SIGSTOP), 0);
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for an exit, so the check below cannot
    // run before the child has really stopped.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    EXPECT_FALSE(ProcessRunTime::of(child).has_value());

    ASSERT_EQ(kill(child, SIGKILL), 0);
    // Reaping removes the process entry; until then the child would still be there as a zombie.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessRunTime::of(child).has_value());
    EXPECT_FALSE(ProcessRunTime::of(0).has_value());
}

} // namespace
} // namespace sw
