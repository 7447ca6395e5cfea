// The pet scene's raised card, beside its targets:
//   a raised PetPaper of 416 × 200 painted again with its blurred shade kept   ≤ 0.2 ms
//   its first paint, which draws and blurs the shade                          ≤ 3 ms
//     (cpu_ms: CPU time per paint; the benchmark's time column is wall time)

#include "pages/pet/kit/pet_scene_kit.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void paintInto(QWidget &paper, QImage &target)
{
    QPainter p(&target);
    paper.render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
}

void BM_PetPaperRaisedWarmPaint(benchmark::State &state)
{
    PetPaper paper(new QLabel(QStringLiteral("凸起的纸片")), QMargins(12, 12, 12, 12), 12, false);
    paper.resize(416, 200 + PetPaper::kRaisedStrip);
    QImage target(paper.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    paintInto(paper, target); // builds the shade once
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = cpuMs();
        paintInto(paper, target);
        cpu += cpuMs() - c0;
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
    state.counters["shade_builds"] = paper.shadeBuilds();
}
BENCHMARK(BM_PetPaperRaisedWarmPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PetPaperRaisedFirstPaint(benchmark::State &state)
{
    QImage target(416, 200 + PetPaper::kRaisedStrip, QImage::Format_ARGB32_Premultiplied);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PetPaper paper(new QLabel(QStringLiteral("凸起的纸片")), QMargins(12, 12, 12, 12), 12, false);
        paper.resize(target.size());
        target.fill(Qt::white);
        state.ResumeTiming();
        const double c0 = cpuMs();
        paintInto(paper, target);
        cpu += cpuMs() - c0;
    }
    state.counters["cpu_ms"] = cpu / state.iterations();
}
BENCHMARK(BM_PetPaperRaisedFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
