// Main-thread cost of capturing an 8 MB PNG: examining the clipboard, and later adding the built
// item. Hashing, caption and the file write run on a worker and are not timed here.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/ImageUtils.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <deque>

namespace {

// Keeps worker tasks until the benchmark runs them outside the timed region.
class DeferringScheduler : public sw::ManualScheduler
{
public:
    void background(Task task) override { workers.push_back(std::move(task)); }
    void runWorkers()
    {
        while (!workers.empty()) {
            auto task = std::move(workers.front());
            workers.pop_front();
            task();
        }
    }
    std::deque<Task> workers;
};

QByteArray eightMegabytePNG()
{
    // Noise does not compress, so the PNG is about as large as its pixels.
    QImage image(1450, 1450, QImage::Format_ARGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random->generate();
    }
    return sw::ImageUtils::encodePNG(image);
}

void BM_CaptureLargePNGOnMainThread(benchmark::State &state)
{
    QTemporaryDir dir;
    DeferringScheduler scheduler;
    sw::UserDefaults defaults(dir.filePath(QStringLiteral("d.json")));
    sw::SettingsManager settings(defaults, nullptr, nullptr);
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::ImageStore images(dir.path());
    sw::RTFStore rtf(dir.path());
    sw::LinkImageStore linkImages(dir.path());
    sw::SilentLinkMetadataService links;
    sw::ClipboardManager manager(
        sw::ClipboardServices{settings, pasteboard, workspace, scheduler, scheduler, images, rtf,
                              linkImages, links, dir.filePath(QStringLiteral("history.json"))});
    const QByteArray png = eightMegabytePNG();
    state.counters["png_bytes"] = double(png.size());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sw::PasteboardContent content;
        content.setData(sw::PasteboardType::PNG,
                        png + QByteArray::number(n++)); // a new image each time
        pasteboard.simulateCopy(content);
        state.ResumeTiming();

        manager.checkForChanges(); // the poll's turn

        state.PauseTiming();
        scheduler.runWorkers();
        state.ResumeTiming();

        scheduler.runPending(); // the turn that adds the finished item

        state.PauseTiming();
        scheduler.runWorkers(); // nothing is written in the timed region
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureLargePNGOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
