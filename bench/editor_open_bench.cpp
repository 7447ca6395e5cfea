// Opening a chapter in an editor pane, from the click to the first paint of the pane:
// the previous chapter's flush, the read from the guest database, title and body set,
// the body laid out and the visible area painted. Each sample opens the other of two
// chapters of the given size into the editor page's active pane (a real load every time).
//
//   1,000,000-unit chapter: open to first paint   p99 < 100 ms
//
// Counters: p50_ms, p95_ms, p99_ms (wall), cpu_p99_ms (this thread), target_ms.

#include "bench_support.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "pages/book/book_editor_page.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_body_widget.h"
#include "pages/book/panes/editor_pane_layout_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so work a load hands to other threads
// shows in the wall time but not here. One reading means nothing alone; callers subtract two taken
// on the same thread.
qint64 openBenchThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Takes the samples by value, so sorting leaves the caller's vector in order. The rank is cut down
// to an index and capped at the last one: with 30 samples, q 0.50 reads index 15, 0.95 reads 28
// and 0.99 reads 29, the slowest sample. An empty vector gives 0.
double openBenchPercentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

// Chapter prose in indented paragraphs of about 60 units.
QString openBenchChapter(qsizetype size, QChar variant)
{
    // The variant character closes each paragraph, so two chapters of one size differ in text yet
    // have the same length and paragraph breaks.
    const QString paragraph = QStringLiteral("\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。"
                                             "“掌柜的，还有空房吗？”")
                              + variant + QLatin1Char('\n');
    QString out;
    // The last append can overshoot the size by less than one paragraph; the extra room avoids a
    // reallocation there.
    out.reserve(size + paragraph.size());
    while (out.size() < size) out += paragraph;
    out.truncate(size);
    return out;
}

// A signed-out account with a ready session: isLogin() is false and there is no user id.
class OpenBenchNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return false; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return std::nullopt; }
    qint64 sessionGeneration() const override { return 0; }
    void setKeepAwake(bool) override {}
};

// The page runs without a router: its route is a constant and back() does nothing.
class OpenBenchRoute final : public BookEditorNeighbours {
public:
    QString currentRoute() const override { return QStringLiteral("/bookEditor"); }
    void back() override {}
    bool canOpenLocalContent() const override { return true; }
};

void BM_OpenChapterToFirstPaint(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    // The function runs again for the second size, while the store and the global configuration
    // are set up once per process.
    static bool prepared = false;
    if (!prepared) {
        bench::runTask(HiveUtil::init());
        EditorConfigLogic::registerGlobal(std::make_shared<OpenBenchNeighbours>());
        prepared = true;
    }
    // The size is part of the id, as in bench-100000-a, so the two sizes keep separate books and
    // chapters.
    const QString bookId = QStringLiteral("bench-%1").arg(size);
    const WriterSession session = WriterSession::unscoped();
    BookEntity book;
    book.id = bookId;
    book.name = QStringLiteral("长夜行");
    bench::runTask(TBBook(session).createBook(book));
    const QStringList ids = {bookId + QStringLiteral("-a"), bookId + QStringLiteral("-b")};
    for (int i = 0; i < 2; ++i) {
        ChapterEntity chapter;
        chapter.id = ids[i];
        chapter.bookId = bookId;
        chapter.title = QStringLiteral("第%1章").arg(i + 1);
        chapter.content = openBenchChapter(size, i ? QChar(u'乙') : QChar(u'甲'));
        // The stored position is the middle of the text, 500,000 in the larger chapter.
        chapter.lastInputPosition = size / 2;
        bench::runTask(TBChapter(session).createChapter(chapter));
    }

    QWidget window;
    window.resize(1280, 800);
    BookEditorPage::Options options;
    options.neighbours = std::make_shared<OpenBenchRoute>();
    // The window is the page's parent and deletes it, so there is no delete here. The dereference
    // relies on the book created above being found.
    auto *page = new BookEditorPage(QVariant::fromValue(*bench::runTask(TBBook(session).findBook(bookId, true))),
                                    options, &window);
    page->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    // Pending show and layout events are handled before the viewport's size is read for the image,
    // and so stay out of the first sample.
    QCoreApplication::processEvents();
    auto manager = Get::find<EditorBodyTabManagerLogic>();
    // The view is looked up once, so the samples rely on the same pane staying active.
    EditorBodyWidget *view = page->paneLayout()->paneWidget(manager->activePaneId());
    QWidget *viewport = view->bodyField()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> wall;
    std::vector<double> cpu;
    int next = 0;
    for (auto _ : state) {
        const QString id = ids[next];
        // Alternates 0, 1, 0, 1, so a sample never asks for the chapter that the one before it
        // opened.
        next = 1 - next;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = openBenchThreadCpuNs();
        const bool shown = bench::runTask(manager->openChapterInActivePane(id));
        // Renders at once into the image instead of waiting for a paint event, which puts the
        // paint inside the sample.
        viewport->render(&image);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back((openBenchThreadCpuNs() - cpuStart) / 1e6);
        if (!shown) state.SkipWithError("the chapter was not shown");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["p50_ms"] = openBenchPercentile(wall, 0.50);
    state.counters["p95_ms"] = openBenchPercentile(wall, 0.95);
    state.counters["p99_ms"] = openBenchPercentile(wall, 0.99);
    state.counters["cpu_p99_ms"] = openBenchPercentile(cpu, 0.99);
    state.counters["target_ms"] = 100;
    // Must come before the end of the scope, where the window's destructor deletes the page.
    page->tearDown();
}
// The fixed count opens each of the two chapters 15 times per size.
BENCHMARK(BM_OpenChapterToFirstPaint)->Arg(100'000)->Arg(1'000'000)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
