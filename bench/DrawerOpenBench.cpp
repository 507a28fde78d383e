// Opening the drawer over a history of 10,000 items: from the shortcut's action to a painted
// panel (the slide itself runs on virtual time here, so only real work is measured).
#include "core/ClipboardItem.h"
#include "core/HistoryStore.h"
#include "core/RTFStore.h"
#include "drawer/ContentPanel.h"
#include "drawer/ContentView.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void writeHistory(const QString &dataDir, int count)
{
    sw::ManualScheduler scheduler;
    sw::RTFStore rtf(dataDir);
    sw::HistoryStore store(dataDir + QStringLiteral("/history.json"), rtf, scheduler, scheduler);
    QList<sw::ClipboardItem> items;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        sw::ClipboardItem item;
        item.timestamp = start.addSecs(count - i);
        item.content = QStringLiteral("Item %1: the quick brown fox jumps over the lazy dog").arg(i);
        items.append(item);
    }
    store.saveNow(items);
}

void BM_OpenDrawerWith10000Items(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    writeHistory(data, 10000);
    sw::ManualScheduler scheduler;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults(dir.filePath(QStringLiteral("config/defaults.json")));
    defaults.setValue(sw::AppDelegate::HasSeenWelcomeKey, true);
    sw::AppDelegate app(sw::PlatformServices{scheduler, scheduler, pasteboard, workspace, defaults, nullptr,
                                             nullptr, data});
    app.applicationDidFinishLaunching();
    scheduler.runPending();
    for (auto _ : state) {
        app.showDrawer();
        scheduler.advance(std::chrono::milliseconds(120)); // virtual: the slide's frames
        QWidget *view = app.drawer()->contentWindow()->findChild<sw::ContentView *>();
        benchmark::DoNotOptimize(view->grab());

        state.PauseTiming();
        app.hideDrawer();
        scheduler.advance(std::chrono::milliseconds(1000));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDrawerWith10000Items)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
