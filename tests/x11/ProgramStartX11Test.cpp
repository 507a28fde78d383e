// The real program under Xvfb: what a start costs besides its windows.
#include "core/CodableClipboardItem.h"
#include "core/HistoryWriter.h"
#include "core/LongTextFile.h"
#include "platform/KeyCodes.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "support/XvfbSession.h"
#include "x11/ProgramSessionTest.h"

#include "platform/HugePageHeap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace sw {
namespace {

using test::xdotool;

// Programs a start has run or could run for a name no window shows yet, or for a session bus
// nobody asked for: the desktop's settings tool and its helpers, and libdbus's bus starter
// (which libdbus looks for in the path after its own folder).
const QStringList Watched{
    QStringLiteral("xdg-settings"), QStringLiteral("xdg-mime"),    QStringLiteral("xprop"),
    QStringLiteral("dbus-send"),    QStringLiteral("dbus-launch"), QStringLiteral("dbus-daemon"),
};

class ProgramStartX11Test : public test::ProgramSessionTest
{
protected:
    // A folder ahead of the path where each watched program only writes down that it ran.
    void watchPrograms()
    {
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("watched"))));
        for (const QString &name : Watched) {
            QFile stub(home.filePath(QStringLiteral("watched/") + name));
            ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
            stub.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + ranLog().toUtf8() +
                       "\"\n");
            stub.close();
            stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("watched")) + u':' +
                                               environment.value(QStringLiteral("PATH")));
        // A desktop without a session bus: libdbus would start one of its own.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        app.setProcessEnvironment(env);
    }

    QString ranLog() const { return home.filePath(QStringLiteral("ran.log")); }

    QString ran() const
    {
        QFile log(ranLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
};

TEST_F(ProgramStartX11Test, StartAndFirstDrawerRunNoOtherProgramAndLoadOnlyWhatTheyShow)
{
    ASSERT_NO_FATAL_FAILURE(watchPrograms());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, 10000));
    // Text recognition and OpenGL (a driver of the display's, a context, its shader cache) wait
    // for the first recognition and the first web page.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"libtesseract", "libGLX_mesa", "_dri.so"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    // Whatever the start left running on a worker is done before the program ends.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_TRUE(ran().isEmpty()) << ran().toStdString();
}

// When a file last changed, to the nanosecond: its contents and its metadata.
std::pair<qint64, qint64> changed(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {-1, -1};
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The program finds its long texts in their store at the next start: it takes up the store's
// digest key before it reads a text, so no text is written again and the store stays as it was.
TEST_F(ProgramStartX11Test, ASecondStartFindsItsLongTextsInTheStore)
{
    ASSERT_NO_FATAL_FAILURE(writeDefaults());
    const QString folder = home.filePath(QStringLiteral("data/Stashwell"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QList<CodableClipboardItem> items;
    for (int i = 0; i < 12; ++i) {
        ClipboardItem item;
        QString text = QStringLiteral("#%1 ").arg(i);
        while (text.size() < 40000 + 100 * i)
            text += QStringLiteral("words of a long caf\u00e9 document ");
        item.content = text;
        item.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addSecs(i);
        items.append(CodableClipboardItem::fromItem(item));
    }
    // As another program would write it; also without the launch's copy, so that the next
    // start is seen to be done when its own copy is stored.
    const auto writeHistory = [&] {
        QFile history(folder + QStringLiteral("/history.json"));
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write(HistoryWriter::encode(items));
    };
    ASSERT_NO_FATAL_FAILURE(writeHistory());
    const QString store = folder + u'/' + LongTextFile::StoreName;
    const QString index = folder + u'/' + LongTextFile::IndexName;
    ASSERT_NO_FATAL_FAILURE(startProgram());
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    ASSERT_GT(QFileInfo(store).size(), 12 * 40000) << "the first start stores the texts";
    ASSERT_TRUE(QFileInfo::exists(index));
    const auto storeBefore = changed(store);
    const auto indexBefore = changed(index);

    ASSERT_NO_FATAL_FAILURE(writeHistory());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(changed(store), storeBefore) << "the second start wrote into the store";
    EXPECT_EQ(changed(index), indexBefore) << "the second start wrote a new index";
    ASSERT_EQ(history().size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_TRUE(history()[i].toObject().value(QStringLiteral("content")).toString() ==
                    items[i].content.whole().text())
            << i;
}

// A start with a large history runs the program once more (with huge pages for its heap): the
// process must still go by its name, which pgrep, pkill, top and system monitors look for.
// A clip deleted while another program still offers it on the clipboard stays deleted when the
// program is killed and started again: the start finds it there and does not take it in.
TEST_F(ProgramStartX11Test, AClipDeletedWhileOnTheClipboardStaysDeletedAfterAKill)
{
    ASSERT_NO_FATAL_FAILURE(writeDefaults());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QString clip = QStringLiteral("a private clip, deleted");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == clip; }, 30000));
    // The drawer's Delete key on the newest card; the history without it reaches the disk.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    QTest::qWait(1500); // the drawer slides up and takes the keyboard
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() != clip; }, 30000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    app.kill();
    ASSERT_TRUE(app.waitForFinished(30000));
    ASSERT_EQ(clipboardText(), clip) << "xclip still offers it";

    // Started without the launch's copy, which would take the clipboard from xclip: the start
    // has the time to look at the clipboard, then a copy shows that it watches.
    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    QTest::qWait(4000);
    const QString next = QStringLiteral("copied after the start");
    ASSERT_NO_FATAL_FAILURE(copyWithXclip(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return newestContent() == next; }, 60000));
    QStringList contents;
    for (const QJsonValue &item : history())
        contents.append(item.toObject().value(QStringLiteral("content")).toString());
    EXPECT_FALSE(contents.contains(clip)) << contents.join(u'|').toStdString();
}

TEST_F(ProgramStartX11Test, ALargeHistoryStartKeepsTheProgramsName)
{
    QFile history(home.filePath(QStringLiteral("data/Stashwell/history.json")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(history).absolutePath()));
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    const QByteArray text(100 * 1024, 'a');
    history.write("[");
    for (int i = 0; history.size() < HugePageHeap::WorthFromBytes + (1 << 20); ++i) {
        history.write(i > 0 ? ",{\"id\":\"" : "{\"id\":\"");
        history.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        history.write("\",\"content\":\"" + text + "\",\"timestamp\":\"2025-01-01T00:00:" +
                      QByteArray::number(10 + i % 50) + "Z\",\"type\":\"text\"}");
    }
    history.write("]");
    history.close();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QFile comm(QStringLiteral("/proc/%1/comm").arg(app.processId()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel keeps the first 15 bytes of the name.
    EXPECT_EQ(comm.readAll().trimmed(),
              QFileInfo(QStringLiteral(STASHWELL_BINARY)).fileName().toUtf8().left(15));
}

// Counts the presses of the A key that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_A)
            ++presses;
        return false;
    }
};

// Threads of a running process; 0 once it is gone.
int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

// The history shortcut pressed as the program starts, again and again from the moment it is run
// (until the program takes it each press reaches the window that has the focus, as from a user
// who thinks nothing happened): the program takes it before it builds its application, whose X
// connection comes a few hundred milliseconds later on a loaded machine, and still a single
// thread shows that; the drawer opens once the program can show it, and stays open, the press
// counted once.
TEST_F(ProgramStartX11Test, AHistoryShortcutPressedAsTheProgramStartsOpensTheDrawer)
{
    ASSERT_NO_FATAL_FAILURE(focusField());
    PressCounter heard;
    field.installEventFilter(&heard);
    X11KeyboardLayout keyboard;
    const auto super = keyboard.nativeKeyCode(0x37); // the left Super key
    const auto shift = keyboard.nativeKeyCode(CarbonKey::Shift);
    const auto a = keyboard.nativeKeyCode(CarbonKey::A);
    ASSERT_TRUE(super && shift && a);
    xcb_connection_t *keys = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(keys));
    const auto press = [&] {
        for (const auto code : {*super, *shift, *a})
            xcb_test_fake_input(keys, XCB_KEY_PRESS, quint8(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
        for (const auto code : {*a, *shift, *super})
            xcb_test_fake_input(keys, XCB_KEY_RELEASE, quint8(code), XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        std::free(xcb_get_input_focus_reply(keys, xcb_get_input_focus(keys), nullptr));
    };

    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    bool taken = false;
    int threads = 0;
    for (int tries = 0; tries < 2000 && !taken; ++tries) {
        const int before = heard.presses;
        press();
        threads = threadsOf(app.processId());
        taken = !QTest::qWaitFor([&] { return heard.presses > before; }, 300);
    }
    xcb_disconnect(keys);
    ASSERT_TRUE(taken) << "no press reached the program";
    EXPECT_EQ(threads, 1) << "the shortcut was taken once the application was built";
    EXPECT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, 20000));
    QTest::qWait(1000);
    EXPECT_TRUE(programShowsAWindow()) << "the drawer closed again";
}

} // namespace
} // namespace sw
