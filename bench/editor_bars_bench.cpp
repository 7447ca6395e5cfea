// The editor's bottom bar on every keystroke, beside its target:
//   a refresh with a 1,000,000-unit selection in the body   < 1 ms
// A refresh counts the selected words (again whenever the text changed) and composes the
// information text with every part switched on.

#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "utils/string_util.h"

#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

// A chapter of prose: indented paragraphs, dialogue, the odd Latin word and emoji.
QString barsBenchChapter(qsizetype units)
{
    static const char16_t *const fragments[] = {
        u"\u3000\u3000", u"他推开门，", u"屋里一片寂静。", u"“你终于来了。”", u"她低声说道，", u"窗外下着雨",
        u"……", u"OK ", u"😀", u"\n", u"风吹过长街，", u"灯火一盏盏亮起。",
    };
    QRandomGenerator random(2026);
    QString out;
    out.reserve(units + 32);
    while (out.size() < units) out += QString::fromUtf16(fragments[random.bounded(int(std::size(fragments)))]);
    out.truncate(units);
    return out;
}

EditorBottomBarWidget::TextInput barsBenchInput()
{
    EditorBottomBarWidget::TextInput input;
    input.showSpeed = true;
    input.showPlan = true;
    input.showWordCount = true;
    input.numbers = {1234, 3600, 4000, 300, 3700, 800};
    CodeWordPlanEntity plan;
    plan.dailyTarget = 3000;
    input.plan = CodeWordPlanSnapshot(plan, 1500, 0, 0);
    input.chapterWordCount = 812345;
    input.feePer1kWords = 12.5;
    return input;
}

// The text changed (a keystroke): the selection's words are counted again.
void BM_BottomBarRefreshPerKeystroke(benchmark::State &state)
{
    const QString chapter = barsBenchChapter(1'000'050);
    EditorBottomBarWidget::TextInput input = barsBenchInput();
    for (auto _ : state) {
        input.selectionWords = StringUtil::getTextContentCountInRange(chapter, 25, 1'000'025);
        QString text = EditorBottomBarWidget::infoText(input);
        benchmark::DoNotOptimize(text);
    }
    state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_BottomBarRefreshPerKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Nothing of the body changed (the clock ticks): the count is reused.
void BM_BottomBarRefreshWithoutTextChange(benchmark::State &state)
{
    EditorBottomBarWidget::TextInput input = barsBenchInput();
    input.selectionWords = 654321;
    for (auto _ : state) {
        QString text = EditorBottomBarWidget::infoText(input);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BottomBarRefreshWithoutTextChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// ---- a pane's view, as the pane row makes it when the editor opens ----------------------------
//   one pane's view made and shown under the app's style sheet   < 16 ms
// (the title field's own style sheet once made a style per view: 61 ms in a UI stall).

#include "pages/book/panes/editor_body_widget.h"
#include "utils/theme_util.h"

#include <QApplication>
#include <QLineEdit>

namespace {

void BM_PaneViewBuild(benchmark::State &state)
{
    ThemeUtil::applyTheme();
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        auto *view = new EditorBodyWidget(QStringLiteral("bench_%1").arg(++n), &window);
        view->setGeometry(0, 0, 1000, 700);
        view->show();
        QApplication::processEvents();
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 16.0;
}
BENCHMARK(BM_PaneViewBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The first view of the process, as at the editor's first opening (run it alone:
// --benchmark_filter=FirstPaneView): whatever the toolkit makes once is in it.
void BM_FirstPaneViewBuild(benchmark::State &state)
{
    ThemeUtil::applyTheme();
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        auto *view = new EditorBodyWidget(QStringLiteral("bench_first"), &window);
        view->setGeometry(0, 0, 1000, 700);
        view->show();
        QApplication::processEvents();
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 16.0;
}
BENCHMARK(BM_FirstPaneViewBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
