// The floating pet over a page, beside its targets:
//   CPU while it animates for 10 s of wall time                  ≤ 2 % of one core
//   CPU in edge mode (a poster frame; only the 250 ms poll runs)   near 0
//     (cpu_share_pct: process CPU time ÷ wall time over the run)
//   editor keystroke to paint with the pet animating over the page   within 1 ms of
//     the same keystrokes without the pet (p50 and p95, wall and this thread's CPU)

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/pet/floating/pet_floating_entry.h"

#include <QApplication>
#include <QKeyEvent>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "pet_bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using FloatingCoordinator = petbench::StillCoordinator;

void floatingRun(benchmark::State &state, const QString &mode)
{
    FloatingCoordinator coordinator;
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    home.pet.hatchedAt = 1700000000000;
    home.assetVersion = QStringLiteral("quillo-v02");
    coordinator.value = home;
    coordinator.mode = mode;
    QWidget window;
    window.resize(1200, 800);
    auto *scope = new PetOverlayScope(new QWidget, &window, &coordinator);
    scope->setGeometry(0, 0, 1200, 800);
    window.show();
    scope->entry()->setWindowFacts({[] { return true; }, [] { return true; }});
    auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle(1500); // the art loads
    double share = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double c0 = petbench::processCpuMs();
        settle(10000);
        share = (petbench::processCpuMs() - c0) / double(wall.elapsed());
    }
    state.counters["cpu_share_pct"] = share * 100;
}

void BM_PetFloatingAnimating10s(benchmark::State &state)
{
    floatingRun(state, QStringLiteral("shown"));
}
BENCHMARK(BM_PetFloatingAnimating10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PetFloatingEdge10s(benchmark::State &state)
{
    floatingRun(state, QStringLiteral("edge"));
}
BENCHMARK(BM_PetFloatingEdge10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double floatingThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double floatingAt(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

// Chinese prose of about `size` units, in short paragraphs.
QString floatingChapter(qsizetype size)
{
    const QString paragraph = QStringLiteral("\u3000\u3000风吹过长街，灯火一盏盏亮起。“你终于来了。”她低声说道，窗外下着雨。\n");
    QString text;
    while (text.size() < size) text += paragraph;
    return text;
}

// A writer typing about 17 keys a second into a 50k-unit chapter of an editor field that
// fills the page, with the floating pet animating over it (Arg 1) or not there (Arg 0):
// from the key to the end of the field's first paint after it (a paint that only redraws
// under the pet's own frame does not count).
void BM_EditorKeystrokeToPaint(benchmark::State &state)
{
    const bool withPet = state.range(0) == 1;
    state.SetLabel(withPet ? "with the pet" : "without the pet");
    FloatingCoordinator coordinator;
    PetHomeEntity home;
    home.status = QStringLiteral("healthy");
    home.pet.hatchedAt = 1700000000000;
    home.assetVersion = QStringLiteral("quillo-v02");
    coordinator.value = home;
    coordinator.mode = withPet ? QStringLiteral("shown") : QStringLiteral("hidden");

    auto tab = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_1"));
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("第一章");
    tab->setSearchChapter(chapter);
    tab->setSettings(EditorTextSettings{});
    QWidget window;
    window.resize(1200, 800);
    auto *page = new QWidget;
    auto *field = new EditorTextField(page);
    field->setGeometry(0, 0, 1200, 800);
    field->setBackgroundColor(Qt::white);
    field->bindTab(tab);
    auto *scope = new PetOverlayScope(page, &window, &coordinator);
    scope->setGeometry(0, 0, 1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    scope->entry()->setWindowFacts({[] { return true; }, [] { return true; }});
    field->setFocus();
    const QString text = floatingChapter(50'000);
    tab->bodyController().setText(text, int(text.size() / 2));
    field->ensureCaretVisible();
    auto settle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    settle(1500); // the pet's art loads

    struct PaintWatch : QObject {
        QRect petArea; // in the viewport's coordinates
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !petArea.contains(static_cast<QPaintEvent *>(event)->rect()))
                painted = true;
            return false;
        }
    } watch;
    field->viewport()->installEventFilter(&watch);
    const QStringList keys = {QStringLiteral("字"), QStringLiteral("，"), QStringLiteral("他"), QStringLiteral("。")};
    std::vector<double> wall;
    std::vector<double> cpu;
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 240; ++i) {
            PetFloatingEntry *pet = scope->entry();
            watch.petArea = pet->isVisible() ? QRect(field->viewport()->mapFrom(&window, pet->mapTo(&window, QPoint(0, 0))), pet->size())
                                             : QRect();
            watch.painted = false;
            QElapsedTimer timer;
            timer.start();
            const double c0 = floatingThreadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, keys[i % keys.size()]);
            QApplication::sendEvent(field, &press);
            while (!watch.painted && timer.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(floatingThreadCpuMs() - c0);
            if (!watch.painted) ++missed;
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        }
    }
    state.counters["p50_ms"] = floatingAt(wall, 0.5);
    state.counters["p95_ms"] = floatingAt(wall, 0.95);
    state.counters["cpu_p50_ms"] = floatingAt(cpu, 0.5);
    state.counters["cpu_p95_ms"] = floatingAt(cpu, 0.95);
    state.counters["pet_shown"] = scope->entry()->isVisible() ? 1 : 0;
    state.counters["missed"] = missed;
    field->viewport()->removeEventFilter(&watch);
    tab->onClose();
}
BENCHMARK(BM_EditorKeystrokeToPaint)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
