#include "platform/HugePageHeap.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#ifdef STASHWELL_BENCH_X11
#include "support/XvfbSession.h"

#include <cstdio>
#include <memory>
#endif

int main(int argc, char **argv)
{
    // The large-history benchmarks run with the heap the program uses for such a history.
    if (qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") == 1)
        sw::HugePageHeap::restartWithHugePages(argv);
#ifdef STASHWELL_BENCH_X11
    // X11 benchmarks measure real windows: a private Xvfb + openbox unless a display is given.
    std::unique_ptr<sw::test::XvfbSession> xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb = std::make_unique<sw::test::XvfbSession>();
        if (!xvfb->start()) {
            std::fprintf(stderr, "could not start Xvfb + openbox\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
