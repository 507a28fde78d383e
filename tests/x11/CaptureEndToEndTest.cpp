// The real program under Xvfb: the screenshot and text-recognition shortcuts end in history
// items and on the clipboard.
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;
using test::XvfbSession;

class CaptureEndToEndTest : public ::testing::Test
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

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(STASHWELL_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        QTest::qWait(1500); // the shortcuts are grabbed by now
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(2000);
        }
    }

    QJsonArray history() const
    {
        QFile f(home.filePath(QStringLiteral("data/Stashwell/history.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    QString newestContent() const
    {
        const QJsonArray items = history();
        return items.isEmpty()
                   ? QString()
                   : items.first().toObject().value(QStringLiteral("content")).toString();
    }

    static QByteArray clipboard(const QString &target = QStringLiteral("UTF8_STRING"))
    {
        return XvfbSession::run(QStringLiteral("xclip"),
                                {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                 QStringLiteral("-o"), QStringLiteral("-t"), target});
    }

    static void dragWithMouse(QPoint from, QPoint to)
    {
        const auto number = [](int n) { return QString::number(n); };
        xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y())});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        const QPoint middle = (from + to) / 2;
        xdotool({QStringLiteral("mousemove"), number(middle.x()), number(middle.y())});
        xdotool({QStringLiteral("mousemove"), number(to.x()), number(to.y())});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    QTemporaryDir home;
    QProcess app;
};

TEST_F(CaptureEndToEndTest, FullScreenShortcutAddsTheScreenAsAnImageItem)
{
    const QString caption = QStringLiteral("1280\u00D7800");
    // What an earlier test left on the clipboard may be in the history too: only ours counts.
    const auto screenshots = [this, &caption] {
        int count = 0;
        for (const QJsonValue &item : history())
            count += item.toObject().value(QStringLiteral("content")).toString() == caption;
        return count;
    };
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+3")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenshots() == 1; }, 10000));
    EXPECT_EQ(newestContent(), caption);
    EXPECT_TRUE(clipboard(QStringLiteral("TARGETS")).contains("image/png"));
    const qsizetype items = history().size();
    QTest::qWait(2000); // the monitor does not record our own write again
    EXPECT_EQ(history().size(), items);
    EXPECT_EQ(newestContent(), caption);
}

TEST_F(CaptureEndToEndTest, AreaShortcutCapturesTheDraggedArea)
{
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+4")}));
    QTest::qWait(1000); // the overlay freezes the screen and shows
    dragWithMouse({100, 100}, {300, 200});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !history().isEmpty(); }, 10000));
    EXPECT_EQ(newestContent(), QStringLiteral("200\u00D7100"));
}

TEST_F(CaptureEndToEndTest, TextShortcutRecognisesTheDraggedText)
{
    QLabel label(QStringLiteral("Hello OCR 123"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("background: white; color: black; padding: 30px;"));
    label.adjustSize();
    label.move(200, 250);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label, 10000));
    QTest::qWait(300);
    const QRect area(label.mapToGlobal(QPoint(0, 0)), label.size());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+grave")}));
    QTest::qWait(1000);
    dragWithMouse(area.topLeft() + QPoint(5, 5), area.bottomRight() - QPoint(5, 5));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return clipboard().trimmed() == QByteArray("Hello OCR 123"); }, 15000))
        << clipboard().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !history().isEmpty(); }, 5000));
    EXPECT_EQ(newestContent(), QStringLiteral("Hello OCR 123"));
}

} // namespace
} // namespace sw
