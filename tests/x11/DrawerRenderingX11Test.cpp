// What the drawer shows on a real X server, read back from the screen and compared with what its
// widgets render by themselves: a part that Qt paints into its own picture but never onto the
// screen shows stale pixels there.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "drawer/animation/OpacityFade.h"
#include "drawer/cards/CardStrip.h"
#include "drawer/filters/FilterTag.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/qt/QtScheduler.h"
#include "shell/DrawerController.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sw {
namespace {

using namespace std::chrono_literals;

// A content whose every row has its own colour, so a copy shifted by any amount shows.
class BandedContent : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int y = 0; y < height(); ++y)
            painter.fillRect(QRect(0, y, width(), 1), QColor((y * 7) % 256, (y * 3) % 256, 160));
    }
};

// The share of pixels of two equally sized pictures that differ by more than a little in any
// channel.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    }
    return double(differing) / double(qint64(a.width()) * a.height());
}

class DrawerRenderingX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<SettingsManager>(*defaults, nullptr, nullptr);
        settings->setShowTimestamps(false);
        images = std::make_unique<ImageStore>(dir.path());
        rtf = std::make_unique<RTFStore>(dir.path());
        linkImages = std::make_unique<LinkImageStore>(dir.path());
        manager = std::make_unique<ClipboardManager>(
            ClipboardServices{*settings, pasteboard, workspace, scheduler, clock, *images, *rtf,
                              *linkImages, links, dir.filePath(QStringLiteral("history.json"))});
        pinboards = std::make_unique<PinboardManager>(*defaults);
        QList<ClipboardItem> items;
        for (const char *text : {"https://example.com/one", "plain words", "more words here"}) {
            ClipboardItem item;
            item.content = QString::fromLatin1(text);
            item.timestamp = clock.now();
            items.append(item);
        }
        manager->importItems(items);

        DrawerHooks hooks;
        hooks.makeContent = [this](ContentPanel &panel) -> QWidget * {
            const CardStores stores{images.get(), rtf.get(), linkImages.get(),
                                    &workspace,   &clock,    &scheduler};
            return new ContentView({*panel.clipboardManager(), panel.pinboardManager(),
                                    panel.settings(), panel.navigationState(), scheduler,
                                    &pasteboard, stores, QString()},
                                   ContentView::panelHooks(panel));
        };
        controller = std::make_unique<DrawerController>(
            DrawerServices{scheduler, clock, *settings,
                           [this]() -> ClipboardManager & { return *manager; }, pinboards.get(),
                           nullptr, nullptr, nullptr},
            std::move(hooks));
    }

    void TearDown() override { controller.reset(); }

    // Opens the drawer and waits until it rests with its cards laid out.
    ContentView *openDrawer()
    {
        controller->showDrawer();
        ContentPanel *panel = controller->contentWindow();
        if (!panel)
            return nullptr;
        const auto resting = [panel] {
            return panel->isVisible() && !panel->isSliding() &&
                   panel->geometry() == panel->restingFrame();
        };
        if (!QTest::qWaitFor(resting, 10000))
            return nullptr;
        auto *view = qobject_cast<ContentView *>(panel->contentWidget());
        if (!view || !QTest::qWaitFor([view] { return view->cardStrip()->cardAt(0); }, 5000))
            return nullptr;
        return view;
    }

    // Expects the screen, where the widget is, to show what the widget renders by itself (under
    // 2 % of the pixels differ) once both have settled.
    static void expectScreenShowsWidget(QWidget *widget)
    {
        double share = 1.0;
        // Painting reaches the server a few turns after the change; give it a moment.
        const bool settled = QTest::qWaitFor(
            [&] {
                // From the window itself: where the window manager put it needs no asking.
                const QPoint at = widget->mapTo(widget->window(), QPoint());
                const QImage shown = QGuiApplication::primaryScreen()
                                         ->grabWindow(widget->window()->winId(), at.x(), at.y(),
                                                      widget->width(), widget->height())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
                share = differingShare(shown, own);
                return share < 0.02;
            },
            3000);
        EXPECT_TRUE(settled) << "share of pixels that differ: " << share;
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ImageStore> images;
    std::unique_ptr<RTFStore> rtf;
    std::unique_ptr<LinkImageStore> linkImages;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    SilentLinkMetadataService links;
    QtScheduler scheduler;
    SystemClock clock;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<ClipboardManager> manager;
    std::unique_ptr<DrawerController> controller;
};

// The filter pills appear while a filter is chosen: the row must be on the screen as the widget
// draws it, pills and all, not stale pieces of the card strip that was there before.
TEST_F(DrawerRenderingX11Test, FilterRowIsPaintedOnTheScreen)
{
    ContentView *view = openDrawer();
    ASSERT_NE(view, nullptr);
    OpacityFade *fade = view->findChild<OpacityFade *>();
    ASSERT_NE(fade, nullptr);
    QWidget *row = fade->widget();

    view->setSelectedFilter(FilterTag::Links);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && !fade->isFading(); }, 5000));
    expectScreenShowsWidget(row);
    // The whole drawer agrees too: the strip moved down under the row.
    expectScreenShowsWidget(view);

    view->setSelectedFilter(FilterTag::All);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isVisible(); }, 5000));
    expectScreenShowsWidget(view);
}

// The slide grows the window upward, and X keeps a resized window's old pixels at its top
// until Qt paints again. Every frame must already be right in those rows, before Qt paints:
// otherwise the drawer flashes a stale copy of its header above the moving content.
TEST_F(DrawerRenderingX11Test, SlideFramesShowOnlyTheCurrentContent)
{
    ManualScheduler frames; // the slide steps only when the test says so
    ContentPanel panel(nullptr, nullptr, *settings, frames, frames);
    panel.setContentWidget(new BandedContent);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(panel.setupAndShow(screen));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(200);
    int previous = panel.height();
    int staleFrames = 0;
    int steps = 0;
    while (panel.isSliding() && ++steps < 40) {
        frames.advance(16ms);
        // The window manager and the server act on the new size; Qt paints nothing meanwhile.
        QThread::msleep(80);
        const int kept = std::min(previous, panel.height());
        if (kept > 4) {
            const QImage shown = screen->grabWindow(panel.winId(), 0, 0, panel.width(), kept)
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            const QImage expected = panel.grab(QRect(0, 0, panel.width(), kept))
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            if (differingShare(shown, expected) > 0.02)
                ++staleFrames;
        }
        previous = panel.height();
        QTest::qWait(30);
    }
    EXPECT_FALSE(panel.isSliding());
    EXPECT_EQ(staleFrames, 0);
}

} // namespace
} // namespace sw
