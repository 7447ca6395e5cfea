// The font manager with 2,000 installed fonts, beside its targets:
//   opening it (built, laid out and first painted)       < 150 ms
//   filtering on a search keystroke                        < 5 ms
// Wall time and the process's CPU time (UseRealTime; the "cpu_ms" counter is the
// process's CPU time per iteration, the editor's own work on a shared machine).

#include "bench_support.h"

#include "core/channels/desktop_font_list.h"
#include "pages/book/settings/font_manage_dialog.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// Times a font panel being opened and reacting to typed searches, against a made-up platform list
// of 2,000 entries. Both benchmarks share a one-time setup that opens the settings store, installs
// that list and then refreshes the fonts. Each reads the CPU clock around its measured step and
// reports the mean.
class ManyFonts final : public core::DesktopFontListPlatform {
public:
    QCoro::Task<QVariant> getFontEntries() override
    {
        QVariantList list;
        for (int i = 0; i < 2000; ++i) {
            QVariantMap m;
            m.insert(QStringLiteral("fontFamily"), QStringLiteral("Bench Family %1").arg(i));
            m.insert(QStringLiteral("fontName"), i % 3 == 0 ? QStringLiteral("测试字体 %1").arg(i)
                                                            : QStringLiteral("Bench Sans %1").arg(i));
            list << m;
        }
        co_return list;
    }
};

// Sums the CPU time of all threads and leaves out waiting; 2 s and 500,000,000 ns give 2,500 ms.
double fontBenchCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void fontBenchSetUp()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the flag keeps the setup to one pass per process.
    static bool ready = false;
    if (ready) return;
    ready = true;
    bench::runTask(HiveUtil::init());
    core::DesktopFontListPlatform::setInstance(std::make_shared<ManyFonts>());
    bench::runTask(ThemeUtil::refreshAllFontList());
}

void BM_FontManagerOpen(benchmark::State &state)
{
    fontBenchSetUp();
    QWidget window;
    window.resize(1200, 800);
    window.show();
    double cpu = 0;
    for (auto _ : state) {
        const double start = fontBenchCpuMs();
        auto *panel = new FontManagePanel([] {});
        panel->setParent(&window);
        panel->move(0, 0);
        // Has to follow setParent(), which hides the widget.
        panel->show();
        QImage frame(panel->size(), QImage::Format_ARGB32_Premultiplied);
        // Paints into the image at once, so layout and first paint fall inside the measured span
        // without waiting for the event loop.
        panel->render(&frame);
        cpu += fontBenchCpuMs() - start;
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        // Kept out of both clocks; without it the panels would pile up as children of the window.
        delete panel;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["target_ms"] = 150;
    state.counters["fonts"] = double(ThemeUtil::allFontList().size());
}
BENCHMARK(BM_FontManagerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FontManagerSearchKeystroke(benchmark::State &state)
{
    fontBenchSetUp();
    FontManagePanel panel([] {});
    panel.resize(panel.size());
    panel.show();
    const QStringList typed = {QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("ben"),
                               QStringLiteral("bench s"), QStringLiteral("测试"), QString()};
    int next = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = fontBenchCpuMs();
        // The index wraps after six texts, so the seventh iteration types "b" again. Neighbouring
        // texts differ, even across the wrap.
        panel.searchField()->setText(typed[next++ % typed.size()]);
        QCoreApplication::processEvents();
        cpu += fontBenchCpuMs() - start;
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_FontManagerSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
