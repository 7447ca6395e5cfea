// Drawing one frame of the sync button's turning arrows (18 pixels wide, at device
// pixel ratios 1 and 2), as a running sync does on every frame that changes.
//
// Target: under 1 ms per drawn frame, so the three buttons a window can show (top bar,
// editor, data sync dialog) turn at 30 frames a second without taking a noticeable share
// of the UI thread the editor types on. A control gives the cost of a frame that did not
// change (nothing is drawn).

#include "widget/lottie_composition.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<LottieComposition> loadedArrows(QObject *context, double ratio)
{
    auto composition = std::make_unique<LottieComposition>(
        LottieComposition::Params{.assetPath = QStringLiteral("assets/anim/sync.json"), .width = 18,
                                  .devicePixelRatio = ratio},
        context);
    for (int i = 0; i < 100 && !composition->isLoaded() && !composition->failed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!composition->isLoaded()) throw std::runtime_error("the animation did not load");
    return composition;
}

void BM_LottieDrawFrame(benchmark::State &state)
{
    QObject context;
    auto arrows = loadedArrows(&context, double(state.range(0)));
    const int frames = arrows->totalFrames();
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % frames;
        arrows->seek(frame);
        benchmark::DoNotOptimize(arrows->image().constBits());
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_LottieDrawFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_LottieUnchangedFrame(benchmark::State &state)
{
    QObject context;
    auto arrows = loadedArrows(&context, 1.0);
    arrows->seek(5);
    for (auto _ : state) {
        arrows->seek(5);
        benchmark::DoNotOptimize(arrows->renderCount());
    }
}
BENCHMARK(BM_LottieUnchangedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
