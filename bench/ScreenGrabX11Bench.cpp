// Main-thread cost of a full-screen screenshot on a real X server: grabbing the whole desktop and
// cutting the screen from it. PNG encoding, hashing and the file write run on a worker.
#include "capture/CaptureTarget.h"
#include "capture/ScreenCaptureManager.h"
#include "platform/x11/X11ScreenCapturer.h"

#include <QGuiApplication>
#include <QScreen>
#include <benchmark/benchmark.h>

namespace {

void BM_FullScreenGrab(benchmark::State &state)
{
    sw::X11ScreenCapturer capturer;
    const sw::CaptureTarget target =
        sw::CaptureTarget::fromScreen(*QGuiApplication::primaryScreen());
    for (auto _ : state) {
        const sw::ScreenCapturer::Grab grab = capturer.grab(QRect(0, 0, 32767, 32767));
        const sw::CaptureResult result = sw::ScreenCaptureManager::captureFullScreen(
            sw::FrozenDesktop{grab.image, grab.error}, target);
        if (!result.succeeded()) {
            state.SkipWithError("the screen could not be grabbed");
            return;
        }
        benchmark::DoNotOptimize(result.image.constBits());
    }
    state.counters["pixels"] = double(target.frame.width()) * target.frame.height();
}
BENCHMARK(BM_FullScreenGrab)->Unit(benchmark::kMillisecond);

} // namespace
