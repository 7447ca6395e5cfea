// The memo body after a display preference changes, on a 50,000-character note with 20
// images, shown 900 x 800 and scrolled to its middle:
//
//   update -> restyled document -> reading position restored (next frame)   <= 60 ms
//
// One iteration switches between two preference sets (scale, line height, paragraph
// spacing and side margins all change) and runs the event loop until the restore ran.
// Counters: wall milliseconds p50/p99, cpu_ms (this thread) p50/p99, target_ms, and the
// largest drift of the top line (lines) over all iterations.

#include "core/async.h"
#include "pages/memo/memo_editor_components.h"
#include "pages/memo/memo_editor_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

qint64 memoStyleCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double memoStylePercentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// 500 lines of 99 characters and a line break (50,000 characters); every 25th line is
// followed by an image (20); some lines are headings or list items with an explicit size.
QString memoStyleNote()
{
    core::Json delta = core::Json::array();
    const std::string text = QStringLiteral("备忘录的正文在这里继续写下去，").repeated(7).left(99).toStdString();
    for (int i = 0; i < 500; ++i) {
        if (i % 50 == 10) {
            delta.push_back(core::Json{{"insert", text.substr(0, 30)}});
            delta.push_back(core::Json{{"insert", "\n"}, {"attributes", {{"header", 2}}}});
        } else if (i % 30 == 5) {
            delta.push_back(core::Json{{"insert", text}, {"attributes", {{"size", 18}}}});
            delta.push_back(core::Json{{"insert", "\n"}, {"attributes", {{"list", "ordered"}}}});
        } else {
            delta.push_back(core::Json{{"insert", text + "\n"}});
        }
        if (i % 25 == 12) {
            delta.push_back(core::Json{{"insert", {{"image", "memo-image://img" + std::to_string(i / 25)}}}});
            delta.push_back(core::Json{{"insert", "\n"}});
        }
    }
    return QString::fromStdString(delta.dump());
}

QList<MemoAssetEntity> memoStyleImages()
{
    QList<MemoAssetEntity> images;
    for (int i = 0; i < 20; ++i) {
        MemoAssetEntity asset;
        asset.id = QStringLiteral("img%1").arg(i);
        asset.noteId = QStringLiteral("bench");
        asset.width = 800;
        asset.height = 450;
        images << asset; // no file on this machine and never uploaded: framed placeholders
    }
    return images;
}

std::shared_ptr<MemoEditorSettings> memoStyleSettings()
{
    auto stored = std::make_shared<QString>();
    MemoEditorSettings::Dependencies d;
    d.readStored = [stored] { return *stored; };
    d.writeStored = [stored](QString json) -> QCoro::Task<> {
        *stored = json;
        co_return;
    };
    d.fontList = [] { return QList<DynamicFontEntity>(); };
    d.loadFont = [](DynamicFontEntity) -> QCoro::Task<> { co_return; };
    return std::make_shared<MemoEditorSettings>(d);
}

void settle(const std::function<bool()> &done)
{
    for (int i = 0; i < 1000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_MemoPreferenceChange(benchmark::State &state)
{
    const auto settings = memoStyleSettings();
    bool initialised = false;
    core::spawnDetached(
        [](std::shared_ptr<MemoEditorSettings> s, bool *done) -> QCoro::Task<> {
            co_await s->initialize();
            *done = true;
        }(settings, &initialised),
        QStringLiteral("bench"));
    settle([&] { return initialised; });

    // The controller outlives the view that shows it.
    RichTextController controller;
    QWidget window;
    window.resize(900, 800);
    controller.setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(memoStyleImages())});
    auto *editor = new MemoRichEditor(&controller, settings, &window);
    editor->setGeometry(0, 0, 900, 800);
    controller.load(memoStyleNote());
    window.show();
    settle([] { return false; });
    QScrollBar *bar = editor->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle([] { return false; });
    const auto topBlock = [&] {
        const int position = controller.positionAt(QPoint(int(editor->padding().left()) + 2, 1));
        return controller.document()->findBlock(position).blockNumber();
    };
    const int anchor = topBlock();

    MemoEditorPreferences a;
    MemoEditorPreferences b;
    b.displayScaleIndex = 3;
    b.lineHeightIndex = 2;
    b.paragraphSpacingIndex = 3;
    b.horizontalMarginIndex = 2;
    std::vector<double> wall, cpu;
    int drift = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        bool applied = false;
        const qint64 generationBefore = editor->appearanceGeneration();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu0 = memoStyleCpuNs();
        core::spawnDetached(
            [](std::shared_ptr<MemoEditorSettings> s, MemoEditorPreferences p, bool *done) -> QCoro::Task<> {
                co_await s->update(p);
                *done = true;
            }(settings, flip ? b : a, &applied),
            QStringLiteral("bench"));
        // The restore runs from the event loop after the restyle.
        settle([&] { return applied && editor->appearanceGeneration() > generationBefore; });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        cpu.push_back(double(memoStyleCpuNs() - cpu0) / 1e6);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        drift = std::max(drift, std::abs(topBlock() - anchor));
    }
    state.counters["p50_ms"] = memoStylePercentile(wall, 0.5);
    state.counters["p99_ms"] = memoStylePercentile(wall, 0.99);
    state.counters["cpu_p50_ms"] = memoStylePercentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = memoStylePercentile(cpu, 0.99);
    state.counters["target_ms"] = 60;
    state.counters["top_line_drift"] = drift;
}
BENCHMARK(BM_MemoPreferenceChange)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

} // namespace
