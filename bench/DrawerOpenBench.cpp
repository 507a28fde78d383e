// Opening the drawer over a history of 10,000 items: from the shortcut's action to a painted
// panel (the slide itself runs on virtual time here, so only real work is measured).
#include "BenchHistory.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/ContentView.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "shell/AppDelegate.h"
#include "shell/DrawerController.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_OpenDrawerWith10000Items(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    sw::bench::writeTextHistory(data, 10000);
    sw::ManualScheduler scheduler;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults(dir.filePath(QStringLiteral("config/defaults.json")));
    defaults.setValue(sw::AppDelegate::HasSeenWelcomeKey, true);
    sw::AppDelegate app(sw::PlatformServices{scheduler, scheduler, pasteboard, workspace, defaults,
                                             nullptr, nullptr, data});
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
