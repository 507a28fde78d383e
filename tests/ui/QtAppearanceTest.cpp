/*
 * Checks how a chosen theme and the desktop's preference together decide the application's style
 * and palette. Tests without a bus show the fallback to the lightness of the palette the
 * application started with. The others start a private bus daemon, serve a fake settings portal on
 * it and let the object under test ask it over a second connection. Style and palette belong to
 * the whole application, so the base fixture saves and restores them around each test.
 */
#include "ui/QtAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

namespace sw {
namespace {

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

QColor surface(ColorAppearance a)
{
    return Palette::color(PaletteColor::surfaceBackground, a);
}

// Every test leaves the application's style and palette as it found them.
class QtAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The style is kept by name and not by pointer, because QApplication deletes the old style
        // object when another is set.
        m_style = QApplication::style()->name();
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        // The palette is restored last, so that nothing the change of style does to it remains.
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }

    // No connection of this name was ever opened, so the result is a disconnected one and no
    // portal can be asked.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("no-such-bus")); }

    // Copies the current palette with another window colour, to imitate a light or dark desktop.
    // It has to be set on the application before the object under test is built and applies its
    // first theme.
    static QPalette startPalette(const QColor &window)
    {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, window);
        return p;
    }

private:
    QString m_style;
    QPalette m_palette;
};

TEST_F(QtAppearanceTest, LightAndDarkApplyFusionWithTheGreys)
{
    QtAppearance appearance(noBus());
    QWidget open; // an open view follows without being rebuilt
    // The widget is shown before any theme is applied and is not touched afterwards, so its
    // colours can only come from the application's palette.
    open.show();
    for (ColorAppearance a : {ColorAppearance::Dark, ColorAppearance::Light}) {
        appearance.applyTheme(a == ColorAppearance::Dark ? QStringLiteral("Dark")
                                                         : QStringLiteral("Light"));
        EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
        EXPECT_EQ(windowColor(), surface(a));
        EXPECT_EQ(QApplication::palette().color(QPalette::WindowText),
                  Palette::color(PaletteColor::textPrimary, a));
        QCoreApplication::sendPostedEvents(); // widgets take the new palette from the queue
        EXPECT_EQ(open.palette().color(QPalette::Window), surface(a));
        EXPECT_EQ(Palette::appearanceOf(open.palette()), a);
        EXPECT_EQ(appearance.effectiveAppearance(), a);
    }
}

TEST_F(QtAppearanceTest, SystemWithoutPortalFollowsStartPaletteLightness)
{
    struct Row
    {
        QString theme;
        QColor startWindow;
        ColorAppearance expected;
    };
    const Row table[] = {
        {QStringLiteral("System"), QColor(35, 35, 38), ColorAppearance::Dark},
        {QStringLiteral("System"), QColor(240, 240, 240), ColorAppearance::Light},
        // The comparison is exact: anything but "Light" and "Dark" follows the desktop.
        {QStringLiteral("dark"), QColor(240, 240, 240), ColorAppearance::Light},
        {QStringLiteral("light"), QColor(20, 20, 20), ColorAppearance::Dark},
        {QString(), QColor(20, 20, 20), ColorAppearance::Dark},
    };
    for (const Row &row : table) {
        QApplication::setPalette(startPalette(row.startWindow));
        QtAppearance appearance(noBus());
        // The forced light theme replaces the palette first. The next call must therefore use the
        // remembered start palette: the first row starts at a dark window and has to return to
        // dark although the palette is light by then.
        appearance.applyTheme(QStringLiteral("Light"));
        appearance.applyTheme(row.theme); // answers at once, without a bus to wait for
        EXPECT_EQ(windowColor(), surface(row.expected)) << row.theme.toStdString();
        // The lightness of the start palette is a fallback and is not reported as a preference of
        // the desktop.
        EXPECT_FALSE(appearance.desktopPreference().has_value());
    }
}

TEST_F(QtAppearanceTest, PortalValueIsReadFromEitherReplyShape)
{
    // Puts a value inside a D-Bus variant; nested calls imitate a portal that wraps its answer
    // more than once.
    const auto wrap = [](const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); };
    struct Row
    {
        const char *name;
        QVariant value;
        std::optional<ColorAppearance> expected;
    };
    // 1 means dark and 2 light; 0, numbers out of range and text give no preference. A value bare
    // or inside one or two variants is read, while one inside four is refused.
    const Row table[] = {
        {"plain dark", wrap(1u), ColorAppearance::Dark},
        {"wrapped twice light", wrap(wrap(2u)), ColorAppearance::Light},
        {"bare int", QVariant(1), ColorAppearance::Dark},
        {"no preference", wrap(wrap(0u)), std::nullopt},
        {"out of range", wrap(7u), std::nullopt},
        {"text", wrap(QStringLiteral("1")), std::nullopt},
        {"nested too deep", wrap(wrap(wrap(wrap(1u)))), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const Row &row : table)
        EXPECT_EQ(QtAppearance::colorSchemeFromPortal(row.value), row.expected) << row.name;
}

// A stand-in for the desktop portal's settings interface, on a private bus.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    // Counts the calls, so a test can tell a remembered answer from a repeated question.
    int reads = 0;

public Q_SLOTS:
    // Answers the way older portals do: the value inside a second variant.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        Q_UNUSED(nameSpace);
        Q_UNUSED(key);
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// Runs a private session bus with the fake portal on it, so the tests do not depend on the desktop
// they run on. They are skipped where no bus daemon is installed.
class PortalBusTest : public QtAppearanceTest
{
protected:
    void SetUp() override
    {
        // The base part comes first because TearDown also runs after a skip and would otherwise
        // restore a style and palette that were never saved.
        QtAppearanceTest::SetUp();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // The daemon stays in the foreground as the direct child, so killing the process ends it,
        // and it prints its address to standard output, where the next lines read it.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("portal")));
        ASSERT_TRUE(portalBus->isConnected());
        // The object is registered before the service name, so a client that finds the service
        // also finds the object.
        ASSERT_TRUE(portalBus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                              &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void TearDown() override
    {
        // The pointer is null when SetUp was skipped or failed before connecting.
        if (portalBus) {
            portalBus.reset();
            // Qt keeps connections by name. Without this the next test would get the old
            // connection under the same name, whose daemon is gone.
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
            QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
        QtAppearanceTest::TearDown();
    }

    // A connection apart from the portal's, so that calls and signals really cross the bus.
    QDBusConnection clientBus() const
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    }

    // Tells a change the way the portal does: namespace, key, then the value in a single variant.
    // The scheme that Read answers with is left as it was.
    void announce(uint scheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        portalBus->send(signal);
    }

    FakePortal portal;
    std::unique_ptr<QDBusConnection> portalBus;

private:
    QProcess m_daemon;
    QString m_address;
};

TEST_F(PortalBusTest, SystemFollowsPortalAnswerAndItsChanges)
{
    QApplication::setPalette(startPalette(QColor(240, 240, 240)));
    QtAppearance appearance(clientBus());
    // The spy is connected before the theme is applied, so the answer cannot be missed.
    QSignalSpy answered(&appearance, &QtAppearance::desktopPreferenceChanged);
    appearance.applyTheme(QStringLiteral("System"));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Light)) << "the start palette until then";

    // Waiting runs the event loop, which serves the fake portal's Read in this same thread and
    // then delivers its reply.
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(portal.reads, 1);
    EXPECT_EQ(appearance.desktopPreference(), ColorAppearance::Dark);
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Dark));

    announce(2);
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Light));

    // A forced theme wins over later desktop changes, and following the system again uses
    // what the portal said last without asking again.
    appearance.applyTheme(QStringLiteral("Dark"));
    // The portal already said 2, so the signal must also come for a repeated value, or this wait
    // would time out.
    announce(2);
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Dark));
    appearance.applyTheme(QStringLiteral("System"));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Light));
    EXPECT_EQ(portal.reads, 1);
}

TEST_F(PortalBusTest, LateAnswerDoesNotOverrideAForcedTheme)
{
    QtAppearance appearance(clientBus());
    QSignalSpy answered(&appearance, &QtAppearance::desktopPreferenceChanged);
    appearance.applyTheme(QStringLiteral("System"));
    // The event loop does not run between the two calls, so the portal's answer, dark, arrives
    // when the light theme is already forced.
    appearance.applyTheme(QStringLiteral("Light"));
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Light));
}

TEST_F(PortalBusTest, MissingPortalServiceKeepsStartPalette)
{
    // The bus stays up and only the service name goes, so the call is answered with an error.
    portalBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QApplication::setPalette(startPalette(QColor(20, 20, 20)));
    QtAppearance appearance(clientBus());
    QSignalSpy answered(&appearance, &QtAppearance::desktopPreferenceChanged);
    appearance.applyTheme(QStringLiteral("System"));
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Dark));
    ASSERT_TRUE(answered.wait(5000)) << "the error reply counts as an answer";
    EXPECT_FALSE(appearance.desktopPreference().has_value());
    EXPECT_EQ(windowColor(), surface(ColorAppearance::Dark));
}

} // namespace
} // namespace sw

#include "QtAppearanceTest.moc"
