// The main page built from nothing: the left bar with the user card, the menu and the
// bottom actions, and six tab pages (stand-ins here, so the figure is the page's own),
// laid out at 1150 × 800 and painted once.
//
// Target: built, laid out and painted in under 100 ms.

#include "bench_support.h"
#include "pages/main/logics/main_page_logic.h"
#include "pages/main/main_page.h"
#include <QLabel>
#include "utils/hive_util.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using bench::runTask;

// The page's services stay quiet: no network, no hot keys, no backups.
class BenchMainPageNeighbours final : public MainPageNeighbours {
public:
    void restoreGuestMigration() override {}
    void showLaunchPromotion(QSize, double) override {}
    void refreshUserInfo() override {}
    void checkVersionUpgrade() override {}
    void runDailyBackup() override {}
    void checkDeviceStatus() override {}
    QCoro::Task<> registerGlobalHotKey() override { co_return; }
    QCoro::Task<> unregisterAllHotKeys() override { co_return; }
};

void BM_MainPageBuildWithAPlainFirstTab(benchmark::State &state)
{
    if (!HiveUtil::isOpen()) runTask(HiveUtil::init());
    MainPage::setTabFactory(0, [] { return new QLabel(MainPage::menuLabel(0)); });
    auto neighbours = std::make_shared<BenchMainPageNeighbours>();
    QImage target(1150, 800, QImage::Format_ARGB32_Premultiplied);
    {
        // The fonts, icons and the painter's first use belong to the program's start.
        MainPage warm(neighbours);
        warm.resize(target.size());
        warm.render(&target);
    }
    for (auto _ : state) {
        MainPage page(neighbours);
        page.resize(target.size());
        page.render(&target);
        if (page.tabs() == nullptr) state.SkipWithError("no tabs");
    }
}
BENCHMARK(BM_MainPageBuildWithAPlainFirstTab)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
