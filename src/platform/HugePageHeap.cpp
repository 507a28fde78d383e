#include "platform/HugePageHeap.h"

#include <QFileInfo>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sw {

namespace {

constexpr const char *Tunables = "GLIBC_TUNABLES";
// Set for the second start only: the value GLIBC_TUNABLES had before ("-" when it was unset).
constexpr const char *Original = "STASHWELL_ORIGINAL_GLIBC_TUNABLES";
constexpr const char *Setting = "glibc.malloc.hugetlb";
// Set for the second start only: the process's name before (what pgrep, top and system
// monitors look for), which the exec of /proc/self/exe would make "exe".
constexpr const char *Name = "STASHWELL_ORIGINAL_NAME";

// glibc's largest heap for a thread (twice its largest mmap threshold on 64-bit systems).
constexpr int ThreadHeapBytes = 64 << 20;

} // namespace

QByteArray HugePageHeap::tunablesWithHugePages(const QByteArray &current)
{
    if (current.contains(Setting))
        return {};
    const QByteArray ours = QByteArray(Setting) + "=1";
    return current.isEmpty() ? ours : current + ':' + ours;
}

bool HugePageHeap::kernelOffersHugePages(const QByteArray &mode)
{
    return mode.contains("[always]") || mode.contains("[madvise]");
}

void HugePageHeap::restartIfUseful(char **argv, const QString &historyPath)
{
    if (std::getenv(Original) || QFileInfo(historyPath).size() >= WorthFromBytes)
        restartWithHugePages(argv);
}

void HugePageHeap::restartWithHugePages(char **argv)
{
    if (const char *original = std::getenv(Original)) {
        // The second start: children get the environment the user gave us.
        if (std::string(original) == "-")
            ::unsetenv(Tunables);
        else
            ::setenv(Tunables, original, 1);
        ::unsetenv(Original);
        if (const char *name = std::getenv(Name)) {
            // Before any thread starts: the name is the main thread's, which new threads take.
            ::prctl(PR_SET_NAME, name, 0, 0, 0);
            ::unsetenv(Name);
        }
        growInWholeHugePages();
        return;
    }
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!kernelOffersHugePages(QByteArray::fromStdString(mode)))
        return;
    const char *current = std::getenv(Tunables);
    const QByteArray tunables = tunablesWithHugePages(current ? QByteArray(current) : QByteArray());
    if (tunables.isEmpty())
        return;
    // The kernel names a process after the file it executes; /proc/self/exe is that file even
    // when it was replaced since (an upgrade), but its name is "exe".
    char name[16] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0])
        ::setenv(Name, name, 1);
    ::setenv(Original, current ? current : "-", 1);
    ::setenv(Tunables, tunables.constData(), 1);
    ::execv("/proc/self/exe", argv);
    // exec failed: go on as we are.
    if (current)
        ::setenv(Tunables, current, 1);
    else
        ::unsetenv(Tunables);
    ::unsetenv(Original);
    ::unsetenv(Name);
}

void HugePageHeap::growInWholeHugePages()
{
#if defined(__GLIBC__)
    // A thread's heap is made writable a few pages at a time as it grows, so no 2 MiB range of
    // it is whole when first touched and it never gets a huge page: the load's threads, which
    // allocate the long texts' heads, then pay a 4 KiB page fault each. Padded, each new heap is
    // writable whole from the start, and the main heap grows by as much.
    ::mallopt(M_TOP_PAD, ThreadHeapBytes);
#endif
}

} // namespace sw
