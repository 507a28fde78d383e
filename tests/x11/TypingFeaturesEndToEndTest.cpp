// The paste stack and snippets with the real program, typed into a text field of another
// process (this test), as a user would.
#include "support/XvfbSession.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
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

class TypingFeaturesEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *dir : {"runtime", "config/Stashwell", "data"})
            QDir().mkpath(home.filePath(QString::fromLatin1(dir)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        environment = env;
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(2000);
        }
    }

    void writeDefaults(const QJsonObject &extra)
    {
        QJsonObject defaults{{"Stashwell.hasSeenWelcome", true},
                             {"Stashwell.hasSeededTutorial", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            defaults.insert(it.key(), it.value());
        QFile file(home.filePath(QStringLiteral("config/Stashwell/defaults.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(defaults).toJson());
    }

    void startProgramAndFocusField()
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
        QTest::qWait(1000); // the program watches the clipboard and the keys by now
    }

    // Another client copies the text and keeps it until the next copy.
    void copyWithXclip(const QString &text)
    {
        QProcess xclip;
        xclip.setProcessEnvironment(environment);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(xclip.waitForStarted(5000));
        xclip.write(text.toUtf8());
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(5000)); // it forks and serves from the background
    }

    QJsonArray history() const
    {
        QFile f(home.filePath(QStringLiteral("data/Stashwell/history.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    QString clipboardText() const
    {
        QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                         QStringLiteral("-o")};
        return QString::fromUtf8(test::XvfbSession::run(QStringLiteral("xclip"), args, 5000));
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess app;
    QLineEdit field;
};

TEST_F(TypingFeaturesEndToEndTest, PasteStackPastesCopiesInOrder)
{
    writeDefaults({});
    startProgramAndFocusField();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+c")}));
    QTest::qWait(800);
    for (const QString &text : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        copyWithXclip(text);
        QTest::qWait(700);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return clipboardText() == QStringLiteral("A"); }, 5000))
        << clipboardText().toStdString();
    for (const QString &expected :
         {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABC")}) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == expected; }, 5000))
            << field.text().toStdString();
        QTest::qWait(700); // the stack advances 0.3 s after the paste
    }
    EXPECT_EQ(field.text(), QStringLiteral("ABC"));
}

TEST_F(TypingFeaturesEndToEndTest, TypedTriggerBecomesTheSnippetAndTheClipboardComesBack)
{
    const QByteArray snippets =
        R"([{"id":"6F3C8A54-2D0B-4E51-9B0A-2C8D1E7F3A10","name":"Mail","trigger":";;em",)"
        R"("content":"me@example.com","isEnabled":true}])";
    writeDefaults(
        {{"StashwellSnippets", QJsonObject{{"base64", QString::fromLatin1(snippets.toBase64())}}}});
    startProgramAndFocusField();
    copyWithXclip(QStringLiteral("what I had before"));
    QTest::qWait(700);

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Hi ;;em")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return field.text() == QStringLiteral("Hi me@example.com"); }, 5000))
        << field.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return clipboardText() == QStringLiteral("what I had before"); }, 5000))
        << clipboardText().toStdString();
    // Neither the snippet nor the restored content became a new clip.
    QTest::qWait(2000);
    const QJsonArray items = history();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("what I had before"));
}

} // namespace
} // namespace sw
