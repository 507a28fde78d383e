/*
 * Checks that files are shown by asking a file manager over D-Bus, and that a folder is opened
 * instead when none answers. PrivateBus starts a message bus in a temporary folder,
 * FakeFileManager records the calls it gets there, and a callback that notes urls takes the place
 * of opening a folder. Both ends of a call live in this process, so a test has to run the event
 * loop before it can see the result. Tests that need the bus are skipped when it cannot be
 * started.
 */
#include "platform/FileManagerReveal.h"
#include "platform/FileSelectionReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

// Stands in for the desktop's file manager on a private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One list for each call, so a test can tell one call with two files from two calls with one.
    QList<QStringList> shown;

public Q_SLOTS:
    // Exported over D-Bus under the interface named in Q_CLASSINFO. The name and parameter types
    // are what a caller must match, so they cannot be changed here alone.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

// A message bus of our own, without service activation, so no real file manager starts.
class PrivateBus
{
public:
    // Writes a configuration into dir, starts the daemon with it and takes the address from its
    // first line of output. Returns false when the daemon is not found, does not start or prints
    // nothing within five seconds. The folder has to outlive the bus, because its socket lies
    // there too.
    bool start(const QString &dir)
    {
        // A bus that goes wrong must fail the test, not abort the whole binary.
        qputenv("DBUS_FATAL_WARNINGS", "0");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return false;
        const QString config = dir + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   dir.toUtf8() +
                   "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // Without forking, the daemon stays the process that m_daemon holds, so the destructor can
        // end it. The 1 sends the address to standard output, where it is read below.
        m_daemon.start(program, {QStringLiteral("--config-file=") + config,
                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    // The connections are dropped while the bus still runs, so no name is left in Qt's list with a
    // dead bus behind it. The wait lets the process end before m_daemon is destroyed.
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }

    // Qt keeps connections by name for the whole process, and a name in use gives back the
    // existing connection. Each call therefore needs a name of its own, which is noted here for
    // the destructor.
    QDBusConnection connect(const QString &name)
    {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

TEST(FileManagerRevealTest, AskTheFileManagerToShowTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after dir, so the daemon ends before its folder is removed.
    PrivateBus bus;
    if (!bus.start(dir.path()))
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection service = bus.connect(QStringLiteral("reveal-service"));
    FakeFileManager fileManager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                       &fileManager, QDBusConnection::ExportAllSlots));
    // The object is registered before the service name is taken, so no call can find the name with
    // nothing behind it.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QList<QUrl> opened;
    QDBusConnection client = bus.connect(QStringLiteral("reveal-client"));
    FileManagerReveal reveal(client, [&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The test does not create this file; the path is only turned into a url, with each space as
    // %20.
    reveal.reveal(QStringLiteral("/tmp/a folder/run me.desktop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 10000));
    EXPECT_EQ(fileManager.shown.first(),
              QStringList{QStringLiteral("file:///tmp/a%20folder/run%20me.desktop")});
    // A round trip after the answer: the answer has arrived and been handled by then.
    client.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    // The blocking call leaves handlers to the event loop. A mistaken fallback would run here,
    // before the check that nothing was opened.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
}

TEST(FileManagerRevealTest, WithoutAFileManagerOnlyTheParentFolderOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateBus bus;
    if (!bus.start(dir.path()))
        GTEST_SKIP() << "dbus-daemon is not available";
    QList<QUrl> opened;
    FileManagerReveal reveal(bus.connect(QStringLiteral("reveal-alone")), [&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The folder has to be real, as a parent that is no folder is not opened. The script itself is
    // not needed.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    reveal.reveal(dir.filePath(QStringLiteral("sub/script.sh")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub")))});
}

// The first path has a plain file as its parent, the second a missing folder and the third no
// parent at all, and none of them may reach the callback. The last call shows that the same object
// does open a parent that exists.
TEST(FileManagerRevealTest, AParentThatIsNoFolderIsNeverOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile launcher(dir.filePath(QStringLiteral("launcher.desktop")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.close();
    QList<QUrl> opened;
    // A bus that is not connected answers at once.
    FileManagerReveal reveal(QDBusConnection(QStringLiteral("no-such-connection")),
                             [&](const QUrl &url) {
                                 opened.append(url);
                                 return true;
                             });
    reveal.reveal(dir.filePath(QStringLiteral("launcher.desktop/inner")));
    reveal.reveal(dir.filePath(QStringLiteral("missing/inner")));
    reveal.reveal(QStringLiteral("relative-name"));
    EXPECT_TRUE(opened.isEmpty());
    reveal.reveal(dir.filePath(QStringLiteral("launcher.desktop")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

// A slash at the end is ignored, so /a/b/c/ gives /a/b and not /a/b/c. The root is its own parent,
// and a name without a slash gives an empty string.
TEST(FileManagerRevealTest, ParentFolderOfPaths)
{
    const std::pair<const char *, const char *> table[] = {
        {"/a/b/c", "/a/b"}, {"/a/b/c/", "/a/b"}, {"/a", "/"}, {"/", "/"}, {"name", ""},
    };
    for (const auto &[path, parent] : table)
        EXPECT_EQ(FileManagerReveal::parentFolder(QLatin1String(path)), QLatin1String(parent))
            << path;
}

// Four paths go in and two come out: the relative one is dropped, and so is the second one.txt as
// a repeat. The others keep their order.
TEST(FileSelectionRevealTest, OneShowItemsCallWithEveryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateBus bus;
    if (!bus.start(dir.path()))
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection service = bus.connect(QStringLiteral("selection-service"));
    FakeFileManager fileManager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                       &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QList<QUrl> opened;
    QDBusConnection client = bus.connect(QStringLiteral("selection-client"));
    FileSelectionReveal reveal(client, [&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    reveal.reveal({QStringLiteral("/tmp/a folder/one.txt"), QStringLiteral("relative.txt"),
                   QStringLiteral("/srv/two.desktop"), QStringLiteral("/tmp/a folder/one.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 10000));
    client.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Comparing the whole list also shows that there was one call and not one for each file.
    EXPECT_EQ(fileManager.shown,
              QList<QStringList>{(QStringList{QStringLiteral("file:///tmp/a%20folder/one.txt"),
                                              QStringLiteral("file:///srv/two.desktop")})});
    EXPECT_TRUE(opened.isEmpty());
}

// The files lie in sub and sub/deeper, so the deepest folder that holds both is sub.
TEST(FileSelectionRevealTest, WithoutAFileManagerTheCommonFolderOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateBus bus;
    if (!bus.start(dir.path()))
        GTEST_SKIP() << "dbus-daemon is not available";
    QDir(dir.path()).mkpath(QStringLiteral("sub/deeper"));
    QList<QUrl> opened;
    FileSelectionReveal reveal(bus.connect(QStringLiteral("selection-alone")),
                               [&](const QUrl &url) {
                                   opened.append(url);
                                   return true;
                               });
    reveal.reveal({dir.filePath(QStringLiteral("sub/a.sh")),
                   dir.filePath(QStringLiteral("sub/deeper/b.desktop"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub")))});

    // A common folder that is not there is never opened.
    opened.clear();
    // Notes urls in the same list as the first callback, which is why the list was cleared.
    // Without a connection the outcome is known when reveal() returns, so no wait is needed.
    FileSelectionReveal offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                [&](const QUrl &url) {
                                    opened.append(url);
                                    return true;
                                });
    offline.reveal(
        {dir.filePath(QStringLiteral("gone/a")), dir.filePath(QStringLiteral("gone/b"))});
    // A relative name alone leaves no common folder to open.
    offline.reveal({QStringLiteral("relative-name")});
    EXPECT_TRUE(opened.isEmpty());
}

// Paths are compared part by part, not letter by letter: /a/bc/x and /a/b/y share the letters /a/b
// but only the folder /a. A single file gives its parent. Relative names are left out, so name
// beside /a/b/c/ still gives /a/b, and with no path left the result is empty.
TEST(FileSelectionRevealTest, CommonFolderOfPaths)
{
    const std::pair<QStringList, const char *> table[] = {
        {{QStringLiteral("/a/b/c")}, "/a/b"},
        {{QStringLiteral("/a/b/c"), QStringLiteral("/a/b/d/e")}, "/a/b"},
        {{QStringLiteral("/a/bc/x"), QStringLiteral("/a/b/y")}, "/a"},
        {{QStringLiteral("/a/x"), QStringLiteral("/b/y")}, "/"},
        {{QStringLiteral("name"), QStringLiteral("/a/b/c/")}, "/a/b"},
        {{QStringLiteral("name")}, ""},
        {{}, ""},
    };
    for (const auto &[paths, folder] : table)
        EXPECT_EQ(FileSelectionReveal::commonFolder(paths), QLatin1String(folder))
            << paths.join(u' ').toStdString();
}

} // namespace
} // namespace sw

#include "FileManagerRevealTest.moc"
