// A card dragged out of the real drawer with the real pointer: the drawer gets out of the way
// while the drag goes on, and the drop lands in another program's window.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "drawer/cards/CardStrip.h"
#include "drawer/cards/ItemCard.h"
#include "drawer/drag/CardDragSession.h"
#include "drawer/drag/DragState.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "drawer/tabs/PinboardTabButton.h"
#include "drawer/tabs/PinboardTabRow.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11ActiveWindow.h"
#include "shell/DrawerController.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

namespace sw {
namespace {

// startDropTarget sets this in the child's environment and isDropTarget looks for it at start-up;
// its value does not matter, just that it is set.
const char *const dropTargetVariable = "STASHWELL_TEST_DROP_TARGET";
// Must stay above isDropTarget: that initialiser runs the whole drop target, whose dropEvent reads
// this string, and globals in one source file are initialised from top to bottom.
const QString idFormat = QStringLiteral("com.varnhollow.stashwell.clipboard-item-id");
// The pointer and key steps of a gesture wait on a server busy with the drag.
constexpr int GestureTimeoutMs = 10000;

// Writes one line of the protocol that startDropTarget parses. The flush is needed because stdout
// into a pipe is block buffered: without it READY would sit in the buffer while the test waits for
// it.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The other program: a window that takes any drop and reports what it got on stdout.
class DropTargetWindow : public QWidget
{
public:
    DropTargetWindow()
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drop target"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        say("ENTER");
        event->acceptProposedAction();
    }
    // Accepting the moves as well keeps the whole window a valid target wherever the pointer goes.
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *mime = event->mimeData();
        QJsonObject report;
        report.insert(QStringLiteral("formats"), QJsonArray::fromStringList(mime->formats()));
        report.insert(QStringLiteral("text"), mime->text());
        report.insert(QStringLiteral("id"), QString::fromUtf8(mime->data(idFormat)));
        event->acceptProposedAction();
        // Base64 keeps the report plain ASCII on a single line, so neither a line break nor a
        // character such as ü in the dropped text can upset the line protocol.
        say("DROP " + QJsonDocument(report).toJson(QJsonDocument::Compact).toBase64());
    }
};

int runDropTarget()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; static
    // storage ensures that.
    static int argc = 1;
    static char name[] = "drop-target";
    static char *argv[] = {name, nullptr};
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    DropTargetWindow window;
    window.setGeometry(200, 80, 600, 300);
    window.show();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        // Polled every 20 ms until the window is really on the screen, because its final position
        // is known only then. The test aims the pointer by the numbers reported here.
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        // Stopping the timer makes READY a message that is sent once.
        ready.stop();
        const QRect g(window.mapToGlobal(QPoint()), window.size());
        say(QStringLiteral("READY %1 %2 %3 %4")
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height())
                .toUtf8());
    });
    ready.start(20);
    return app.exec();
}

// The test binary doubles as the drop target's program when started with the variable: it runs
// before the test main, which would start a display of its own.
const bool isDropTarget = [] {
    if (!qEnvironmentVariableIsSet(dropTargetVariable))
        return false;
    // The drop target's event loop runs inside this initialiser, and _exit then ends the process
    // before main is reached. _exit also skips the exit handlers and the flushing of stdio, hence
    // the explicit flush before it.
    const int rc = runDropTarget();
    std::fflush(stdout);
    ::_exit(rc);
}();

// Runs the real drawer on X11 over an in-memory pasteboard and workspace. Two threads share the
// work: the test's thread runs the event loop, the drawer and the drag, while the gesture thread
// moves the pointer through xdotool. They tell each other about progress through the atomic
// members, and the drop target reports over its stdout.
class CardDragX11Test : public ::testing::Test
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

        DrawerHooks hooks;
        // Called with the panel that needs content. The stores are handed over as pointers to
        // fixture members, so the drawer has to go before they do.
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
                           &active, nullptr, nullptr},
            std::move(hooks));
        QObject::connect(controller.get(), &DrawerController::drawerClosed, &context,
                         [this] { ++closings; });
        // CardDragSession and DragState are shared objects that outlive the test. Using context as
        // the receiver cuts these connections when the fixture is destroyed; otherwise a later
        // drag would call lambdas with a dangling this.
        QObject::connect(&CardDragSession::shared(), &CardDragSession::finished, &context,
                         [this](bool elsewhere) {
                             dragFinished = true;
                             droppedElsewhere = elsewhere;
                         });
        // Latches: dragRecorded stays true after the id is cleared again, so the gesture thread
        // cannot miss a short drag between two of its checks.
        QObject::connect(&DragState::shared(), &DragState::draggedItemIdChanged, &context, [this] {
            if (DragState::shared().draggedItemId())
                dragRecorded = true;
        });
        // Whatever happens, no drag outlives the test.
        watchdog.setSingleShot(true);
        // Longer than the 60 seconds the tests wait for a gesture, so it steps in only after those
        // waits should have ended.
        watchdog.setInterval(90000);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QDrag::cancel(); });
        watchdog.start();
    }

    void TearDown() override
    {
        // The thread uses members of this fixture, so it is stopped and joined before anything is
        // taken down. Destroying a std::thread that is still joinable would end the whole process.
        stopGesture = true;
        if (gesture.joinable())
            gesture.join();
        // Sent again in case the gesture's own release did not get through: a button left down on
        // the shared display would spoil the next test.
        test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, GestureTimeoutMs);
        controller.reset();
        // The drag state is shared between tests, so an id left behind would be visible to the
        // next one.
        DragState::shared().setDraggedItemId(std::nullopt);
        if (target.state() != QProcess::NotRunning) {
            target.kill();
            target.waitForFinished(2000);
        }
    }

    static void moveTo(QPoint p)
    {
        test::xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())},
                      GestureTimeoutMs);
    }

    // Returns once the history holds the item, which lets the tests read its id from the first
    // entry. The history starts empty because each fixture has its own temporary directory.
    void seedText(const QString &text)
    {
        ClipboardItem item;
        item.content = text;
        item.timestamp = clock.now();
        manager->importItems({item});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->history().isEmpty(); }, 5000));
    }

    void startDropTarget()
    {
        // The child inherits the test's environment, DISPLAY included, and so opens its window on
        // the same screen.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(dropTargetVariable), QStringLiteral("1"));
        target.setProcessEnvironment(env);
        // Keeps warnings that the child prints on stderr out of the protocol lines on stdout.
        target.setProcessChannelMode(QProcess::SeparateChannels);
        target.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&target, &QProcess::readyReadStandardOutput, [this] {
            // One signal may bring several lines or part of one. Only complete lines are taken;
            // the rest stays buffered until the next signal.
            while (target.canReadLine()) {
                const QByteArray line = target.readLine().trimmed();
                if (line == "ENTER")
                    targetEntered = true;
                else if (line.startsWith("READY "))
                    targetReady = line.mid(6);
                else if (line.startsWith("DROP "))
                    dropReport =
                        QJsonDocument::fromJson(QByteArray::fromBase64(line.mid(5))).object();
            }
        });
        // Starts this same test binary; the variable in its environment turns it into the drop
        // target.
        target.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(target.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !targetReady.isEmpty(); }, 30000));
        const QList<QByteArray> parts = targetReady.split(' ');
        ASSERT_EQ(parts.size(), 4);
        // The line "READY 200 80 600 300" leaves "200 80 600 300" after mid(6), which becomes a
        // frame at (200, 80) whose bottom() is 80 + 300 - 1 = 379.
        targetFrame = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }

    // Opens the drawer and waits until it rests with its first card laid out.
    ContentView *openDrawer()
    {
        controller->showDrawer();
        ContentPanel *panel = controller->contentWindow();
        if (!panel)
            return nullptr;
        const auto resting = [panel] {
            // Visible alone is not enough, since the panel can be visible while it slides. Card
            // positions measured before it rests would send the pointer to the wrong place.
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

    // In screen coordinates, as xdotool's mousemove expects them.
    static QPoint centreOf(const QWidget *widget)
    {
        return widget->mapToGlobal(widget->rect().center());
    }

    // Runs on its own thread: the test's own thread sits in the drag's event loop meanwhile.
    // Presses on the card and moves until the drag is recorded, then goes through the given
    // stops, waiting at each for its condition while nudging the pointer, and lets go.
    struct Stop
    {
        QPoint point;
        // Called on the gesture thread, so it should read nothing but atomics; widgets and the
        // history belong to the test's thread.
        std::function<bool()> until;
        // Typed once the condition holds.
        QString key = {};
    };
    // Returns at once, and the caller must then run the event loop, or the drag can neither start
    // nor go on. The outcome is left in gestureDone and gestureFailure. Card and stops are copied
    // into the thread, since the caller's arguments are gone by the time it uses them.
    void runGesture(QPoint card, QList<Stop> stops)
    {
        gesture = std::thread([this, card, stops] {
            // Checks the condition before each nudge, and gives up after 30 seconds or as soon as
            // TearDown sets stopGesture. The pointer alternates between 3 pixels right of the
            // point and the point itself, so each nudge is a real movement.
            const auto waitFor = [this](const std::function<bool()> &condition, QPoint at) {
                QElapsedTimer timer;
                timer.start();
                int nudge = 0;
                while (!stopGesture && timer.elapsed() < 30000) {
                    if (condition())
                        return true;
                    // Fresh motion keeps the drag's position messages going.
                    moveTo(at + QPoint((++nudge % 2) * 3, 0));
                    QThread::msleep(40);
                }
                return false;
            };
            moveTo(card);
            test::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}, GestureTimeoutMs);
            int step = 0;
            const bool recorded = waitFor(
                [&] {
                    ++step;
                    return dragRecorded.load();
                },
                card + QPoint(0, -12 - step % 8));
            if (!recorded) {
                gestureFailure = "the drag never started";
            } else {
                for (const Stop &stop : stops) {
                    const QPoint from = card;
                    // Goes to the stop in four equal steps, multiplying before dividing so that no
                    // fraction is lost early. From (640, 600) to (500, 240) the pointer passes
                    // (605, 510), (570, 420) and (535, 330).
                    for (int i = 1; i <= 4; ++i)
                        moveTo(from + (stop.point - from) * i / 4);
                    if (!waitFor(stop.until, stop.point)) {
                        gestureFailure = "a stop's condition never came";
                        break;
                    }
                    // The button is still down here, so the key reaches a drag in progress.
                    if (!stop.key.isEmpty())
                        test::xdotool({QStringLiteral("key"), stop.key}, GestureTimeoutMs);
                }
            }
            // Reached on failure too, so that no path leaves the button pressed. gestureDone is
            // set last: a test that sees it true can rely on the release having been sent and on
            // gestureFailure being final.
            test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, GestureTimeoutMs);
            gestureDone = true;
        });
    }

    // Members are destroyed in reverse order, so what others depend on is declared first: the
    // directory outlives the stores, the services outlive the manager, and the manager and
    // pinboards outlive the controller.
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
    X11ActiveWindow active;
    std::unique_ptr<ClipboardManager> manager;
    std::unique_ptr<PinboardManager> pinboards;
    std::unique_ptr<DrawerController> controller;
    QTimer watchdog;
    QObject context;

    QProcess target;
    // The numbers of the READY line without the word; empty until the target's window is on the
    // screen.
    QByteArray targetReady;
    QRect targetFrame;
    QJsonObject dropReport;

    std::thread gesture;
    // The one flag that goes from the test's thread to stop the gesture early; the gesture thread
    // answers with gestureDone and gestureFailure. The flags between them are set by the test's
    // event handlers.
    std::atomic<bool> stopGesture{false};
    std::atomic<bool> gestureDone{false};
    std::atomic<bool> dragRecorded{false};
    std::atomic<bool> targetEntered{false};
    std::atomic<bool> dragFinished{false};
    std::atomic<bool> droppedElsewhere{false};
    // A count, not a flag, so that the tests can tell one closing from several and also assert
    // that there was none.
    std::atomic<int> closings{0};
    // Holds string literals, so there is nothing to free; null means that no step has failed.
    std::atomic<const char *> gestureFailure{nullptr};
};

TEST_F(CardDragX11Test, TextCardDroppedIntoAnotherProgramArrivesAndTheDrawerHidesMeanwhile)
{
    const QString text = QStringLiteral("dragged out of the drawer · ü");
    seedText(text);
    // Started before the reference picture is taken and before the drawer opens, so the target's
    // window is already part of the screen when the two pictures are compared.
    startDropTarget();
    const QUuid itemId = manager->history().first().id;

    // What the screen shows where the drawer will be, without it.
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The strip of 308 pixels along the bottom edge. QRect::bottom() is the last row inside, hence
    // the + 1: with 800 rows from 0 the strip starts at 799 + 1 - 308 = 492.
    const QRect drawerArea(area.left(), area.bottom() + 1 - 308, area.width(), 308);
    const QImage without =
        screen
            ->grabWindow(0, drawerArea.x(), drawerArea.y(), drawerArea.width(), drawerArea.height())
            .toImage();

    ContentView *view = openDrawer();
    ASSERT_NE(view, nullptr);
    // Becomes null by itself when the panel is deleted, which the end of the test waits for.
    QPointer<ContentPanel> panel = controller->contentWindow();
    // The target must be clear of the drawer, so that the pointer can reach it and its window
    // plays no part in the compared strip.
    ASSERT_TRUE(targetFrame.bottom() < panel->geometry().top()) << "the windows overlap";

    // Once the drawer has closed, the screen shows what was there before it, the drag still
    // running. The window manager repaints its frame a moment after the window changes.
    std::atomic<bool> goneFromScreen{false};
    QObject scope;
    QTimer look;
    // Grabbing the screen is work for the GUI thread, so a timer does it there, also while the
    // drag's own event loop runs. The gesture thread sees just the resulting flag.
    QObject::connect(&look, &QTimer::timeout, &scope, [&] {
        if (closings == 0 || goneFromScreen)
            return;
        const QImage now = screen
                               ->grabWindow(0, drawerArea.x(), drawerArea.y(), drawerArea.width(),
                                            drawerArea.height())
                               .toImage();
        // Every pixel of the strip has to match. The first match is final, as later ticks return
        // early.
        goneFromScreen = now == without;
    });
    look.start(20);

    const QPoint card = centreOf(view->cardStrip()->cardAt(0));
    // The button is held over the target until all three conditions are true, which proves that
    // the drawer closed before the drop and not because of it.
    runGesture(card, {{targetFrame.center(),
                       [&] { return closings > 0 && targetEntered && goneFromScreen; }}});

    // Two things to wait for: the release sent by the gesture thread, and the report, which comes
    // through the child's pipe and needs this event loop to be read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gestureDone && !dropReport.isEmpty(); }, 60000))
        << (gestureFailure.load() ? gestureFailure.load() : "no drop arrived");
    EXPECT_TRUE(gestureFailure.load() == nullptr) << gestureFailure.load();

    EXPECT_EQ(dropReport.value(QStringLiteral("text")).toString(), text)
        << QJsonDocument(dropReport).toJson().constData();
    // The id travels as upper-case text without braces, while QUuid::toString gives lower case
    // with braces by default.
    EXPECT_EQ(dropReport.value(QStringLiteral("id")).toString(),
              itemId.toString(QUuid::WithoutBraces).toUpper());
    const QJsonArray formats = dropReport.value(QStringLiteral("formats")).toArray();
    EXPECT_TRUE(formats.contains(idFormat));
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));

    // The drawer closed while the drag went on (the release came only after), and nothing of it
    // was left on the screen.
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(goneFromScreen);
    EXPECT_TRUE(droppedElsewhere);
    // The controller has already let go of the window, although the window object itself may live
    // a little longer.
    EXPECT_EQ(controller->contentWindow(), nullptr);
    // The window itself goes once the drag is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !DragState::shared().draggedItemId(); }, 2000));
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// The hidden drawer keeps the keyboard while the drag runs, so Escape still cancels it.
TEST_F(CardDragX11Test, EscapeCancelsTheDragAfterTheDrawerHid)
{
    seedText(QStringLiteral("never dropped"));
    startDropTarget();
    ContentView *view = openDrawer();
    ASSERT_NE(view, nullptr);
    const QPoint card = centreOf(view->cardStrip()->cardAt(0));
    // The first stop types Escape once the drawer is gone and the target has seen the drag. The
    // second keeps the button down until the drag has finished, so the release cannot count as a
    // drop.
    runGesture(card, {{targetFrame.center(), [this] { return closings > 0 && targetEntered; },
                       QStringLiteral("Escape")},
                      {targetFrame.center(), [this] { return dragFinished.load(); }}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return gestureDone.load(); }, 60000));
    EXPECT_TRUE(gestureFailure.load() == nullptr) << gestureFailure.load();
    // The release after the cancel is a plain click on the target.
    QTest::qWait(300);
    EXPECT_TRUE(dropReport.isEmpty());
    EXPECT_FALSE(droppedElsewhere);
}

TEST_F(CardDragX11Test, CardDroppedOnAPinboardTabIsPinnedAndTheDrawerStays)
{
    Pinboard board;
    board.name = QStringLiteral("Work");
    pinboards->appendPinboard(board);
    seedText(QStringLiteral("pin me"));
    const QUuid itemId = manager->history().first().id;

    ContentView *view = openDrawer();
    ASSERT_NE(view, nullptr);
    // The tab is looked up by the id of the local board, and may appear some time after the board
    // is added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pinboardTabRow()->tabButton(board.id); }, 5000));
    PinboardTabButton *tab = view->pinboardTabRow()->tabButton(board.id);
    // The centre is measured just once, so the tab needs its real size and place first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isVisible() && tab->width() > 0; }, 5000));
    const QPoint tabCentre = centreOf(tab);
    const auto pinned = [&] {
        const QList<Pinboard> &boards = pinboards->pinboards();
        return !boards.isEmpty() && boards.first().itemIds.contains(itemId);
    };
    // Set by the timer on the test's thread and read by the gesture thread, which must not touch
    // the tab itself.
    std::atomic<bool> over{false};
    QObject scope;
    // The tab lights up while the card is over it: the drop lands there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &scope, [&] {
        // The drag's picture lies under the pointer: ask the tab, not the window stack.
        if (tab->rect().contains(tab->mapFromGlobal(QCursor::pos())))
            over = true;
    });
    poll.start(20);

    runGesture(centreOf(view->cardStrip()->cardAt(0)), {{tabCentre, [&] { return over.load(); }}});
    // The drop is handled after the release, so the end of the gesture alone does not mean that
    // the item is pinned yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gestureDone && pinned(); }, 60000))
        << (gestureFailure.load() ? gestureFailure.load() : "not pinned");
    EXPECT_TRUE(gestureFailure.load() == nullptr) << gestureFailure.load();
    EXPECT_TRUE(QTest::qWaitFor([] { return !DragState::shared().draggedItemId(); }, 2000));
    // The drag never left the drawer, so unlike in the tests above it must not have closed, and
    // the drop must not count as one made elsewhere.
    EXPECT_EQ(closings, 0);
    EXPECT_NE(controller->contentWindow(), nullptr);
    EXPECT_FALSE(droppedElsewhere);
}

} // namespace
} // namespace sw
