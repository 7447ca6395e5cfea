#include "desktop_font_list/desktop_font_list_plugin.h"

#include <benchmark/benchmark.h>

// The font list is built on the UI thread at every call; this is what one call costs.
static void BM_HostFontEntries(benchmark::State &state)
{
    for (auto _ : state) {
        auto entries = host::DesktopFontListPlugin::fontEntries();
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_HostFontEntries)->Unit(benchmark::kMillisecond);

static void BM_CleanFontName(benchmark::State &state)
{
    const QString name = QStringLiteral("Hiragino Sans GB W3 Plain:1.0 Bold");
    for (auto _ : state) benchmark::DoNotOptimize(host::DesktopFontListPlugin::cleanFontName(name));
}
BENCHMARK(BM_CleanFontName);
