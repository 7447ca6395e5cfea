// The rich-text platform on a 200,000-character memo (100-character lines, 1,000
// formatting runs, 50 images):
//
//   delta JSON -> QTextDocument             <= 25 ms
//   QTextDocument -> delta, whole            <= 15 ms
//   QTextDocument -> delta after a keystroke <= 1 ms
//   delta -> plain text                      >= 100 MB/s
//   open to first paint (900 x 800)          <= 40 ms
//   typing mid-note                          p99 <= 2 ms
//   paint                                    p99 <= 12 ms
//   restyle                                  <= 30 ms
// Reported only: a keystroke in a 20,000-character paragraph.
//
// Counters: wall milliseconds (p50/p99 where sampled), cpu_ms (this thread), target_ms.

#include "richtext/rich_text_document.h"
#include "richtext/rich_text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// CPU time of the calling thread alone, so work done on another thread does not show in it. The
// clock has no useful zero: callers subtract two readings. Seconds are widened to 64 bits before
// the multiplication, so the product is not computed in a narrower type.
qint64 richBenchCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Takes its own copy, so sorting leaves the caller's samples in order. The index is q times the
// size, cut down to a whole number: of 20 samples, 0.5 gives index 10 and 0.99 gives 19 (from
// 19.8), the largest. The min keeps q = 1 inside the vector, and an empty vector gives 0.
double richBenchPercentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

class RichBenchImages final : public RichTextEmbedBuilder {
public:
    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &, double lineWidth) const override
    {
        // On a line narrower than 320 only the width shrinks; the height stays 180, so no aspect
        // ratio is kept.
        return QSizeF(std::min(lineWidth, 320.0), 180);
    }
    // A flat fill, so the paint samples hold no decoding or scaling of pictures.
    void paint(QPainter &p, const QRectF &r, const RichTextEmbedContext &) const override { p.fillRect(r, QColor(0xFFB0C4DE)); }
};

// 2,000 lines of 99 characters and a line break; every other line has one formatted run of
// 10 characters (1,000 runs); every 40th line is an image; some lines are list items or
// headings.
QString richBenchMemo()
{
    const QString sentence = QStringLiteral("灵感记录：故事的主人公在雨夜走进旧书店，店主递给他一本没有书名的日记。Notes 2024, chapter ideas; ");
    Delta d;
    int lines = 0;
    int images = 0;
    // The loop ends on text lines, while i counts image lines too. Images fall at i = 39, 79 and
    // so on up to 1999, when 1,950 text lines are done. The last 50 text lines follow, and the
    // limit of 50 images makes i = 2039 a text line.
    for (int i = 0; lines < 2000; ++i) {
        if (i % 40 == 39 && images < 50) {
            d.insertEmbed({QStringLiteral("image"), core::Json(QStringLiteral("memo-image://%1").arg(images).toStdString())});
            d.insert(QStringLiteral("\n"));
            ++images;
            continue;
        }
        // One sentence is shorter than 99 characters, so two are joined before the cut.
        QString line = (sentence + sentence).left(99);
        if (lines % 2 == 0) {
            DeltaAttributes a;
            switch (lines / 2 % 4) {
            case 0: a.set(QStringLiteral("bold"), true); break;
            case 1: a.set(QStringLiteral("italic"), true); break;
            case 2: a.set(QStringLiteral("color"), "#e53935"); break;
            default: a.set(QStringLiteral("link"), "https://example.com"); break;
            }
            d.insert(line.left(30));
            d.insert(line.mid(30, 10), a);
            d.insert(line.mid(40));
        } else {
            d.insert(line);
        }
        DeltaAttributes lineAttrs;
        if (lines % 50 == 0) lineAttrs.set(QStringLiteral("header"), 2);
        else if (lines % 7 == 3) lineAttrs.set(QStringLiteral("list"), "bullet");
        d.insert(QStringLiteral("\n"), lineAttrs);
        ++lines;
    }
    return d.toJsonString();
}

const QString &richBenchJson()
{
    // The first call builds the memo; later calls return the same string, so the benchmarks work
    // on identical input.
    static const QString json = richBenchMemo();
    return json;
}

// An editor filling a shown window, for the benchmarks that need real key and paint events.
// Nothing here deletes the two pointers: both objects are constructed with the window as their
// last argument, the Qt way to hand a child to its parent.
struct RichBenchWindow {
    QWidget window;
    RichTextController *controller;
    RichTextEditor *editor;
    RichBenchWindow()
    {
        window.resize(900, 800);
        controller = new RichTextController(&window);
        // Set before any note is loaded, because the memo's images carry the key this builder
        // answers to.
        controller->setEmbedBuilders({std::make_shared<RichBenchImages>()});
        controller->setPadding(QMarginsF(28, 20, 28, 28));
        editor = new RichTextEditor(controller, &window);
        editor->setGeometry(0, 0, 900, 800);
        window.show();
        // Handles the events that showing the window has queued, so that they do not land in a
        // caller's first sample.
        QCoreApplication::processEvents();
    }
};

// The target is only printed beside the figures; nothing compares them or fails on it.
void richBenchCounters(benchmark::State &state, const std::vector<double> &wall, const std::vector<double> &cpu,
                       double target)
{
    state.counters["p50_ms"] = richBenchPercentile(wall, 0.5);
    state.counters["p99_ms"] = richBenchPercentile(wall, 0.99);
    state.counters["cpu_p50_ms"] = richBenchPercentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = richBenchPercentile(cpu, 0.99);
    state.counters["target_ms"] = target;
}

// Runs f once and adds one entry to each vector, so the two stay in step. Only work done before f
// returns counts: events that f merely posts are left out. The wall timer starts last and is read
// first, so the CPU bookkeeping stays outside the wall time.
template<typename F>
void richBenchSample(std::vector<double> &wall, std::vector<double> &cpu, F &&f)
{
    QElapsedTimer t;
    const qint64 c0 = richBenchCpuNs();
    t.start();
    f();
    wall.push_back(double(t.nsecsElapsed()) / 1e6);
    cpu.push_back(double(richBenchCpuNs() - c0) / 1e6);
}

void BM_JsonToDocument(benchmark::State &state)
{
    const QString &json = richBenchJson();
    const RichTextStyleSet styles = RichTextStyleSet::defaults();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QTextDocument doc;
        // Without this the build would also record undo steps, and the sample would include their
        // cost.
        doc.setUndoRedoEnabled(false);
        // Parsing and building are one sample. Creating and destroying the document lie outside
        // it, though the library's own time column includes them.
        richBenchSample(wall, cpu, [&] {
            const std::optional<Delta> d = Delta::parse(json);
            richtext_doc::build(&doc, *d, styles);
        });
        benchmark::DoNotOptimize(doc.characterCount());
    }
    richBenchCounters(state, wall, cpu, 25);
}

void BM_DocumentToDelta(benchmark::State &state)
{
    const std::optional<Delta> d = Delta::parse(richBenchJson());
    const RichTextStyleSet styles = RichTextStyleSet::defaults();
    std::vector<double> wall, cpu, jsonWall, jsonCpu;
    for (auto _ : state) {
        QTextDocument doc;
        richtext_doc::build(&doc, *d, styles);
        Delta out;
        // Cold: every line read from the document, none from what the build remembered.
        richtext_doc::invalidate(&doc, 0, doc.characterCount());
        richBenchSample(wall, cpu, [&] { out = richtext_doc::toDelta(&doc); });
        // Serialising is sampled apart, so it does not count against the target for reading the
        // document.
        richBenchSample(jsonWall, jsonCpu, [&] { benchmark::DoNotOptimize(out.toJson().size()); });
        // Compared outside both samples; a difference turns the result into an error instead of a
        // time.
        if (!(out == *d)) state.SkipWithError("the document read back differs");
    }
    richBenchCounters(state, wall, cpu, 15);
    state.counters["to_json_p50_ms"] = richBenchPercentile(jsonWall, 0.5);
    state.counters["to_json_cpu_p50_ms"] = richBenchPercentile(jsonCpu, 0.5);
}

void BM_DeltaAfterKeystroke(benchmark::State &state)
{
    RichBenchWindow w;
    w.controller->load(richBenchJson());
    QCoreApplication::processEvents();
    (void)w.controller->delta(); // every line cached
    std::vector<double> wall, cpu, jsonWall, jsonCpu;
    int at = w.controller->length() / 2;
    for (auto _ : state) {
        // The caret is set again before each key, and the position moves on by the one character
        // typed, so the insertions stay next to each other in the middle of the note.
        w.controller->setSelection(at, at);
        // The character travels as the event's text, with no real key code. sendEvent delivers it
        // before returning, so the edit is finished when the sample below starts.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("字"));
        QApplication::sendEvent(w.editor, &press);
        ++at;
        // New in each pass, so the sample does not pay for releasing the previous result.
        Delta out;
        richBenchSample(wall, cpu, [&] { out = w.controller->delta(); });
        richBenchSample(jsonWall, jsonCpu, [&] { benchmark::DoNotOptimize(out.toJson().size()); });
    }
    richBenchCounters(state, wall, cpu, 1);
    state.counters["to_json_p50_ms"] = richBenchPercentile(jsonWall, 0.5);
    state.counters["to_json_cpu_p50_ms"] = richBenchPercentile(jsonCpu, 0.5);
}

void BM_DeltaToPlainText(benchmark::State &state)
{
    const std::optional<Delta> d = Delta::parse(richBenchJson());
    // The rate counts the text as UTF-8 bytes, where a Chinese character here takes three,
    // although the measured call returns a QString. The conversion itself is done once, before the
    // clocks start.
    const qsizetype bytes = d->plainText().toUtf8().size();
    QElapsedTimer t;
    t.start();
    const qint64 c0 = richBenchCpuNs();
    qint64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->plainText().size());
        ++n;
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const double cpuSeconds = double(richBenchCpuNs() - c0) / 1e9;
    // For example, 500,000 bytes read 400 times in 2 seconds give 100 MB/s, with a megabyte of
    // 1,000,000 bytes. Unlike the millisecond targets, this one is a floor.
    state.counters["MB_per_s"] = double(bytes) * double(n) / seconds / 1e6;
    state.counters["cpu_MB_per_s"] = double(bytes) * double(n) / cpuSeconds / 1e6;
    state.counters["target_MB_per_s"] = 100;
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    RichBenchWindow w;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        // Empties the editor and lets the events of that run out, so each sample starts from a
        // blank note and not from the memo of the pass before.
        w.controller->load(QStringLiteral("[]"));
        QCoreApplication::processEvents();
        richBenchSample(wall, cpu, [&] {
            w.controller->load(richBenchJson());
            // repaint() paints before it returns, whereas update() would leave the paint to the
            // event loop, after the sample.
            w.editor->viewport()->repaint();
        });
    }
    richBenchCounters(state, wall, cpu, 40);
}

void BM_TypingMidNote(benchmark::State &state)
{
    RichBenchWindow w;
    w.controller->load(richBenchJson());
    // Lay the whole note out first, as a person scrolling through it would have.
    w.editor->document()->documentLayout()->documentSize();
    // Several rounds, since handling events can queue further ones that would otherwise fall into
    // the first samples.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    int at = w.controller->length() / 2;
    w.controller->setSelection(at, at);
    // Scrolls to the caret, so that the repaints below draw the text being typed.
    w.editor->ensureCursorVisible();
    w.editor->viewport()->repaint();
    std::vector<double> wall, cpu, paintWall, paintCpu;
    for (auto _ : state) {
        richBenchSample(wall, cpu, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("字"));
            QApplication::sendEvent(w.editor, &press);
        });
        // Painting has its own samples and target, so a slow paint does not hide in the typing
        // figures. Here the caret is set only once, before the loop, and each key moves it on.
        richBenchSample(paintWall, paintCpu, [&] { w.editor->viewport()->repaint(); });
    }
    richBenchCounters(state, wall, cpu, 2);
    state.counters["paint_p50_ms"] = richBenchPercentile(paintWall, 0.5);
    state.counters["paint_p99_ms"] = richBenchPercentile(paintWall, 0.99);
    state.counters["paint_cpu_p99_ms"] = richBenchPercentile(paintCpu, 0.99);
    state.counters["paint_target_ms"] = 12;
}

void BM_Restyle(benchmark::State &state)
{
    RichBenchWindow w;
    w.controller->load(richBenchJson());
    QCoreApplication::processEvents();
    std::vector<double> wall, cpu;
    bool bigger = false;
    for (auto _ : state) {
        RichTextStyleSet s = RichTextStyleSet::defaults();
        // The size alternates 18, 16, 18, so each restyle differs from the one before and has real
        // work to do.
        bigger = !bigger;
        s.paragraph->text.size = bigger ? 18 : 16;
        richBenchSample(wall, cpu, [&] {
            w.controller->restyle(s);
            w.editor->viewport()->repaint();
        });
    }
    richBenchCounters(state, wall, cpu, 30);
}

void BM_LongParagraphKeystroke(benchmark::State &state)
{
    RichBenchWindow w;
    Delta d;
    QString paragraph;
    while (paragraph.size() < 20000) paragraph += QStringLiteral("很长的一段没有换行的文字，");
    // Cut to exactly 20,000 characters; the one line break at the end keeps it a single paragraph,
    // and the caret at 10,000 has text to lay out on both sides.
    d.insert(paragraph.left(20000) + u'\n');
    w.controller->setDelta(d);
    QCoreApplication::processEvents();
    w.controller->setSelection(10000, 10000);
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        richBenchSample(wall, cpu, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("字"));
            QApplication::sendEvent(w.editor, &press);
        });
    }
    // Zero stands for no target: this figure is only reported.
    richBenchCounters(state, wall, cpu, 0);
}

} // namespace

// A fixed count also fixes the number of samples. With 100 or fewer, as in most of these, p99 is
// simply the slowest one.
BENCHMARK(BM_JsonToDocument)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DocumentToDelta)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DeltaAfterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100);
// No fixed count: the library chooses it and may call the function several times, which works
// because the clocks and the pass counter start afresh in each call.
BENCHMARK(BM_DeltaToPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(15);
// With 200 samples p99 is the second slowest, so a single outlier does not decide it.
BENCHMARK(BM_TypingMidNote)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Restyle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LongParagraphKeystroke)->Unit(benchmark::kMillisecond)->Iterations(30);
