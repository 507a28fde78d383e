// The real program under Xvfb: the screenshot and text-recognition shortcuts end in history
// items and on the clipboard.
#include "support/XvfbSession.h"
#include "x11/ProgramSessionTest.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using test::xdotool;

// Each test starts with a freshly launched program, drives it with real key and pointer events
// through xdotool, and then polls its history and clipboard until the result turns up or the wait
// runs out.
class CaptureEndToEndTest : public test::ProgramSessionTest
{
protected:
    void SetUp() override
    {
        // An ASSERT inside a called function leaves just that function, so the wrapper is what
        // stops SetUp when the session or the program fails to start.
        ASSERT_NO_FATAL_FAILURE(ProgramSessionTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(startProgram());
    }

    static void dragWithMouse(QPoint from, QPoint to)
    {
        const auto number = [](int n) { return QString::number(n); };
        xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y())});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // The stop halfway gives the program motion while the button is down, not a single jump:
        // (100, 100) to (300, 200) passes through (200, 150).
        const QPoint middle = (from + to) / 2;
        xdotool({QStringLiteral("mousemove"), number(middle.x()), number(middle.y())});
        xdotool({QStringLiteral("mousemove"), number(to.x()), number(to.y())});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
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
    // Counted once the screenshot has arrived, so any item added during the next two seconds shows
    // up as a difference.
    const qsizetype items = history().size();
    QTest::qWait(2000); // the monitor does not record our own write again
    EXPECT_EQ(history().size(), items);
    EXPECT_EQ(newestContent(), caption);
}

TEST_F(CaptureEndToEndTest, AreaShortcutCapturesTheDraggedArea)
{
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+4")}));
    // The overlay freezes the screen and shows.
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, 10000));
    // The caption follows from the corners: 300 - 100 = 200 wide and 200 - 100 = 100 high.
    dragWithMouse({100, 100}, {300, 200});
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return newestContent() == QStringLiteral("200\u00D7100"); }, 10000))
        << newestContent().toStdString();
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
    // Exposed does not yet mean drawn on the screen, and the overlay freezes whatever is there
    // when the shortcut comes.
    QTest::qWait(300);
    const QRect area(label.mapToGlobal(QPoint(0, 0)), label.size());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+grave")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return programShowsAWindow(); }, 10000));
    // Five pixels in from the edges keeps the drag inside the label, and its padding of 30 still
    // leaves the whole text within the area.
    dragWithMouse(area.topLeft() + QPoint(5, 5), area.bottomRight() - QPoint(5, 5));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return clipboard().trimmed() == QByteArray("Hello OCR 123"); }, 15000))
        << clipboard().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !history().isEmpty(); }, 5000));
    EXPECT_EQ(newestContent(), QStringLiteral("Hello OCR 123"));
}

} // namespace
} // namespace sw
