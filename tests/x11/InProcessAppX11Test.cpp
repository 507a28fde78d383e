/*
 * Starts the application delegate on a temporary folder with an emptied clipboard, and ends it
 * after each test. Clipboard reads go through an xclip child process while this thread keeps
 * handling events.
 */
#include "x11/InProcessAppX11Test.h"

#include "x11/TestClipboardOwner.h"

#include <QProcess>
#include <QTest>

namespace sw::test {

void InProcessAppX11Test::SetUp()
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(TestClipboardOwner::emptyClipboard());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    // Set before the delegate is built, so it launches with the welcome already seen.
    defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
    PlatformServices services{scheduler, clock,   pasteboard, workspace,
                              *defaults, nullptr, nullptr,    dir.filePath(QStringLiteral("data"))};
    app = std::make_unique<AppDelegate>(services);
    app->applicationDidFinishLaunching();
}

void InProcessAppX11Test::TearDown()
{
    // The delegate goes first, while the services it was built on still exist.
    app.reset();
}

QByteArray InProcessAppX11Test::readClipboard(const QString &target, int waitMs)
{
    QProcess process;
    process.start(QStringLiteral("xclip"),
                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                   QStringLiteral("-t"), target});
    QByteArray out;
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { out += process.readAllStandardOutput(); });
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs)) {
        // Output that arrived before the timeout is dropped, so a partial read comes back as
        // empty.
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return out + process.readAllStandardOutput();
}

} // namespace sw::test
