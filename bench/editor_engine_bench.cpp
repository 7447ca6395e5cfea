// The chapter body under typing, input-method commits and painting, with every highlight
// layer filled. Each benchmark times its samples itself and reports percentiles in
// milliseconds beside the target (counters p50_ms, p95_ms, p99_ms, target_ms):
//
//   key to formatted text, undo step and word counts   p99 < 2 ms   (100k and 1M units;
//                                                     also at the end of a long paragraph)
//   key in one 200,000-unit paragraph, with its paint   p99 < 16 ms
//   input-method commit                                  p99 < 2 ms
//   paint of the visible area                            p99 < 8 ms   (100k and 1M units)
//   RSS growth after 10,000 keys  <  undo cost + 3 × the text
//
// The pane's writing aids (current-line band, grid lines, focus and dialogue layers):
//
//   dialogue parse of the whole chapter                  < 15 ms    (1M units)
//   focus range per caret move                           < 0.1 ms   (1M units)
//   band + grid paint, 2560 × 1440 at ratio 2            < 1 ms
//   key and paint with every aid on                      p99 < 2 ms and < 8 ms (1M units)
//
// BM_StockPlainTextLongParagraph measures stock QPlainTextEdit on the long paragraph for
// comparison.

#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/highlights/dialogue_highlight_parser.h"
#include "pages/book/highlights/editor_focus_range_resolver.h"
#include "pages/book/highlights/grid_line_painter.h"
#include "pages/book/highlights/editor_highlight_underlay.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/hive_util.h"
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

namespace {

// Chinese prose in short indented paragraphs with dialogue, like a chapter.
QString chapterText(qsizetype size, bool paragraphs = true)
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
        if (paragraphs && sinceBreak > 40 && random.bounded(4) == 0) {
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

// Wall time and this thread's CPU time of each sample: on a shared machine the wall
// time of a sample includes other programs' turns; the CPU time is our own work.
class Samples {
public:
    void start()
    {
        m_timer.start();
        m_cpu = threadCpuNs();
    }
    void stop()
    {
        m_wall.push_back(m_timer.nsecsElapsed() / 1e6);
        m_cpuMs.push_back((threadCpuNs() - m_cpu) / 1e6);
    }
    static double at(std::vector<double> v, double q)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
    }
    double wallAt(double q) const { return at(m_wall, q); }
    void report(benchmark::State &state, double target) const
    {
        state.counters["p50_ms"] = at(m_wall, 0.50);
        state.counters["p95_ms"] = at(m_wall, 0.95);
        state.counters["p99_ms"] = at(m_wall, 0.99);
        state.counters["cpu_p50_ms"] = at(m_cpuMs, 0.50);
        state.counters["cpu_p99_ms"] = at(m_cpuMs, 0.99);
        state.counters["target_ms"] = target;
        state.counters["samples"] = double(m_wall.size());
    }

private:
    QElapsedTimer m_timer;
    qint64 m_cpu = 0;
    std::vector<double> m_wall;
    std::vector<double> m_cpuMs;
};

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A pane with its body field in a shown window, every layer filled.
class Pane {
public:
    explicit Pane(const QString &text, int caret = -1)
    {
        // The pane keeps its chapter's backup in the settings store, as in the program.
        static const bool storeOpen = [] {
            bench::runTask(HiveUtil::init());
            return true;
        }();
        (void)storeOpen;
        tab = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_1"));
        ChapterEntity chapter;
        chapter.id = QStringLiteral("c1");
        chapter.bookId = QStringLiteral("b1");
        chapter.title = QStringLiteral("第一章");
        tab->setSearchChapter(chapter);
        EditorTextSettings settings;
        settings.isCompletePunctuation = true;
        tab->setSettings(settings);
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        field = new EditorTextField(window.get());
        field->setGeometry(0, 0, 1000, 800);
        field->setBackgroundColor(Qt::white);
        field->bindTab(tab);
        window->show();
        QApplication::setActiveWindow(window.get());
        field->setFocus();
        tab->bodyController().setText(text, caret < 0 ? int(text.size() / 2) : caret);
        fillLayers();
        field->ensureCaretVisible();
        paint();
    }

    ~Pane()
    {
        window.reset();
        tab->onClose();
    }

    void fillLayers()
    {
        auto &c = tab->bodyController();
        const QString &text = c.text();
        auto layer = [&](AnnotationType type, const QStringList &words, EditorTextStyle style) {
            auto hits = RichTextAnnotation::matchWordList(text, style, words);
            for (auto &h : hits) h.type = type;
            return hits;
        };
        EditorTextStyle green, orange, under, dotted, red, amber, blue;
        green.color = QColor(0x2F, 0x7D, 0x6D);
        orange.color = QColor(0xE8, 0x59, 0x0C);
        orange.fontWeight = 600;
        dotted.backgroundColor = QColor(0, 0x99, 0xFF, 25);
        dotted.decoration = EditorTextStyle::Decoration::underline;
        dotted.decorationStyle = EditorTextStyle::DecorationStyle::dotted;
        red.decoration = EditorTextStyle::Decoration::underline;
        red.decorationColor = QColor(0xFF, 0x52, 0x52);
        amber.backgroundColor = QColor(0xFF, 0x98, 0, 50);
        blue.backgroundColor = QColor(0, 0x99, 0xFF, 50);
        c.changeDialogueAnnotations(layer(AnnotationType::dialogue, {QStringLiteral("“你终于来了。”")}, green), true);
        c.changeCharacterAnnotations(layer(AnnotationType::character, {QStringLiteral("李四"), QStringLiteral("王五")}, orange), true);
        c.changeForeshadowAnnotations(layer(AnnotationType::foreshadow, {QStringLiteral("青色玉佩")}, dotted), true);
        c.changeCorrectionAnnotations(0, layer(AnnotationType::correction, {QStringLiteral("寂静")}, red), true);
        c.changeSensitiveAnnotations(true, 0, layer(AnnotationType::sensitive, {QStringLiteral("不太平")}, amber));
        c.changeSearchAnnotations(true, layer(AnnotationType::searchResult, {QStringLiteral("雨")}, blue), 0);
        const int middle = int(text.size() / 2);
        c.changeFocusRange({middle - 200, middle + 200}, true);
        c.changeSpeechRange({middle - 20, middle + 20});
        annotations = 0;
        for (int l = 0; l < RichTextEditingController::LayerCount; ++l)
            annotations += c.layerAnnotations(RichTextEditingController::Layer(l)).size();
    }

    void key(const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }

    // What the event loop does between two keys: deletes the timers the field replaced.
    static void pump() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void paint()
    {
        if (image.size() != field->viewport()->size()) image = QImage(field->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        field->viewport()->render(&image);
    }

    std::shared_ptr<EditorBodyTabLogic> tab;
    std::unique_ptr<QWidget> window;
    EditorTextField *field = nullptr;
    QImage image;
    qsizetype annotations = 0;
};

const QStringList kKeys = {QStringLiteral("字"), QStringLiteral("，"), QStringLiteral("他"), QStringLiteral("。")};

void BM_KeyToFormattedText(benchmark::State &state)
{
    Pane pane(chapterText(state.range(0)));
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            samples.start();
            pane.key(kKeys[i % kKeys.size()]);
            samples.stop();
            Pane::pump();
            if (i % 25 == 0) pane.paint();
        }
    }
    samples.report(state, 2.0);
    state.counters["annotations"] = double(pane.annotations);
    state.counters["undo_steps"] = pane.tab->undoHistory().undoCount();
}
BENCHMARK(BM_KeyToFormattedText)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing on at the end of a long chapter, as an author does most: the key changes the
// body's string in place (arg 1), or, as before, goes the value path that builds the new
// chapter and has every listener compare it (arg 0). CPU per key on this thread.
void BM_KeyAtChapterEnd(benchmark::State &state)
{
    const QString text = chapterText(state.range(0));
    Pane pane(text, int(text.size()));
    if (state.range(1) == 0) pane.field->setEditApplier({});
    const qint64 inPlace = RichTextEditingController::inPlaceEdits();
    const qint64 copied = RichTextEditingController::copiedEdits();
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            samples.start();
            pane.key(kKeys[i % kKeys.size()]);
            samples.stop();
            Pane::pump();
            if (i % 25 == 0) pane.paint();
        }
    }
    samples.report(state, 0.5);
    state.counters["in_place"] = double(RichTextEditingController::inPlaceEdits() - inPlace);
    state.counters["copied"] = double(RichTextEditingController::copiedEdits() - copied);
}
BENCHMARK(BM_KeyAtChapterEnd)->Args({1'000'000, 1})->Args({1'000'000, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing on at the end of a chapter whose last paragraph is long (1,900 units): each key
// re-lays the end of that paragraph (the field works out the key's damage on the new
// layout) and is painted on its own, as at a human pace.
void BM_KeyAtLongParagraphEnd(benchmark::State &state)
{
    const QString text = chapterText(1'000'000 - 1'902) + QStringLiteral("\n\u3000\u3000") + chapterText(1'900, false);
    Pane pane(text, int(text.size()));
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            samples.start();
            pane.key(kKeys[i % kKeys.size()]);
            samples.stop();
            Pane::pump();
            pane.paint();
        }
    }
    samples.report(state, 2.0);
}
BENCHMARK(BM_KeyAtLongParagraphEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg 2 0: letters and commits take the value path, building the composing text and the
// committed chapter for the formatter (as before the pane followed them by range).
void BM_ImeCommit(benchmark::State &state)
{
    Pane pane(chapterText(state.range(0)));
    if (state.range(1) == 0) {
        pane.field->setCompositionApplier({});
        pane.field->setEditApplier({});
    }
    Samples commits, updates;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            for (const QString &preedit : {QStringLiteral("z"), QStringLiteral("zi")}) {
                QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, int(preedit.size()), 1, {}}};
                QInputMethodEvent compose(preedit, attributes);
                updates.start();
                QApplication::sendEvent(pane.field, &compose);
                updates.stop();
            }
            QInputMethodEvent commit;
            commit.setCommitString(i % 10 == 9 ? QStringLiteral("你好《") : QStringLiteral("字"));
            commits.start();
            QApplication::sendEvent(pane.field, &commit);
            commits.stop();
            Pane::pump();
            if (i % 25 == 0) pane.paint();
        }
    }
    commits.report(state, 2.0);
    state.counters["preedit_p50_ms"] = updates.wallAt(0.50);
    state.counters["preedit_p99_ms"] = updates.wallAt(0.99);
}
BENCHMARK(BM_ImeCommit)
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PaintVisibleArea(benchmark::State &state)
{
    Pane pane(chapterText(state.range(0)));
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            pane.field->setScrollY(pane.field->scrollY() + (i % 2 ? 37 : -37));
            samples.start();
            pane.paint();
            samples.stop();
        }
    }
    samples.report(state, 8.0);
}
BENCHMARK(BM_PaintVisibleArea)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A paste without line breaks: one 200,000-unit paragraph, typing in its middle, each
// key painted.
void BM_LongParagraphKeyAndPaint(benchmark::State &state)
{
    Pane pane(chapterText(200'000, false));
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            samples.start();
            pane.key(kKeys[i % kKeys.size()]);
            pane.paint();
            samples.stop();
            Pane::pump();
        }
    }
    samples.report(state, 16.0);
}
BENCHMARK(BM_LongParagraphKeyAndPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StockPlainTextLongParagraph(benchmark::State &state)
{
    QWidget window;
    window.resize(1000, 800);
    auto *edit = new QPlainTextEdit(&window);
    edit->setGeometry(0, 0, 1000, 800);
    edit->setUndoRedoEnabled(false);
    window.show();
    edit->setPlainText(chapterText(200'000, false));
    QTextCursor cursor(edit->document());
    cursor.setPosition(100'000);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
    QImage image(edit->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            samples.start();
            edit->textCursor().insertText(QStringLiteral("字"));
            edit->viewport()->render(&image);
            samples.stop();
        }
    }
    samples.report(state, 16.0);
}
BENCHMARK(BM_StockPlainTextLongParagraph)->Iterations(1)->Unit(benchmark::kMillisecond);

// RSS after 10,000 keys against the undo history's counted cost plus three texts.
void BM_TypingMemory(benchmark::State &state)
{
    Pane pane(chapterText(1'000'000));
    for (int i = 0; i < 200; ++i) {
        pane.key(kKeys[i % kKeys.size()]);
        Pane::pump();
    }
    pane.paint();
    const qint64 before = residentBytes();
    const struct mallinfo2 start = mallinfo2();
    state.counters["heap_in_use_before_mb"] = start.uordblks / 1048576.0;
    state.counters["heap_arena_before_mb"] = start.arena / 1048576.0;
    const qint64 undoBefore = pane.tab->undoHistory().totalBytes();
    for (auto _ : state) {
        for (int i = 0; i < 10'000; ++i) {
            pane.key(kKeys[i % kKeys.size()]);
            Pane::pump();
            if (i % 100 == 0) pane.paint();
        }
    }
    pane.paint();
    const qint64 growth = residentBytes() - before;
    const qint64 allowed = (pane.tab->undoHistory().totalBytes() - undoBefore)
                           + 3 * pane.tab->bodyController().text().size() * qint64(sizeof(QChar));
    state.counters["rss_growth_mb"] = growth / 1048576.0;
    state.counters["allowed_mb"] = allowed / 1048576.0;
    state.counters["undo_cost_mb"] = pane.tab->undoHistory().totalBytes() / 1048576.0;
    state.counters["laid_out_units"] = double(pane.field->textLayout().laidOutUnits());
    const struct mallinfo2 info = mallinfo2();
    state.counters["heap_arena_mb"] = info.arena / 1048576.0;
    state.counters["heap_in_use_mb"] = info.uordblks / 1048576.0;
    state.counters["heap_mmap_mb"] = info.hblkhd / 1048576.0;
}
BENCHMARK(BM_TypingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the writing aids ------------------------------------------------------------------------

void BM_DialogueParse(benchmark::State &state)
{
    const QString text = chapterText(state.range(0));
    Samples samples;
    qsizetype ranges = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            samples.start();
            ranges = DialogueHighlightParser::parse(text, i % 2 == 1).size();
            samples.stop();
        }
    }
    samples.report(state, 15.0);
    state.counters["ranges"] = double(ranges);
}
BENCHMARK(BM_DialogueParse)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the focus mode does on a caret move: the paragraph or sentence around the caret,
// handed to the body controller.
void BM_FocusRangePerCaretMove(benchmark::State &state)
{
    const QString text = chapterText(state.range(0));
    RichTextEditingController controller(text);
    QRandomGenerator random(7);
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            const int caret = int(random.bounded(int(text.size())));
            samples.start();
            const TextRange range = i % 2 ? EditorFocusRangeResolver::sentence(controller.text(), caret)
                                          : EditorFocusRangeResolver::paragraph(controller.text(), caret);
            controller.changeFocusRange(range, true);
            samples.stop();
        }
    }
    samples.report(state, 0.1);
}
BENCHMARK(BM_FocusRangePerCaretMove)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BandAndGridPaint(benchmark::State &state)
{
    const qreal ratio = 2;
    const QSize logical(2560, 1440);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    GridLinePainter grid;
    GridLineRows rows;
    rows.enabled = true;
    rows.rowHeight = 30.6;
    rows.lineOffset = 26.2;
    rows.color = QColor(0x25, 0x2A, 0x38, 61);
    rows.strokeWidth = state.range(0) == 3 ? 1.75 : 1.0;
    rows.pattern = GridLinePattern(state.range(0));
    rows.devicePixelRatio = ratio;
    const QRectF surface(40, 60, logical.width() - 80, logical.height() - 60);
    const QColor band(0x25, 0x2A, 0x38, 28);
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            QPainter painter(&image);
            samples.start();
            painter.fillRect(QRectF(40, 600 + i % 5, surface.width(), 30.6), band);
            grid.paint(painter, surface, rows, QRectF(QPointF(0, 0), QSizeF(logical)));
            samples.stop();
        }
    }
    samples.report(state, 1.0);
}
BENCHMARK(BM_BandAndGridPaint)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Typing and painting a 1M-unit chapter with every aid on: the band, dotted bold grid
// lines under the glyphs, and the dialogue and focus layers (filled by fillLayers).
// The second argument 0 runs the same loop without band and grid, for comparison.
void BM_KeyAndPaintWithDecorations(benchmark::State &state)
{
    Pane pane(chapterText(state.range(0)));
    const bool aids = state.range(1) == 1;
    EditorHighlightUnderlay decorations(pane.field, [] { return false; });
    EditorDecorationSettings settings;
    settings.lineMode = EditorLineHighlightMode::textLine;
    settings.lineColor = QColor(0x25, 0x2A, 0x38, 28);
    settings.gridEnabled = true;
    settings.gridPattern = GridLinePattern::dotted;
    settings.gridAlignment = GridLineAlignment::textBottom;
    settings.gridColor = QColor(0x25, 0x2A, 0x38, 97);
    settings.gridStrokeWidth = 1.75;
    if (aids) decorations.setSettings(settings);
    pane.field->setUnderlay([&](QPainter &painter, const QRectF &exposed) { decorations.paint(painter, exposed); });
    QCoreApplication::processEvents();
    Samples keys, paints;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            keys.start();
            pane.key(kKeys[i % kKeys.size()]);
            keys.stop();
            Pane::pump();
            // The band's measurement after the frame, then the frame itself.
            QCoreApplication::processEvents();
            paints.start();
            pane.paint();
            paints.stop();
        }
    }
    keys.report(state, 2.0);
    state.counters["paint_p99_ms"] = paints.wallAt(0.99);
    state.counters["paint_target_ms"] = 8.0;
    state.counters["band_measurements"] = decorations.repaintsFromMeasurement();
    pane.field->setUnderlay({});
}
BENCHMARK(BM_KeyAndPaintWithDecorations)->Args({1'000'000, 0})->Args({1'000'000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
