// The editor configuration: the full load at start-up (target below 5 ms) and one setter
// with its notification while four editor panes listen (target below 0.2 ms).

#include "pages/book/appearance/editor_config_logic.h"
#include "utils/hive_util.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// A signed-in account; no sound player, editor, word index or display lock behind it.
class BenchNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return true; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return 7; }
    qint64 sessionGeneration() const override { return 1; }
    void setKeepAwake(bool) override {}
};

// A store as a long-time author leaves it: every key written, six own colours, 500 own
// sensitive words and a cloud list of 200 words.
void prepareStore()
{
    static const bool prepared = [] {
        QCoro::waitFor(HiveUtil::init());
        auto first = std::make_shared<EditorConfigLogic>(std::make_shared<BenchNeighbours>());
        first->onInit();
        for (int i = 0; i < 6; ++i) first->addDiyFontColor(QColor(10 * i, 20, 30));
        QStringList words;
        for (int i = 0; i < 500; ++i) words << QStringLiteral("敏感词%1").arg(i);
        first->setDiySensitiveList(words);
        EditorSensitiveWordListEntity cloud;
        cloud.enabled = true;
        cloud.limit = 500;
        for (int i = 0; i < 200; ++i)
            cloud.items.append({i + 1, QStringLiteral("云端词%1").arg(i), QStringLiteral("2026-01-05 09:00:00")});
        first->updateCloudSensitiveWordList(cloud);
        first->onClose();
        QCoro::waitFor(HiveUtil::flush());
        return true;
    }();
    Q_UNUSED(prepared);
}

} // namespace

static void BM_EditorConfigFullLoad(benchmark::State &state)
{
    prepareStore();
    auto neighbours = std::make_shared<BenchNeighbours>();
    for (auto _ : state) {
        auto config = std::make_shared<EditorConfigLogic>(neighbours);
        config->onInit();
        benchmark::DoNotOptimize(config->cloudSensitiveWords()->size());
        state.PauseTiming();
        config->onClose();
        config.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorConfigFullLoad)->Unit(benchmark::kMillisecond);

// Four panes re-read the members their text style is built from on every change.
static void runSetterWithPanes(benchmark::State &state, bool layoutSetter)
{
    prepareStore();
    auto config = std::make_shared<EditorConfigLogic>(std::make_shared<BenchNeighbours>());
    config->onInit();
    qint64 seen = 0;
    for (int pane = 0; pane < 4; ++pane) {
        QObject::connect(config.get(), &EditorConfigLogic::changed, [&seen, c = config.get()] {
            seen += c->currentFontColor().rgba() + c->bodyFontPixelSize() + qint64(c->rowSpacingFactor() * 10)
                + qint64(c->horizontalPadding(1200)) + c->emptyRowCount() + (c->isShowWordCount() ? 1 : 0);
        });
        QObject::connect(config.get(), &EditorConfigLogic::editorTextLayoutRevisionChanged,
                         [&seen](int revision) { seen += revision; });
    }
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (layoutSetter) config->setFontSizeIndex(i % 2 ? 10 : 11);
        else config->setBottomMarginIndex(i % 80);
        if (i % 1000 == 0) {
            // Let the store commit what queued up, outside the measurement.
            state.PauseTiming();
            QCoro::waitFor(HiveUtil::flush());
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(seen);
    QCoro::waitFor(HiveUtil::flush());
    config->onClose();
}

static void BM_EditorConfigSetterWithFourPanes(benchmark::State &state)
{
    runSetterWithPanes(state, false);
}
BENCHMARK(BM_EditorConfigSetterWithFourPanes)->Unit(benchmark::kMicrosecond);

static void BM_EditorConfigTextLayoutSetterWithFourPanes(benchmark::State &state)
{
    runSetterWithPanes(state, true);
}
BENCHMARK(BM_EditorConfigTextLayoutSetterWithFourPanes)->Unit(benchmark::kMicrosecond);
