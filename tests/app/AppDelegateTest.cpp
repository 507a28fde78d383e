/*
 * Runs the whole application object on in-memory platform services and a manual clock, then shuts
 * it down and starts it again to see what was kept. Settings and data live in one temporary
 * directory that outlasts each launch, so a second launch() reads what the first wrote. The
 * pasteboard outlives the application object too, with its last content.
 */
#include "core/ClipboardManager.h"
#include "core/HistoryStore.h"
#include "core/Pinboard.h"
#include "core/PinboardManager.h"
#include "core/SettingsManager.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "shell/AppDelegate.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

class AppDelegateTest : public ::testing::Test
{
protected:
    // The UserDefaults object is replaced here, and a running AppDelegate was built on the old
    // one, so reset that delegate before launching again.
    std::unique_ptr<AppDelegate> launch()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        auto delegate = std::make_unique<AppDelegate>(PlatformServices{
            scheduler, scheduler, pasteboard, workspace, *defaults, nullptr, nullptr, dir.filePath(QStringLiteral("data"))});
        delegate->applicationDidFinishLaunching();
        scheduler.runPending();
        return delegate;
    }

    void copyText(const QString &text)
    {
        PasteboardContent c;
        c.setString(PasteboardType::String, text);
        pasteboard.simulateCopy(c);
        // Moves the clock far enough for the copy to reach the history, so callers can read the
        // new item as first() straight away.
        scheduler.advance(500ms);
    }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(AppDelegateTest, PinnedItemsSurviveTheSizeCapAndStaleIdsArePrunedAtLaunch)
{
    auto app = launch();
    ClipboardManager &clipboard = app->clipboardManager();
    // Copied first, so it is the oldest item and the one a plain cap of 2 would drop. The later
    // copies make three items, and the unpinned "older" has to go instead.
    copyText(QStringLiteral("pinned"));
    const QUuid pinned = clipboard.history().first().id;
    Pinboard favourites;
    favourites.name = QStringLiteral("Favorites");
    favourites.color = PinboardColor::Blue;
    favourites.itemIds = {pinned, QUuid::createUuid()}; // the second id is in no history
    app->pinboardManager().appendPinboard(favourites);
    app->settingsManager().setMaxHistorySize(2);
    copyText(QStringLiteral("older"));
    copyText(QStringLiteral("newer"));
    ASSERT_EQ(clipboard.history().size(), 2);
    EXPECT_EQ(clipboard.history().first().content, QStringLiteral("newer"));
    EXPECT_EQ(clipboard.history().last().id, pinned);

    app->applicationWillTerminate();
    app.reset();
    app = launch();
    EXPECT_EQ(app->pinboardManager().pinboards().first().itemIds, QList<QUuid>{pinned});
}

TEST_F(AppDelegateTest, EmptyHistoryPrunesNothingAndTerminationSavesAtOnce)
{
    auto app = launch();
    Pinboard board;
    // Nothing has been copied, so no history item matches this id. Pruning against the empty
    // history would wipe the board.
    board.itemIds = {QUuid::createUuid()};
    app->pinboardManager().appendPinboard(board);
    app.reset();
    app = launch();
    EXPECT_EQ(app->pinboardManager().pinboards().first().itemIds.size(), 1);

    copyText(QStringLiteral("kept at quit"));
    app->applicationWillTerminate();
    // The file is read without another clock step, so the text must already be on disk when
    // applicationWillTerminate() returns.
    QFile history(dir.filePath(QStringLiteral("data/history.json")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_TRUE(history.readAll().contains("kept at quit"));
}

} // namespace
} // namespace sw

namespace sw {
namespace {

TEST_F(AppDelegateTest, ClearOnQuitKeepsOnlyPinnedItems)
{
    auto app = launch();
    copyText(QStringLiteral("pinned"));
    Pinboard board;
    board.itemIds = {app->clipboardManager().history().first().id};
    app->pinboardManager().appendPinboard(board);
    copyText(QStringLiteral("forgotten"));
    app->settingsManager().setClearOnQuit(true);
    app->applicationWillTerminate();
    app.reset();
    pasteboard.simulateCopy(PasteboardContent()); // or the next launch would capture it again
    app = launch();
    ASSERT_EQ(app->clipboardManager().history().size(), 1);
    EXPECT_EQ(app->clipboardManager().history().first().content, QStringLiteral("pinned"));
}

} // namespace
} // namespace sw
