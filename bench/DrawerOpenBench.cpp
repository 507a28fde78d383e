// Opening the drawer over a history of 10,000 items: from the shortcut's action to a painted
// panel (the slide itself runs on virtual time here, so only real work is measured); and a
// repaint of the open drawer.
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

// The program on virtual time and memory platforms over the history in `data`, launched.
struct BenchApp
{
    BenchApp(const QTemporaryDir &dir, const QString &data)
        : defaults(dir.filePath(QStringLiteral("config/defaults.json")))
        , app(sw::PlatformServices{scheduler, scheduler, pasteboard, workspace, seen(defaults),
                                   nullptr, nullptr, data})
    {
        app.applicationDidFinishLaunching();
        scheduler.runPending();
    }

    static sw::UserDefaults &seen(sw::UserDefaults &d)
    {
        d.setValue(sw::AppDelegate::HasSeenWelcomeKey, true);
        return d;
    }

    sw::ManualScheduler scheduler;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults;
    sw::AppDelegate app;
};

void BM_OpenDrawerWith10000Items(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    sw::bench::writeTextHistory(data, 10000);
    BenchApp bench(dir, data);
    sw::ManualScheduler &scheduler = bench.scheduler;
    sw::AppDelegate &app = bench.app;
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

// A repaint of the open drawer's cards, as on each key of a search or each selection change:
// long texts in several scripts (accents, CJK, emoji), wrapped into the cards' lines.
void BM_RepaintDrawerOfLongTexts(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    {
        sw::ManualScheduler scheduler;
        sw::RTFStore rtf(data);
        sw::HistoryStore store(data + QStringLiteral("/history.json"), rtf, scheduler, scheduler);
        QList<sw::ClipboardItem> items;
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 200; ++i) {
            sw::ClipboardItem item;
            item.timestamp = start.addSecs(200 - i);
            item.content = sw::bench::proseText(i, 3000, sw::bench::ProseLetters::Mixed);
            items.append(item);
        }
        store.saveNow(items);
    }
    BenchApp bench(dir, data);
    sw::ManualScheduler &scheduler = bench.scheduler;
    sw::AppDelegate &app = bench.app;
    app.showDrawer();
    scheduler.advance(std::chrono::milliseconds(1000)); // virtual: the slide's frames
    QWidget *view = app.drawer()->contentWindow()->findChild<sw::ContentView *>();
    for (auto _ : state)
        benchmark::DoNotOptimize(view->grab());
}
BENCHMARK(BM_RepaintDrawerOfLongTexts)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
