// The preview and the editor with the real program: Space on a card shows the preview beside
// it, Escape closes it; holding Space opens the editor, and Ctrl+S writes the edit into the
// history and onto the clipboard.
#include "support/XvfbSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

// A process's TCP connections as `ss` lists them, to tell a page never asked for from one the
// guard refused; empty where ss is missing.
QByteArray connectionsOf(qint64 pid)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tanp")});
    if (!ss.waitForFinished(5000))
        return {};
    QByteArray mine;
    const QByteArray tag = "pid=" + QByteArray::number(pid) + ',';
    for (const QByteArray &line : ss.readAllStandardOutput().split('\n')) {
        if (line.contains(tag))
            mine += line + '\n';
    }
    return mine;
}

class PreviewX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *dir : {"runtime", "config/Stashwell", "data"})
            QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile defaults(home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(
            R"({"Stashwell.hasSeenWelcome": true, "Stashwell.hasSeededTutorial": true})");
        defaults.close();

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        owner.setProcessEnvironment(env);
    }

    void TearDown() override
    {
        for (QProcess *p : {&app, &owner}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    QJsonArray history() const
    {
        QFile f(home.filePath(QStringLiteral("data/Stashwell/history.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    // The frame of our visible window with this title, if one shows.
    static std::optional<QRect> visibleWindow(const QString &title)
    {
        const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), u'^' + title + u'$'});
        if (!found || found->trimmed().isEmpty())
            return std::nullopt;
        const QByteArray id = found->trimmed().split('\n').first();
        const auto shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                    QString::fromLatin1(id)});
        if (!shell)
            return std::nullopt;
        QHash<QByteArray, int> values;
        for (const QByteArray &line : shell->split('\n')) {
            const auto parts = line.split('=');
            if (parts.size() == 2)
                values.insert(parts.at(0), parts.at(1).toInt());
        }
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"),
                     values.value("HEIGHT"));
    }

    static QByteArray activeWindowName()
    {
        return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
            .value_or(QByteArray())
            .trimmed();
    }

    // The window manager gave the keyboard to the program's window (the drawer): a key sent
    // before that goes to the field.
    bool drawerHasTheKeyboard()
    {
        const auto pid =
            xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
        return !field.isActiveWindow() && pid && pid->trimmed().toLongLong() == app.processId();
    }

    QString clipboardText()
    {
        return QString::fromUtf8(test::XvfbSession::run(
            QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
            3000));
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess app;
    QProcess owner;
    QLineEdit field;
};

TEST_F(PreviewX11Test, SpaceShowsThePreviewBesideTheCardAndHoldingSpaceEdits)
{
    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    field.activateWindow();
    const auto focused = [this] { return field.hasFocus() && field.isActiveWindow(); };
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));

    QTest::qWait(500);
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-loops"), QStringLiteral("5")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write("preview me");
    owner.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([this] { return history().size() == 1; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    // The drawer slides up and takes the keyboard (slowly on a busy machine).
    ASSERT_TRUE(QTest::qWaitFor([this] { return drawerHasTheKeyboard(); }, 30000));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    std::optional<QRect> preview;
    ASSERT_TRUE(QTest::qWaitFor(
        [&preview] {
            return (preview = visibleWindow(QStringLiteral("Stashwell Preview"))).has_value();
        },
        30000))
        << "the window with the keyboard: " << activeWindowName().toStdString();
    // A text item's size, its bottom edge 80 px below the drawer's top edge (the drawer is
    // 308 px high at the bottom of the 800 px screen), 16 px inside the left edge for the first
    // card.
    EXPECT_EQ(preview->size(), QSize(500, 412));
    EXPECT_EQ(preview->y() + preview->height(), 800 - 308 + 80);
    EXPECT_EQ(preview->x(), 16);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !visibleWindow(QStringLiteral("Stashwell Preview")).has_value(); }, 10000));

    // Holding Space on the text card opens the editor.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("space")}));
    QTest::qWait(1500); // a long hold, past its end
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
    std::optional<QRect> editor;
    ASSERT_TRUE(QTest::qWaitFor(
        [&editor] {
            return (editor = visibleWindow(QStringLiteral("Stashwell Editor"))).has_value();
        },
        10000));
    EXPECT_EQ(editor->size(), QSize(500, 400));
    QTest::qWait(500); // the drawer slides out and the editor keeps the keyboard
    const auto active =
        xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
    EXPECT_EQ(active.value_or(QByteArray()).trimmed(), QByteArray("Stashwell Editor"));
    // The held Space's repeats typed nothing into the editor: only what is typed now is added.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(" edited")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));

    const QString edited = QStringLiteral("preview me edited");
    QString stored;
    EXPECT_TRUE(QTest::qWaitFor(
        [this, &stored, &edited] {
            const QJsonArray items = history();
            if (items.size() == 1)
                stored = items.first().toObject().value(QStringLiteral("content")).toString();
            return stored == edited;
        },
        10000))
        << "stored \"" << stored.toStdString()
        << "\", typed into the field: " << field.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == edited; }, 10000))
        << clipboardText().toStdString();
    EXPECT_FALSE(visibleWindow(QStringLiteral("Stashwell Editor")));
}

TEST_F(PreviewX11Test, ALinkShowsItsLivePage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the web engine does not run under AddressSanitizer (see WebPageViewTest)";
#endif
    // The page the link names, served here; the web engine is the only one to ask for it (the
    // link-metadata fetch never reaches this machine).
    QTcpServer server;
    QByteArray requests;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                requests += socket->readAll();
                if (!requests.contains("\r\n\r\n"))
                    return;
                const QByteArray page = "<html><head><title>Served</title></head><body>live</body>"
                                        "</html>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: "
                              "close\r\nContent-Length: " +
                              QByteArray::number(page.size()) + "\r\n\r\n" + page);
                socket->disconnectFromHost();
            });
        }
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray link = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/";

    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    field.activateWindow();
    const auto focused = [this] { return field.hasFocus() && field.isActiveWindow(); };
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));
    QTest::qWait(500);
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-loops"), QStringLiteral("5")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write(link);
    owner.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([this] { return history().size() == 1; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return drawerHasTheKeyboard(); }, 30000));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    std::optional<QRect> preview;
    ASSERT_TRUE(QTest::qWaitFor(
        [&preview] {
            return (preview = visibleWindow(QStringLiteral("Stashwell Preview"))).has_value();
        },
        30000))
        << "the window with the keyboard: " << activeWindowName().toStdString();
    // 800 × 650, shortened to stay 16 px inside this 800 px screen above the drawer.
    EXPECT_EQ(preview->size(), QSize(800, 800 - 308 + 80 - 16));
    // The engine starts (its sandbox off only because tests run as root) and asks for the page,
    // in the window that first showed: it is not replaced as the engine attaches.
    QSet<QByteArray> windows;
    const auto previewWindows = [] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QStringLiteral("^Stashwell Preview$")})
            .value_or(QByteArray())
            .trimmed();
    };
    const bool asked = QTest::qWaitFor(
        [&] {
            if (const QByteArray id = previewWindows(); !id.isEmpty())
                windows.insert(id);
            return requests.contains("QtWebEngine");
        },
        // The engine's start alone takes seconds on a busy machine; the view's own 60 s limit
        // counts from the load, after it.
        120000);
    EXPECT_TRUE(asked) << "asked: " << requests.toStdString()
                       << "\nthe program's connections (the engine reaches the page through its "
                          "guard, on loopback):\n"
                       << (asked ? QByteArray() : connectionsOf(app.processId())).toStdString();
    // A replaced window would show up while the page draws: watch for a second.
    for (QDeadlineTimer watch(1000); !watch.hasExpired(); QTest::qWait(20)) {
        if (const QByteArray id = previewWindows(); !id.isEmpty())
            windows.insert(id);
    }
    EXPECT_EQ(windows.size(), 1) << "the preview's window was made again";
    EXPECT_TRUE(requests.startsWith("GET / HTTP/1.1")) << requests.toStdString();
    QTest::qWait(500);
    EXPECT_EQ(app.state(), QProcess::Running);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !visibleWindow(QStringLiteral("Stashwell Preview")).has_value(); }, 10000));
}

} // namespace
} // namespace sw
