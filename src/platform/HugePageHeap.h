#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

// A large history is a gigabyte of text, and on virtual machines the first touch of each
// memory page is slow. Backing the heap with transparent huge pages makes such a load about
// twice as fast. glibc takes that choice only when a process starts, so with a large history
// the program starts itself once more with it set, before anything else runs (a second start
// costs the dynamic loader's 10-25 ms, so small histories skip it); the environment its own
// children see is restored, and the process keeps its name.
class HugePageHeap
{
public:
    // Histories smaller than this load quickly enough without.
    static constexpr qint64 WorthFromBytes = qint64(64) << 20;

    // Starts the program again with huge pages for the heap when the file at `historyPath`
    // holds at least WorthFromBytes, the kernel offers them and this is not already that
    // second start; returns when it does not (or exec fails).
    static void restartIfUseful(char **argv, const QString &historyPath);
    // The same without looking at a history (the large-history benchmarks).
    static void restartWithHugePages(char **argv);
    // Lets every heap, the threads' too, grow in steps whole huge pages fit in; the second
    // start calls it.
    static void growInWholeHugePages();

    // The GLIBC_TUNABLES value that adds huge pages to `current`; empty when `current`
    // already says how to use them.
    static QByteArray tunablesWithHugePages(const QByteArray &current);

    // Whether the kernel's transparent-huge-page mode (the text of its sysfs file) lets a
    // program ask for them.
    static bool kernelOffersHugePages(const QByteArray &mode);
};

} // namespace sw
