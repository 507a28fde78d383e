// The main road with the real program: copy, press the history shortcut in another window,
// press Return, and the item is pasted there.
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

class DrawerPasteEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *dir : {"runtime", "config/Stashwell", "data"})
            QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A returning user: no first-run guide in the way.
        QFile defaults(home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(
            R"({"Stashwell.hasSeenWelcome": true, "Stashwell.hasSeededTutorial": true})");
        defaults.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

    QTemporaryDir home;
    QProcess app;
    QProcess owner;
    QLineEdit field;
};

TEST_F(DrawerPasteEndToEndTest, ReturnPastesTheChosenItemIntoTheWindowTheUserWasIn)
{
    app.start(QStringLiteral(STASHWELL_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
    field.activateWindow();
    const auto focused = [this] { return field.hasFocus() && field.isActiveWindow(); };
    if (!QTest::qWaitFor(focused, 2000))
        xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
    ASSERT_TRUE(QTest::qWaitFor(focused, 10000));

    QTest::qWait(500); // the program is watching the clipboard by now
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-loops"), QStringLiteral("5")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    owner.write("pasted through the drawer");
    owner.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([this] { return history().size() == 1; }, 10000));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+a")}));
    // The drawer slides up and takes the keyboard (slowly on a busy machine).
    ASSERT_TRUE(QTest::qWaitFor([this] { return !field.isActiveWindow(); }, 10000));
    QTest::qWait(500);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return field.text() == QStringLiteral("pasted through the drawer"); }, 10000))
        << field.text().toStdString();
    // The write-back was not captured again: still one item, on top.
    QTest::qWait(2000);
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history().first().toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("pasted through the drawer"));
}

} // namespace
} // namespace sw
