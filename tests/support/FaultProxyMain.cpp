// stashwell-fault-proxy <upstream-url> [port]: the test suite's fault-injecting proxy as a
// program, for trying the real program against a failing server by hand or from a script.
// Prints the address it listens on, then reads control lines from standard input
// ("fail 502 [count] [path]", "garbage", "reset", "limit <bytes>", "down", "up", "clear") and
// answers each with "ok" or "?".
#include "support/FaultProxy.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: stashwell-fault-proxy <upstream-url> [port]\n");
        return 2;
    }
    sw::test::FaultProxy proxy{QUrl(arguments[1])};
    if (!proxy.start(arguments.size() > 2 ? quint16(arguments[2].toUInt()) : 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(proxy.url().toString()));
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        std::printf("%s\n", proxy.command(QString::fromStdString(line)) ? "ok" : "?");
        std::fflush(stdout);
    });
    return app.exec();
}
