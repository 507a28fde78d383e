/*
 * Runs the built program in a temporary home and lets a test act on it from outside. SetUp
 * prepares the folders, the defaults file and the environment; startProgram launches into them, so
 * anything the program should find at launch has to be written before that call. Input goes in
 * through xclip, xdotool and the test's own field, and results come back from history.json and the
 * clipboard. Waits poll with QTest::qWaitFor, which keeps this process's event loop turning so
 * that the field still handles its events.
 */
#include "x11/ProgramSessionTest.h"

#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace sw::test {

namespace {

// Copied once at start to see the program watching the clipboard; the history helpers leave it
// out, so tests count only their own items.
const QString LaunchProbe = QStringLiteral("Stashwell end-to-end test: launched");
// A sanitized build on a busy machine launches slowly.
constexpr int LaunchTimeoutMs = 60'000;

} // namespace

void ProgramSessionTest::SetUp()
{
    ASSERT_TRUE(home.isValid());
    for (const char *dir : {"runtime", "config/Stashwell", "data"})
        QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A fatal assertion only returns from the function it is in; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(writeDefaults());

    // Starting from the system environment keeps DISPLAY and PATH, so the program reaches the same
    // X server as the test.
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The process takes a copy: a later change to environment reaches the program only if it is
    // set here again before a start.
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
}

void ProgramSessionTest::TearDown()
{
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(2000);
    }
}

void ProgramSessionTest::writeDefaults(const QJsonObject &extra)
{
    QJsonObject defaults{{"Stashwell.hasSeenWelcome", true}, {"Stashwell.hasSeededTutorial", true}};
    // Extra keys go in last and replace a default of the same name, so passing
    // Stashwell.hasSeenWelcome as false brings back a first run.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        defaults.insert(it.key(), it.value());
    QFile file(home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
    // Opening truncates the file, so a second call drops the extra keys of the first.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(defaults).toJson());
}

void ProgramSessionTest::startProgram()
{
    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // The launch grabs the shortcuts in the same turn that starts watching the clipboard, so a
    // copy that reaches the history means both are done.
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(LaunchProbe));
    // Only the newest item is compared. On a restart in the same home the probe must not already
    // be first in the file, or this wait ends at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const QJsonArray items = storedHistory();
            return !items.isEmpty() &&
                   items.first().toObject().value(QStringLiteral("content")).toString() ==
                       LaunchProbe;
        },
        LaunchTimeoutMs))
        << "the program did not record a copy";
}

bool ProgramSessionTest::programShowsAWindow() const
{
    const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(app.processId())});
    return found && !found->trimmed().isEmpty();
}

void ProgramSessionTest::focusField()
{
    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    field.activateWindow();
    const auto focused = [this] { return field.hasFocus() && field.isActiveWindow(); };
    // The window manager may not hand over the focus to a window that asks for it itself.
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));
}

void ProgramSessionTest::copyWithXclip(const QString &text)
{
    QProcess xclip;
    xclip.setProcessEnvironment(environment);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write(text.toUtf8());
    // End of input tells xclip the text is complete; without it xclip would go on reading and the
    // wait below would time out.
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000)); // it forks and serves from the background
}

QByteArray ProgramSessionTest::clipboard(const QString &target)
{
    return XvfbSession::run(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                             QStringLiteral("-o"), QStringLiteral("-t"), target});
}

QJsonArray ProgramSessionTest::storedHistory() const
{
    QFile f(home.filePath(QStringLiteral("data/Stashwell/history.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse gives an empty array, like a missing file, so a polling caller
    // simply tries again.
    return QJsonDocument::fromJson(f.readAll()).array();
}

QJsonArray ProgramSessionTest::history() const
{
    QJsonArray items;
    for (const QJsonValue &item : storedHistory()) {
        // Matches by content and keeps the order: stored b, probe, a becomes b, a.
        if (item.toObject().value(QStringLiteral("content")).toString() != LaunchProbe)
            items.append(item);
    }
    return items;
}

QString ProgramSessionTest::newestContent() const
{
    const QJsonArray items = history();
    return items.isEmpty() ? QString()
                           : items.first().toObject().value(QStringLiteral("content")).toString();
}

QStringList ProgramSessionTest::storedContents() const
{
    QStringList contents;
    for (const QJsonValue &item : history())
        contents << item.toObject().value(QStringLiteral("content")).toString();
    return contents;
}

} // namespace sw::test
