// The typing effect at the caret: what one frame of each effect costs, what the overlay
// spends per keystroke finding what was typed, and how long a keystroke takes to reach
// the screen while an effect plays. Each benchmark times its samples itself and reports
// percentiles in milliseconds (or microseconds) beside the target, wall and CPU time:
//
//   one frame of each effect, painted at device pixel ratio 2    p99 < 0.5 ms
//   (after the first keystroke's effect has made the cached images)
//   detection of the typed text per keystroke (1M units)         p99 < 20 µs
//   keystroke to paint with an effect playing (200k units)       p95 < 16 ms

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/effects/typing_effect_overlay.h"
#include "pages/book/effects/typing_effect_painter.h"
#include "pages/book/panes/editor_body_tab_logic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Chinese prose in short indented paragraphs with dialogue, like a chapter.
QString chapterText(qsizetype size)
{
    static const char16_t *const pieces[] = {
        u"他推开门，", u"屋里一片寂静。", u"“你终于来了。”", u"她低声说道，", u"窗外下着雨", u"……", u"李四",
        u"王五", u"青色玉佩", u"风吹过长街，", u"灯火一盏盏亮起。", u"不太平", u"OK ",
    };
    QRandomGenerator random(12345);
    QString out;
    out.reserve(size + 64);
    int sinceBreak = 0;
    while (out.size() < size) {
        if (sinceBreak > 40 && random.bounded(4) == 0) {
            out += QStringLiteral("\n\u3000\u3000");
            sinceBreak = 0;
        }
        const QString piece = QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
        out += piece;
        sinceBreak += int(piece.size());
    }
    out.truncate(size);
    return out;
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Wall time and this thread's CPU time of each sample, in the benchmark's unit: on a
// shared machine the wall time includes other programs' turns; the CPU time is ours.
class Samples {
public:
    explicit Samples(double unitNs) : m_unitNs(unitNs) {}
    void start()
    {
        m_timer.start();
        m_cpu = threadCpuNs();
    }
    void stop()
    {
        m_wall.push_back(double(m_timer.nsecsElapsed()) / m_unitNs);
        m_cpuTime.push_back(double(threadCpuNs() - m_cpu) / m_unitNs);
    }
    // A sample measured elsewhere (wall and CPU in nanoseconds).
    void add(qint64 wallNs, qint64 cpuNs)
    {
        m_wall.push_back(double(wallNs) / m_unitNs);
        m_cpuTime.push_back(double(cpuNs) / m_unitNs);
    }
    double cpuAt(double q) const { return at(m_cpuTime, q); }
    static double at(std::vector<double> v, double q)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
    }
    void report(benchmark::State &state, const char *unit, double target) const
    {
        const std::string u(unit);
        state.counters["p50_" + u] = at(m_wall, 0.50);
        state.counters["p95_" + u] = at(m_wall, 0.95);
        state.counters["p99_" + u] = at(m_wall, 0.99);
        state.counters["cpu_p50_" + u] = at(m_cpuTime, 0.50);
        state.counters["cpu_p95_" + u] = at(m_cpuTime, 0.95);
        state.counters["cpu_p99_" + u] = at(m_cpuTime, 0.99);
        state.counters["target_" + u] = target;
        state.counters["samples"] = double(m_wall.size());
    }

private:
    double m_unitNs;
    QElapsedTimer m_timer;
    qint64 m_cpu = 0;
    std::vector<double> m_wall;
    std::vector<double> m_cpuTime;
};

// A pane's body field in a shown window with the typing effect over it, as the pane
// view builds them.
class Pane {
public:
    explicit Pane(const QString &text, TypingEffectType effect)
    {
        tab = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_1"));
        ChapterEntity chapter;
        chapter.id = QStringLiteral("c1");
        chapter.bookId = QStringLiteral("b1");
        chapter.title = QStringLiteral("第一章");
        tab->setSearchChapter(chapter);
        tab->setSettings(EditorTextSettings{});
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        field = new EditorTextField(window.get());
        field->setGeometry(0, 0, 1000, 800);
        field->setBackgroundColor(Qt::white);
        field->bindTab(tab);
        // Listeners run in the order they subscribed: the overlay's detection sits
        // between these two marks.
        before = tab->bodyController().listeners().listen([this] {
            markWall.start();
            markCpu = threadCpuNs();
        });
        overlay = new TypingEffectOverlay(field, tab->bodyController());
        after = tab->bodyController().listeners().listen([this] {
            if (!recording) return;
            detection.add(markWall.nsecsElapsed(), threadCpuNs() - markCpu);
        });
        overlay->setGeometry(field->viewport()->rect());
        overlay->setTextStyle(QColor(0x25, 0x2A, 0x38), field->settings().contentFont());
        overlay->setEffect(effect);
        window->show();
        QApplication::setActiveWindow(window.get());
        field->setFocus();
        tab->bodyController().setText(text, int(text.size() / 2));
        field->ensureCaretVisible();
        settle();
    }

    ~Pane()
    {
        before.cancel();
        after.cancel();
        window.reset();
        tab->onClose();
    }

    void key(const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }

    // Runs the event loop until nothing is left to do now.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    std::shared_ptr<EditorBodyTabLogic> tab;
    std::unique_ptr<QWidget> window;
    EditorTextField *field = nullptr;
    TypingEffectOverlay *overlay = nullptr;
    EditorChangeNotifier::Subscription before;
    EditorChangeNotifier::Subscription after;
    QElapsedTimer markWall;
    qint64 markCpu = 0;
    bool recording = false;
    Samples detection{1e3};
};

const QStringList kKeys = {QStringLiteral("字"), QStringLiteral("，"), QStringLiteral("他"), QStringLiteral("。")};

// One frame of an effect where the overlay repaints it: its box cleared and painted, on
// a backing store of ratio 2, at progress values spread over the whole effect.
void BM_EffectFrameAtRatio2(benchmark::State &state)
{
    const auto effect = TypingEffectType(state.range(0));
    state.SetLabel(typing_effect::name(effect).toStdString());
    const QRectF overlay(0, 0, 1000, 800);
    QImage store(1000 * 2, 800 * 2, QImage::Format_ARGB32_Premultiplied);
    store.setDevicePixelRatio(2);
    store.fill(Qt::white);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(18);
    Samples samples(1e6);
    // The frames are drawn from cached images (whole frames for the effects without a
    // seed, particles by size for the others): the first keystroke's effect makes them.
    // One untimed cycle of 60 frames goes first, its slowest frame reported on its own.
    Samples firstCycle(1e6);
    quint32 seed = 1;
    for (auto _ : state) {
        for (int i = -60; i < 2000; ++i) {
            TypingEffectFrame frame;
            frame.effect = effect;
            frame.progress = ((i + 60) % 60) / 60.0;
            // Mostly inside, some at the overlay's edges where clipping cuts in.
            const int at = std::abs(i);
            frame.origin = QPointF(36 + (at * 37) % 928, 36 + (at * 53) % 728);
            frame.fontColor = QColor(0x25, 0x2A, 0x38);
            frame.font = font;
            frame.glyph = QStringLiteral("墨");
            frame.seed = seed = seed * 1103515245u + 12345u;
            const QRect box = TypingEffectPainter::effectBounds(*frame.origin).toAlignedRect().adjusted(-2, -2, 2, 2);
            Samples &into = i < 0 ? firstCycle : samples;
            into.start();
            {
                QPainter p(&store);
                p.setRenderHint(QPainter::Antialiasing);
                p.setClipRect(box);
                p.fillRect(box, Qt::white);
                TypingEffectPainter(frame).paint(p, overlay);
            }
            into.stop();
        }
    }
    samples.report(state, "ms", 0.5);
    state.counters["first_cycle_cpu_max_ms"] = firstCycle.cpuAt(1.0);
}
// Argument 0 ("关闭特效") is the baseline: the box cleared, nothing drawn.
BENCHMARK(BM_EffectFrameAtRatio2)->DenseRange(0, 10)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the overlay does with each keystroke's change in a 1M-unit chapter: the typed
// text from the controller's published edit, its last character, the caret check and
// the end-of-frame request.
void BM_DetectionPerKeystroke(benchmark::State &state)
{
    Pane pane(chapterText(1'000'000), TypingEffectType::confetti);
    for (auto _ : state) {
        pane.recording = true;
        for (int i = 0; i < 2000; ++i) {
            pane.key(kKeys[i % kKeys.size()]);
            if (i % 20 == 19) Pane::settle();
        }
        pane.recording = false;
    }
    Pane::settle();
    pane.detection.report(state, "us", 20);
    state.counters["effects"] = pane.overlay->effectsStarted();
}
BENCHMARK(BM_DetectionPerKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// A writer typing about 17 keys a second in a 200k-unit chapter while the effect of the
// last key plays on its 60 Hz ticks: from the key to the end of the paint that shows
// the new text and the new effect, through the real event loop.
void BM_KeystrokeToPaintWithEffect(benchmark::State &state)
{
    const auto effect = TypingEffectType(state.range(0));
    state.SetLabel(typing_effect::name(effect).toStdString());
    Pane pane(chapterText(200'000), effect);
    // The overlay paints after the field's viewport under it: its paint ends the frame.
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch;
    pane.overlay->installEventFilter(&watch);
    Samples samples(1e6);
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 240; ++i) {
            const int started = pane.overlay->effectsStarted();
            watch.painted = false;
            samples.start();
            pane.key(kKeys[i % kKeys.size()]);
            QElapsedTimer guard;
            guard.start();
            // Until the effect is placed and a paint has gone through after that.
            bool placed = false;
            while (guard.elapsed() < 500) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (!placed && pane.overlay->effectsStarted() > started) {
                    placed = true;
                    watch.painted = false;
                } else if (placed && watch.painted) {
                    break;
                }
            }
            samples.stop();
            if (!placed || !watch.painted) ++missed;
            // The effect goes on playing until the next key, 60 ms later.
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
        }
    }
    samples.report(state, "ms", 16);
    state.counters["missed"] = missed;
}
BENCHMARK(BM_KeystrokeToPaintWithEffect)->Arg(1)->Arg(6)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
