// Test entry: a Qt application on the offscreen platform, or on a private Xvfb + openbox
// session for the X11 test binaries. Listing tests never starts a display.
#include "support/XvfbSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A process whose tests are over but which does not exit would only show as CTest's timeout,
// with its display left running: after a minute it prints where each thread stands (with gdb,
// where installed) and ends with a failure of its own.
void watchTheExit()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "the tests ended a minute ago but the process has not exited\n");
        std::fflush(stderr);
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        const std::string command = "gdb -p " + std::to_string(getpid()) +
                                    " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
        std::_Exit(125);
    }).detach();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    // Never touch the real home: every test process gets throw-away XDG folders.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    std::unique_ptr<sw::test::XvfbSession> xvfb;
#ifdef STASHWELL_TEST_X11
    if (!listing) {
        xvfb = std::make_unique<sw::test::XvfbSession>();
        if (!xvfb->start()) {
            std::fprintf(stderr, "could not start Xvfb + openbox:\n%s\n",
                         qPrintable(xvfb->error()));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // As in the program, no OpenGL is set up here: the shared context that the web engine draws
    // through is made when the first web page view needs it (WebSurfaceLoader::shareContext).
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    watchTheExit();
    return rc;
}
