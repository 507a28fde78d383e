// Export and import of the largest history the program keeps: 10,000 texts of 10-100 KB (a
// history file of about 550 MB, as bench_historylarge makes it), and the 3,000 texts of 100 KB
// whose export once could not be imported. Each export is imported into a fresh home through the
// Storage pane's actions (reading, checking, merging), then the history is saved. Opt-in, as it
// takes minutes and a few GB of disk:
//   STASHWELL_BENCH_LARGE=1 build/bin/bench_archivelarge
// The RSS counters are MiB of the whole process: VmRSS after the step, VmHWM during it.
#include "BenchHistory.h"
#include "ProcessFigures.h"
#include "core/ClipboardManager.h"
#include "core/CodableClipboardItem.h"
#include "core/ImageStore.h"
#include "core/JsonWriter.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/PinboardManager.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "shell/TransferActions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

using sw::bench::resetPeak;
using sw::bench::statusMiB;

bool enabled()
{
    return qEnvironmentVariableIntValue("STASHWELL_BENCH_LARGE") == 1;
}

struct Shape
{
    const char *name;
    int count;
    int length(int index) const
    {
        return count == 10000 ? 10 * 1024 + int((quint32(index) * 7919u) % (90 * 1024))
                              : 100 * 1000;
    }
};
const Shape Shapes[] = {{"10,000 texts of 10-100 KB", 10000}, {"3,000 texts of 100 KB", 3000}};

// One installation in a folder of its own; its history file is written before it starts.
struct Home
{
    QTemporaryDir dir;
    QString historyPath = dir.filePath(QStringLiteral("history.json"));
    sw::ManualScheduler scheduler;
    sw::UserDefaults defaults{dir.filePath(QStringLiteral("d.json"))};
    sw::SettingsManager settings{defaults, nullptr, nullptr};
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::ImageStore images{dir.path()};
    sw::RTFStore rtf{dir.path()};
    sw::LinkImageStore linkImages{dir.path()};
    sw::SilentLinkMetadataService links;
    std::unique_ptr<sw::ClipboardManager> manager;
    sw::PinboardManager pinboards{defaults};
    std::unique_ptr<sw::TransferActions> actions;

    explicit Home(const Shape *shape)
    {
        if (shape)
            writeHistory(*shape);
        manager = std::make_unique<sw::ClipboardManager>(
            sw::ClipboardServices{settings, pasteboard, workspace, scheduler, scheduler, images,
                                  rtf, linkImages, links, historyPath});
        actions = std::make_unique<sw::TransferActions>(
            sw::TransferTargets{*manager, pinboards, nullptr, images, rtf}, scheduler, scheduler);
    }

    // Item by item, so the generator never holds the history.
    void writeHistory(const Shape &shape)
    {
        QFile file(historyPath);
        file.open(QIODevice::WriteOnly);
        sw::JsonWriter w;
        w.raw("[");
        for (int i = 0; i < shape.count; ++i) {
            sw::ClipboardItem item;
            item.timestamp =
                QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(shape.count - i);
            item.content = sw::bench::proseText(i, shape.length(i));
            item.sourceApp =
                sw::SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
            if (i > 0)
                w.raw(",");
            w.restart();
            sw::CodableClipboardItem::fromItem(item).encode(w);
            file.write(w.bytes().data(), w.size());
            w.discardBytes();
        }
        file.write("]");
    }

    QString run(const std::function<void(sw::TransferActions::Done)> &start)
    {
        QString message;
        start([&message](const QString &m) { message = m; });
        scheduler.runPending();
        return message;
    }
};

QTemporaryDir &exports()
{
    static QTemporaryDir dir;
    return dir;
}

QString exportPath(int shape)
{
    return exports().filePath(QStringLiteral("export-%1.json").arg(shape));
}

void BM_ArchiveLargeExport(benchmark::State &state)
{
    if (!enabled()) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
        return;
    }
    const Shape &shape = Shapes[state.range(0)];
    state.SetLabel(shape.name);
    auto home = std::make_unique<Home>(&shape);
    malloc_trim(0);
    const double before = statusMiB("VmRSS");
    QString message;
    for (auto _ : state) {
        resetPeak();
        message = home->run([&](auto done) {
            home->actions->exportArchive(exportPath(int(state.range(0))), done);
        });
    }
    state.counters["history_MiB"] = before;
    state.counters["peak_MiB"] = statusMiB("VmHWM");
    state.counters["file_MiB"] =
        double(QFileInfo(exportPath(int(state.range(0)))).size()) / 1048576.0;
    if (!message.startsWith(QStringLiteral("Exported ")))
        state.SkipWithError(qPrintable(message));
}
BENCHMARK(BM_ArchiveLargeExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Into a fresh home: read, check, write the files, merge on the worker and swap; then the
// history's first save (which moves the texts out of the import's spill file).
void BM_ArchiveLargeImport(benchmark::State &state)
{
    if (!enabled()) {
        state.SkipWithError("set STASHWELL_BENCH_LARGE=1 to run");
        return;
    }
    const Shape &shape = Shapes[state.range(0)];
    state.SetLabel(shape.name);
    malloc_trim(0);
    auto home = std::make_unique<Home>(nullptr);
    QString message;
    double afterImport = 0, peakImport = 0;
    for (auto _ : state) {
        resetPeak();
        message = home->run([&](auto done) {
            home->actions->importArchive(exportPath(int(state.range(0))), done);
        });
        afterImport = statusMiB("VmRSS");
        peakImport = statusMiB("VmHWM");
        home->manager->saveNow();
    }
    state.counters["rss_after_import_MiB"] = afterImport;
    state.counters["peak_import_MiB"] = peakImport;
    state.counters["peak_with_save_MiB"] = statusMiB("VmHWM");
    state.counters["rss_after_save_MiB"] = statusMiB("VmRSS");
    if (home->manager->history().size() != shape.count)
        state.SkipWithError(qPrintable(message));
}
BENCHMARK(BM_ArchiveLargeImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
