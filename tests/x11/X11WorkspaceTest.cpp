/*
 * Checks X11Workspace against a live X display: which application is frontmost, how it is named
 * and given an icon, and what the list of running applications holds. The fixture points the XDG
 * data folders at a temporary directory holding a single desktop entry, so lookups do not depend
 * on what the machine has installed. A test opens a Qt widget of this process or starts xmessage
 * under a chosen WM_CLASS instance, then activates it through xdotool. The window manager acts
 * asynchronously, so questions about the front window come only after the activation has been seen
 * to take effect.
 */
#include "platform/x11/X11Workspace.h"

#include "support/ScopedEnvironment.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace sw {
namespace {

using test::xdotool;

// Gives 0 both when xdotool yields no result and when its output is not a number, so 0 stands for
// "no window".
quint32 activeWindow()
{
    const std::optional<QByteArray> out = xdotool({QStringLiteral("getactivewindow")}, 2000);
    return out ? out->trimmed().toUInt() : 0;
}

// Qt's own connection, borrowed: it must not be disconnected here.
xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

void setCardinals(quint32 window, const char *property, const QList<quint32> &values)
{
    xcb_connection_t *c = connection();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(property), property), nullptr),
        &std::free);
    // With format 32 the length counts whole values, not bytes: the icon test's list of 17 values
    // is passed as 17.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32,
                        values.size(), values.constData());
    // The server handles one connection's requests in order, so a reply to this later request
    // means the property change was processed.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: applied
}

// Xvfb with openbox (from the test main), an application folder of our own, and foreign clients
// (xmessage, named by its WM_CLASS instance).
class X11WorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        m_env.set("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
        // This folder is never created. Leaving the variable unset would bring back the standard
        // system folders and their entries.
        m_env.set("XDG_DATA_DIRS", m_root.filePath(QStringLiteral("none")).toUtf8());
        m_env.set("LANGUAGE", {});
        // With a German locale the entry's Name[de] applies, so the tests expect "Sonde" and not
        // "Probe". LANGUAGE is blanked above because it can outrank LC_ALL.
        m_env.set("LC_ALL", "de_DE.UTF-8");
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        ASSERT_TRUE(icon.save(m_root.filePath(QStringLiteral("probe.png"))));
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("data/applications"))));
        QFile entry(probeEntryPath());
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // StartupWMClass equals the instance name that tests pass to startClient(), which is what
        // ties an xmessage window to this entry.
        entry.write("[Desktop Entry]\nType=Application\nName=Probe\nName[de]=Sonde\n"
                    "Exec=xmessage probe\nStartupWMClass=stashwell-probe\nIcon=" +
                    m_root.filePath(QStringLiteral("probe.png")).toUtf8() + "\n");
    }

    void TearDown() override
    {
        for (auto &client : m_clients) {
            client->kill();
            client->waitForFinished(2000);
        }
    }

    // The file name without its suffix, org.example.Probe, is the bundle identifier the tests
    // expect.
    QString probeEntryPath() const
    {
        return m_root.filePath(QStringLiteral("data/applications/org.example.Probe.desktop"));
    }

    // Starts xmessage with the given WM_CLASS instance and returns its window, 0 on failure.
    quint32 startClient(const QString &instance)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("xmessage"),
                       {QStringLiteral("-name"), instance, QStringLiteral("probe")});
        if (!process->waitForStarted(5000))
            return 0;
        // The fixture takes the process before its window is looked for, so TearDown also ends a
        // client whose window never appears.
        m_clients.push_back(std::move(process));
        quint32 window = 0;
        const bool appeared = QTest::qWaitFor(
            [&] {
                const QByteArray out =
                    xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                             QStringLiteral("^%1$").arg(instance)})
                        .value_or(QByteArray());
                for (const QByteArray &line : out.split('\n')) {
                    // The empty piece after the last newline parses as 0 and is skipped. Windows
                    // returned earlier are skipped too: a second "stashwell-probe" search lists
                    // both ids, and only the new one may count.
                    if (const quint32 id = line.toUInt(); id != 0 && !m_windows.contains(id))
                        window = id;
                }
                return window != 0;
            },
            5000);
        m_windows << window;
        return appeared ? window : 0;
    }

    static bool activate(quint32 window)
    {
        // A loaded machine can lose the first request while the window manager is still busy
        // with the window: ask again rather than fail.
        for (int attempt = 0; attempt < 4; ++attempt) {
            xdotool({QStringLiteral("windowactivate"), QString::number(window)});
            // Waiting here keeps Qt's event loop running, which a window of this process needs to
            // respond to the window manager.
            if (QTest::qWaitFor([&] { return activeWindow() == window; }, 5000))
                return true;
        }
        return false;
    }

    // Waits for exposure first, because a window that is not yet mapped cannot become the active
    // one.
    static bool showAndActivate(QWidget &widget)
    {
        widget.show();
        if (!QTest::qWaitForWindowExposed(&widget, 30000))
            return false;
        return activate(quint32(widget.winId()));
    }

    // Declared first and so destroyed last: m_env holds paths into this folder.
    QTemporaryDir m_root;
    test::ScopedEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_clients;
    // Windows startClient() has already found, kept to tell a new client from an older one of the
    // same name.
    QList<quint32> m_windows;
};

TEST_F(X11WorkspaceTest, OwnWindowReportsOurIdentifier)
{
    X11Workspace workspace;
    QWidget window;
    ASSERT_TRUE(showAndActivate(window));

    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, Workspace::OwnBundleIdentifier);
    EXPECT_EQ(front->processId, QCoreApplication::applicationPid());
    EXPECT_TRUE(front->isRegular);
}

TEST_F(X11WorkspaceTest, ForeignWindowIsNamedByItsDesktopEntry)
{
    X11Workspace workspace;
    const quint32 probe = startClient(QStringLiteral("stashwell-probe"));
    ASSERT_NE(probe, 0u);
    ASSERT_TRUE(activate(probe));

    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("org.example.Probe"));
    EXPECT_EQ(front->localizedName, QStringLiteral("Sonde"));
    EXPECT_FALSE(front->icon.isNull());
    EXPECT_TRUE(front->isRegular);

    EXPECT_EQ(workspace.applicationPath(QStringLiteral("org.example.Probe")), probeEntryPath());
    EXPECT_FALSE(workspace.iconForApplication(QStringLiteral("org.example.Probe")).isNull());
    // "Xmessage" is the client's WM_CLASS class. It serves as an identifier only when no entry
    // matches, and no desktop entry bears that name.
    EXPECT_EQ(workspace.applicationPath(QStringLiteral("Xmessage")), std::nullopt);
    EXPECT_TRUE(workspace.iconForApplication(QStringLiteral("Xmessage")).isNull());
}

TEST_F(X11WorkspaceTest, WithoutDesktopEntryTheWmClassNamesItAndTheWindowIconServes)
{
    X11Workspace workspace;
    const quint32 other = startClient(QStringLiteral("stashwell-other"));
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(activate(other));

    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("Xmessage"));
    EXPECT_EQ(front->localizedName, QStringLiteral("Xmessage"));

    // Openbox gives icon-less windows a default icon, so the test sets one: two sizes, of which
    // the larger serves.
    QList<quint32> icon{2, 2, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 3, 3};
    // Each image is width, height, then its pixels: 2, 2 and four black ones, then 3, 3 and these
    // nine red ones.
    for (int i = 0; i < 9; ++i)
        icon << 0xffff0000;
    setCardinals(other, "_NET_WM_ICON", icon);
    // The earlier answer predates the property, so the workspace is asked again.
    front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    ASSERT_EQ(front->icon.availableSizes(), QList<QSize>{QSize(3, 3)});
    // A red centre shows that pixels were read from the second image, which starts after the first
    // one's six values.
    EXPECT_EQ(front->icon.pixmap(3, 3).toImage().pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(X11WorkspaceTest, RunningApplicationsListEachApplicationOnceInClientOrder)
{
    X11Workspace workspace;
    QWidget tool(nullptr, Qt::Tool);
    ASSERT_TRUE(showAndActivate(tool));
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_FALSE(front->isRegular);
    // Queries the workspace afresh on each call, so the same lambda shows the state before and
    // after the normal window opens.
    auto own = [&] {
        for (const RunningApplication &app : workspace.runningApplications()) {
            if (app.bundleIdentifier == Workspace::OwnBundleIdentifier)
                return std::optional(app);
        }
        return std::optional<RunningApplication>();
    };
    ASSERT_TRUE(own());
    EXPECT_FALSE(own()->isRegular);

    QWidget main;
    ASSERT_TRUE(showAndActivate(main));
    ASSERT_NE(startClient(QStringLiteral("stashwell-probe")), 0u);
    ASSERT_NE(startClient(QStringLiteral("stashwell-probe")), 0u);
    ASSERT_NE(startClient(QStringLiteral("stashwell-other")), 0u);

    QStringList ids;
    const QList<RunningApplication> apps = workspace.runningApplications();
    // An application without an identifier appears as "-", so it breaks the comparison below
    // instead of going unnoticed.
    for (const RunningApplication &app : apps)
        ids << app.bundleIdentifier.value_or(QStringLiteral("-"));
    // Five windows were opened: tool, main, two probes and one other. They fold into three
    // entries, each placed where its first window came.
    EXPECT_EQ(ids, (QStringList{Workspace::OwnBundleIdentifier, QStringLiteral("org.example.Probe"),
                                QStringLiteral("Xmessage")}));
    EXPECT_TRUE(own()->isRegular); // a normal window joined the tool window
    for (const RunningApplication &app : apps)
        EXPECT_TRUE(app.isRegular) << ids.join(u' ').toStdString();
}

} // namespace
} // namespace sw
