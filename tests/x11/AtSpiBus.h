#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace sw::test {

// A private session bus and the accessibility bus on it (at-spi-bus-launcher, which also
// starts the AT-SPI registry), for a program and a screen-reader client on the test's X
// session. Nothing reaches the user's buses.
//
// A program in its own process gets environment(); the program in this process calls
// exportToThisProcess() before Qt sets up its accessibility bridge, which it does once, when
// first asked whether accessibility is on (a widget shown): so before the first widget of the
// test is shown. Qt exposes its widgets only with QT_LINUX_ACCESSIBILITY_ALWAYS_ON or a screen
// reader running, and the environment sets it.
//
// The program must find the accessibility bus through the session bus (org.a11y.Bus): Qt 6.4
// misses a bus it is given at once, by AT_SPI_BUS_ADDRESS or by the AT_SPI_BUS property of the
// X root window (it connects before it listens and never registers), so the environment has no
// AT_SPI_BUS_ADDRESS and the launcher runs without a display. Main thread only.
class AtSpiBus
{
public:
    AtSpiBus() = default;
    // Stops the accessibility bus (the launcher stops it only when asked nicely), then the
    // session bus.
    ~AtSpiBus();
    AtSpiBus(const AtSpiBus &) = delete;
    AtSpiBus &operator=(const AtSpiBus &) = delete;

    // The buses of the program in this process: Qt binds its bridge to a bus once a process, so
    // every test of the process shares these. Started and exported on first use, stopped when
    // the application object goes; check error() after the first use.
    static AtSpiBus &forThisProcess();

    // Starts both buses and waits until the accessibility bus answers; false with the reason in
    // error() when one does not.
    bool start();
    QString error() const { return m_error; }

    QString sessionAddress() const { return m_sessionAddress; }
    QString accessibilityAddress() const { return m_a11yAddress; }

    // `base` with both buses and accessibility switched on.
    QProcessEnvironment
    environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // The same for this process and the programs it starts from now on.
    void exportToThisProcess() const;

private:
    QString askAccessibilityAddress() const;

    QProcess m_sessionBus;
    QProcess m_launcher;
    QString m_sessionAddress;
    QString m_a11yAddress;
    QString m_error;
};

} // namespace sw::test
