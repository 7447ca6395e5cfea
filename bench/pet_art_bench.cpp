// The pet's art from the shipped pack: composing an animation with a hat and a chest
// outfit from a cold cache (unzip, JSON, dressing, pictures, parsing), the same request
// when it is cached, drawing one frame at 240 pixels, and a repaint of the art when the
// frame did not change.
//
// Targets: cold ≤ 60 ms wall with ≤ 2 ms of it on the UI thread (the rest on the worker
// pool), warm ≤ 10 µs, a frame ≤ 1 ms at 240 px, a repaint without a new frame ≤ 50 µs.
// "CPU" is the UI thread's time except where the name says process.

#include "core/async.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_art.h"
#include "widget/lottie_composition.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <stdexcept>

namespace {

// Lets the event loop run (sleeping, not spinning: the UI thread's time is measured) until
// `done` holds or `limitMs` passed.
bool waitFor(const std::function<bool()> &done, int limitMs = 10000)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

PetComposition loadNow(const char *animation, const char *head, const char *chest)
{
    PetComposition result;
    bool done = false;
    bool failed = false;
    core::spawnDetached(
        [](QString a, QString h, QString c, PetComposition *out, bool *finished, bool *error) -> QCoro::Task<> {
            try {
                QCoro::Task<PetComposition> loading = PetAssets::load(a, h, c);
                *out = co_await std::move(loading);
            } catch (...) {
                *error = true;
            }
            *finished = true;
        }(animation, head, chest, &result, &done, &failed),
        QStringLiteral("bench"));
    waitFor([&done] { return done; });
    if (failed || !result) throw std::runtime_error("the pet art did not load");
    return result;
}

void BM_PetArtColdComposition(benchmark::State &state)
{
    for (auto _ : state) {
        PetAssets::release();
        benchmark::DoNotOptimize(loadNow("happy", "ink-beret", "ink-bow").get());
    }
    PetAssets::release();
}
BENCHMARK(BM_PetArtColdComposition)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PetArtColdComposition)->Name("BM_PetArtColdComposition/process")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MeasureProcessCPUTime();

void BM_PetArtWarmComposition(benchmark::State &state)
{
    loadNow("happy", "ink-beret", "ink-bow");
    for (auto _ : state) benchmark::DoNotOptimize(loadNow("happy", "ink-beret", "ink-bow").get());
    PetAssets::release();
}
BENCHMARK(BM_PetArtWarmComposition)->Unit(benchmark::kMicrosecond);

void BM_PetArtFrame(benchmark::State &state)
{
    const PetComposition composition = loadNow("happy", "ink-beret", "ink-bow");
    LottieComposition drawn(composition, {.assetPath = {}, .width = 240, .devicePixelRatio = double(state.range(0))});
    const int frames = composition->totalFrames;
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % frames;
        drawn.showProgress((double(frame) + 0.5) / frames);
        benchmark::DoNotOptimize(drawn.image().constBits());
    }
    PetAssets::release();
}
BENCHMARK(BM_PetArtFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PetArtRepaintUnchanged(benchmark::State &state)
{
    PetArtInputs inputs;
    inputs.animation = QStringLiteral("idle");
    inputs.still = true;
    inputs.size = 240;
    PetArt art(inputs);
    art.show();
    if (!waitFor([&art] { return art.hasComposition(); })) throw std::runtime_error("the pet art did not load");
    QImage target(240, 240, QImage::Format_ARGB32_Premultiplied);
    art.render(&target);
    for (auto _ : state) {
        art.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    PetAssets::release();
}
BENCHMARK(BM_PetArtRepaintUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
