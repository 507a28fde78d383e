/*
 * Runs a dbus-daemon and an accessibility launcher as child processes and builds environments that
 * point programs at them. The order in start() is fixed: the daemon prints its address, the
 * launcher is given that address, and the accessibility address is then asked for over the session
 * bus until it arrives. The session address stored on the way is what environment() and
 * exportToThisProcess() hand out, so they are of use only after start(). A step that fails leaves
 * its reason in m_error, and processes already started run on until the destructor.
 */
#include "x11/AtSpiBus.h"

#include "x11/WaitTimes.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

namespace sw::test {

AtSpiBus &AtSpiBus::forThisProcess()
{
    static AtSpiBus *bus = nullptr;
    if (!bus) {
        bus = new AtSpiBus;
        // A failed start is not tried again: the pointer stays set, and later callers get the same
        // object with its error().
        if (bus->start())
            bus->exportToThisProcess();
        // The post routine runs as the application object is destroyed, earlier than a static
        // object's destructor would. Clearing the pointer lets a later application object get a
        // new bus.
        qAddPostRoutine([] {
            delete bus;
            bus = nullptr;
        });
    }
    return *bus;
}

AtSpiBus::~AtSpiBus()
{
    for (QProcess *p : {&m_launcher, &m_sessionBus}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        // Each process gets 5 seconds to end and 2 more after the kill, so two that hang take at
        // most 14 seconds.
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool AtSpiBus::start()
{
    // With --nofork the daemon stays our direct child, so terminate() reaches it; the 1 is the
    // file descriptor of standard output, read below.
    m_sessionBus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    if (!m_sessionBus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_sessionBus.errorString();
        return false;
    }
    // Waits for a whole line, so that the address cannot be read half-printed.
    if (!QTest::qWaitFor([this] { return m_sessionBus.canReadLine(); }, WaitMs)) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    m_sessionAddress = QString::fromUtf8(m_sessionBus.readLine().trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // Without a display the launcher leaves the X root window alone (see the header).
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_launcher.setProcessEnvironment(env);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                     {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(5000)) {
        m_error = QStringLiteral("at-spi-bus-launcher did not start: ") + m_launcher.errorString();
        return false;
    }
    // The launcher may be running before it answers on the bus, so an empty reply means ask again
    // until WaitMs is over.
    if (!QTest::qWaitFor(
            [this] {
                m_a11yAddress = askAccessibilityAddress();
                return !m_a11yAddress.isEmpty();
            },
            WaitMs)) {
        m_error = QStringLiteral("the accessibility bus never gave its address");
        return false;
    }
    return true;
}

QString AtSpiBus::askAccessibilityAddress() const
{
    QProcess ask;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set by hand because start() gets here before exportToThisProcess() has changed this
    // process's own environment.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    ask.setProcessEnvironment(env);
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
               QStringLiteral("org.a11y.Bus.GetAddress")});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0)
        return {};
    // method return ...\n   string "unix:path=/tmp/...,guid=..."
    static const QRegularExpression quoted(QStringLiteral("string \"([^\"]+)\""));
    const auto match = quoted.match(QString::fromUtf8(ask.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Works on its own copy of `base` and leaves DISPLAY in it, unlike the launcher's environment.
// Keep the three variables in step with exportToThisProcess().
QProcessEnvironment AtSpiBus::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    base.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    base.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return base;
}

void AtSpiBus::exportToThisProcess() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress.toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

} // namespace sw::test
