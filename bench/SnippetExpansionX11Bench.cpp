// Snippet expansion with the real program on a real X server: from the key that completes the
// trigger (posted through XTest, as xdotool or a keyboard would) to the snippet's text in a Qt
// line edit of another program (which writes its text to a file on every change). The counter
// erased_ms is the time until the trigger is gone from the field.
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>

namespace {

const QString Content = QStringLiteral("EXPANDED");

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::usleep(200);
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presses and releases a key on the server, and waits until the server has handled it.
void tap(xcb_connection_t *c, xcb_keycode_t key)
{
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_keycode_t keycodeOf(const char *name)
{
    const QByteArray out = sw::test::XvfbSession::run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("xmodmap -pke | awk '$4 == \"%1\" {print $2; exit}'")
                                   .arg(QString::fromLatin1(name))});
    return xcb_keycode_t(out.trimmed().toInt());
}

void BM_TriggerToContentInTargetX11(benchmark::State &state)
{
    QTemporaryDir home;
    for (const char *dir : {"runtime", "config/Stashwell", "data"})
        QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray snippets =
        QStringLiteral(R"([{"id":"6F3C8A54-2D0B-4E51-9B0A-2C8D1E7F3A10","name":"B",)"
                       R"("trigger":"qqx","content":"%1","isEnabled":true}])")
            .arg(Content)
            .toUtf8();
    QFile defaults(home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
    defaults.open(QIODevice::WriteOnly);
    defaults.write(
        QJsonDocument(
            QJsonObject{{"Stashwell.hasSeenWelcome", true},
                        {"Stashwell.hasSeededTutorial", true},
                        {"StashwellSnippets",
                         QJsonObject{{"base64", QString::fromLatin1(snippets.toBase64())}}}})
            .toJson());
    defaults.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(STASHWELL_BINARY), {});
    const QString typed = home.filePath(QStringLiteral("typed.txt"));
    QProcess field;
    field.start(QStringLiteral(STASHWELL_TEXT_FIELD_HELPER), {typed});
    // The program watches keys once it has launched: wait until its history file appears.
    sw::test::XvfbSession::run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("echo launched | xclip -selection clipboard")});
    const QString history = home.filePath(QStringLiteral("data/Stashwell/history.json"));
    if (!program.waitForStarted(5000) || !field.waitForStarted(5000) ||
        !waitFor([&] { return QFile::exists(history); }, 60000)) {
        state.SkipWithError("the program or the field did not start");
        return;
    }
    sw::test::xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                       QString::number(field.processId()), QStringLiteral("windowactivate"),
                       QStringLiteral("--sync")},
                      15000);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_keycode_t q = keycodeOf("q");
    const xcb_keycode_t x = keycodeOf("x");
    if (!q || !x) {
        state.SkipWithError("no key codes");
        xcb_disconnect(c);
        return;
    }
    double erasedTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        tap(c, q);
        tap(c, q);
        if (!waitFor([&] { return readFile(typed) == "qq"; }, 5000)) {
            state.SkipWithError("the field did not get the keys");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        tap(c, x);
        // The field is empty once the trigger is erased, before the content arrives.
        qint64 erased = -1;
        const bool arrived = waitFor(
            [&] {
                const QByteArray now = readFile(typed);
                if (erased < 0 && now.isEmpty())
                    erased = timer.nsecsElapsed();
                return now == Content.toUtf8();
            },
            5000);
        if (!arrived) {
            state.SkipWithError("the snippet never arrived");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        erasedTotal += erased > 0 ? double(erased) / 1e6 : 0;
        ++rounds;
        // Empty the field and let the clipboard come back before the next round.
        sw::test::xdotool(
            {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        waitFor([&] { return readFile(typed).isEmpty(); }, 5000);
        QThread::msleep(1100);
    }
    // From the trigger's last key until it is erased in the field: the expansion has started.
    if (rounds > 0)
        state.counters["erased_ms"] = erasedTotal / rounds;
    xcb_disconnect(c);
    program.kill();
    field.kill();
    program.waitForFinished(2000);
    field.waitForFinished(2000);
}
BENCHMARK(BM_TriggerToContentInTargetX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
