// Saving a chapter from an editor pane while the author types.
//
// BM_SaveAfterAKey: one key appended to the body, then the pane's save pass (read,
// compare, count and write in one transaction on the database thread; for a body of
// 100,000 units or more, the entry of its edit journal). What the UI
// thread spends on a save is its CPU time over the pass: the pass's own steps on the UI
// thread, the database work runs elsewhere. The key's own layout and paint (the typing
// benchmark's) finish first.
//
//   100,000- and 1,000,000-unit chapters: UI-thread time per save   p99 < 4 ms
//
// Counters: p50_ms, p99_ms (UI-thread CPU per save), wall_p99_ms, process_cpu_p50_ms
// (every thread: the database's work too), target_ms. SAVING_BENCH_SAMPLES=1 prints every
// save's figure; SAVING_BENCH_NO_REPLAY=1 switches the replay recording off, to tell its
// share of a slow save from the rest; SAVING_BENCH_TRACE=1 prints, for a save over 1 ms,
// the events the UI thread delivered during it with their CPU (a repaint of the editor
// that falls due inside the pass shows there as the viewport's paint event, 12);
// SAVING_BENCH_SETTLE_MS sets how long the key settles before the save (150).
//
// BM_AfterASaveCommitted: what the UI thread spends once a save committed (the book's
// record of the chapter and the views that show it), a save of the text alone against one
// that also renamed the chapter.
//
//   text alone: UI-thread CPU per save   < 0.5 ms
//
// BM_KeyToDurable: keys typed at the end of a chapter of generated prose (one every
// 40 ms for 8 s, then a pause), with the pane's replay recording and versions running as
// in the program; for each key, the time until a save holding it has committed. That is
// what a kill -9 can lose: the save throttle's 500 ms plus the save itself.
//
//   12,000- and 1,000,000-unit chapters: key to durable   p99 < 600 ms
//
// Counters: p50_ms, p99_ms, max_ms (key to durable, wall), saves, target_ms.
// SAVING_BENCH_SAMPLES=1 prints every sample.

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
#include "utils/hive_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include "data/chapter_history/replay_preferences.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

qint64 savingBenchThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// With SAVING_BENCH_TRACE=1, the events the UI thread delivers during a timed save, each
// charged the CPU up to the next one (a nested event's time is charged to the nested one).
class SavingBenchEventTrace final : public QObject {
public:
    struct Charge {
        QByteArray what;
        double cpuMs = 0;
    };
    std::vector<Charge> charges;

    void start()
    {
        charges.clear();
        m_last = savingBenchThreadCpuNs();
        m_current = "the save's own steps";
        qApp->installEventFilter(this);
    }
    void stop()
    {
        qApp->removeEventFilter(this);
        chargeUpTo(savingBenchThreadCpuNs());
    }
    void printSlow(double overMs) const
    {
        for (const Charge &c : charges)
            if (c.cpuMs >= overMs) fprintf(stdout, "  %.2f ms  %s\n", c.cpuMs, c.what.constData());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        chargeUpTo(savingBenchThreadCpuNs());
        m_current = QByteArray(watched->metaObject()->className()) + ' ' + QByteArray::number(int(event->type()));
        if (event->type() == QEvent::MetaCall) m_current += " (queued call or coroutine resume)";
        if (event->type() == QEvent::Timer) m_current += " (timer)";
        if (!watched->objectName().isEmpty()) m_current += " \"" + watched->objectName().toUtf8() + '"';
        return false;
    }

private:
    void chargeUpTo(qint64 now)
    {
        const double ms = (now - m_last) / 1e6;
        m_last = now;
        if (ms > 0.05) charges.push_back({m_current, ms});
    }
    qint64 m_last = 0;
    QByteArray m_current;
};

double savingBenchPercentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
}

QString savingBenchChapter(qsizetype size)
{
    const QString paragraph =
        QStringLiteral("\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。“掌柜的，还有空房吗？”\n");
    QString out;
    out.reserve(size + paragraph.size());
    while (out.size() < size) out += paragraph;
    out.truncate(size);
    return out;
}

class SavingBenchNeighbours final : public EditorConfigNeighbours {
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

class SavingBenchRoute final : public BookEditorNeighbours {
public:
    QString currentRoute() const override { return QStringLiteral("/bookEditor"); }
    void back() override {}
    bool canOpenLocalContent() const override { return true; }
};

// Prose of generated sentences in paragraphs of 200 to 2,000 units: text that
// compresses as an author's does (the replay baselines are compressed).
QString savingBenchProse(qsizetype size)
{
    QRandomGenerator random(20240601);
    QString out;
    out.reserve(size + 2100);
    while (out.size() < size) {
        const int length = 200 + int(random.bounded(1801));
        out += QStringLiteral("\u3000\u3000");
        for (int i = 0; i < length; ++i) {
            const int roll = int(random.bounded(100));
            if (roll < 7) out += QChar(u'，');
            else if (roll < 9) out += QChar(u'。');
            else out += QChar(char16_t(0x4E00 + random.bounded(3000)));
        }
        out += QLatin1Char('\n');
    }
    out.truncate(size);
    return out;
}

// An editor page showing one chapter of `text` in its active pane, loaded and painted.
struct SavingBenchPage {
    QWidget window;
    BookEditorPage *page = nullptr;
    std::shared_ptr<EditorBodyTabLogic> pane;

    ~SavingBenchPage()
    {
        if (page) page->tearDown();
    }

    bool open(const QString &bookId, const QString &text)
    {
        static bool prepared = false;
        if (!prepared) {
            bench::runTask(HiveUtil::init());
            EditorConfigLogic::registerGlobal(std::make_shared<SavingBenchNeighbours>());
            if (qEnvironmentVariableIsSet("SAVING_BENCH_NO_REPLAY")) bench::runTask(ReplayPreferences::setEnabled(false));
            prepared = true;
        }
        const WriterSession session = WriterSession::unscoped();
        BookEntity book;
        book.id = bookId;
        book.name = QStringLiteral("长夜行");
        bench::runTask(TBBook(session).createBook(book));
        ChapterEntity chapter;
        chapter.id = bookId + QStringLiteral("-a");
        chapter.bookId = bookId;
        chapter.title = QStringLiteral("第一章");
        chapter.content = text;
        bench::runTask(TBChapter(session).createChapter(chapter));

        window.resize(1280, 800);
        BookEditorPage::Options options;
        options.neighbours = std::make_shared<SavingBenchRoute>();
        page = new BookEditorPage(QVariant::fromValue(*bench::runTask(TBBook(session).findBook(bookId, true))), options,
                                  &window);
        page->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
        auto manager = Get::find<EditorBodyTabManagerLogic>();
        if (!bench::runTask(manager->openChapterInActivePane(chapter.id.value()))) return false;
        pane = Get::find<EditorBodyTabLogic>(manager->activePaneId());
        // The chapter's first layout and paint belong to opening it.
        settle(1000);
        return true;
    }

    static void settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void BM_SaveAfterAKey(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    const bool tracing = qEnvironmentVariableIsSet("SAVING_BENCH_TRACE");
    SavingBenchPage bench;
    if (!bench.open(QStringLiteral("save-bench-%1").arg(size), savingBenchChapter(size))) {
        state.SkipWithError("the chapter was not shown");
        return;
    }
    auto pane = bench.pane;
    SavingBenchEventTrace events;
    std::vector<double> cpu;
    std::vector<double> processCpu;
    std::vector<double> wall;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The flush writes what follows the text (replay, versions) and starts the
        // throttle's window, so the key below waits for the timed pass instead of
        // starting one of its own.
        bench::runTask(pane->flushPendingSave());
        pane->bodyController().setText(pane->bodyController().text() + QChar(u'甲' + (n++ % 50)));
        // The key's own layout and paint are the typing benchmark's: they finish before
        // the save is timed.
        SavingBenchPage::settle(qEnvironmentVariableIntValue("SAVING_BENCH_SETTLE_MS") ?: 150);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = savingBenchThreadCpuNs();
        const qint64 processStart = bench::processCpuNs();
        if (tracing) events.start();
        bench::runTask(pane->saveChapter());
        cpu.push_back((savingBenchThreadCpuNs() - cpuStart) / 1e6);
        processCpu.push_back((bench::processCpuNs() - processStart) / 1e6);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        if (tracing) {
            events.stop();
            if (cpu.back() > 1) {
                fprintf(stdout, "save %d: %.2f ms of UI-thread CPU\n", n, cpu.back());
                events.printSlow(0.2);
            }
        }
        if (pane->hasSaveError()) state.SkipWithError("the save failed");
    }
    if (qEnvironmentVariableIsSet("SAVING_BENCH_SAMPLES")) {
        for (double v : cpu) fprintf(stdout, "%.2f ", v);
        fprintf(stdout, "\n");
    }
    state.counters["p50_ms"] = savingBenchPercentile(cpu, 0.50);
    state.counters["p99_ms"] = savingBenchPercentile(cpu, 0.99);
    state.counters["wall_p99_ms"] = savingBenchPercentile(wall, 0.99);
    state.counters["process_cpu_p50_ms"] = savingBenchPercentile(processCpu, 0.50);
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_SaveAfterAKey)->Arg(100'000)->Arg(1'000'000)->Iterations(40)->Unit(benchmark::kMillisecond);

// What follows a committed save on the UI thread: the book's record of the chapter takes
// the new word count and time, and whoever shows them follows. A save that changed only
// the text and its figures (1) is drawn by the catalogue's rows that show them; one that
// also renamed the chapter (0: what every save cost before, when each one told every
// listener of the book: catalogue, both bars, the side bar, the page) rebuilds them all.
// UI-thread CPU per save, the paints it causes included.
//
// Counters: ui_cpu_ms (mean), target_ms.
void BM_AfterASaveCommitted(benchmark::State &state)
{
    const bool textOnly = state.range(0) == 1;
    SavingBenchPage bench;
    if (!bench.open(QStringLiteral("after-save-bench-%1").arg(state.range(0)), savingBenchChapter(12'000))) {
        state.SkipWithError("the chapter was not shown");
        return;
    }
    auto editor = Get::find<BookEditorLogic>();
    ChapterEntity chapter = *bench.pane->currentChapter();
    double cpuMs = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        chapter.wordCount += 1;
        chapter.updatedAt += 1000;
        if (!textOnly) chapter.title = QStringLiteral("第一章 %1").arg(n % 2);
        const qint64 start = savingBenchThreadCpuNs();
        editor->updateExistsChapter(chapter);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        cpuMs += (savingBenchThreadCpuNs() - start) / 1e6;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["target_ms"] = 0.5;
}
BENCHMARK(BM_AfterASaveCommitted)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

// Whether a stored 1,000,000-unit text is the text in hand, once the sizes agree (a save of
// a text of the same size, the first entry of a journal chain, a mention scan's check):
// read back into a text of its own and compared (0), or compared as stored (1). Process
// CPU per check (the database thread's work).
void BM_StoredTextCheck(benchmark::State &state)
{
    const bool asStored = state.range(0) == 1;
    const WriterSession session = WriterSession::unscoped();
    const QString id = QStringLiteral("stored-check-%1").arg(state.range(0));
    ChapterEntity chapter;
    chapter.id = id;
    chapter.bookId = QStringLiteral("stored-check");
    chapter.title = QStringLiteral("第一章");
    chapter.content = savingBenchProse(1'000'000);
    bench::runTask(TBChapter(session).createChapter(chapter));
    // The text in hand is a copy of its own, as the pane's is.
    const QString text = QString(chapter.content.constData(), chapter.content.size());
    const TBChapter mapper(session);
    double cpuMs = 0;
    for (auto _ : state) {
        const qint64 start = bench::processCpuNs();
        bool same = false;
        if (asStored) same = bench::runTask(mapper.matchContent(id, text)).sameContent;
        else same = bench::runTask(mapper.findChapter(id))->content == text;
        cpuMs += (bench::processCpuNs() - start) / 1e6;
        if (!same) state.SkipWithError("the texts differ");
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoredTextCheck)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_KeyToDurable(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    constexpr int kKeyEveryMs = 40;
    constexpr int kTypingMs = 8000;
    std::vector<double> samples;
    int saves = 0;
    for (auto _ : state) {
        SavingBenchPage bench;
        if (!bench.open(QStringLiteral("durable-bench-%1-%2").arg(size).arg(samples.size()), savingBenchProse(size))) {
            state.SkipWithError("the chapter was not shown");
            return;
        }
        auto pane = bench.pane;
        RichTextEditingController &body = pane->bodyController();
        // Keys at the end, as typing does: each remembered with the length it made.
        struct Key {
            qint64 at = 0;
            qsizetype length = 0;
        };
        std::vector<Key> keys;
        qsizetype durableLength = pane->durableBodyLength();
        size_t durableKeys = 0;
        bool timedOut = false;
        QElapsedTimer clock;
        clock.start();
        qint64 nextKey = 0;
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (now < kTypingMs && now >= nextKey) {
                nextKey += kKeyEveryMs;
                TextEditingValue value = body.value();
                value.text = value.text + QChar(u'甲' + int(keys.size() % 50));
                value.selectionBase = value.selectionExtent = int(value.text.size());
                body.setValue(value);
                keys.push_back({clock.elapsed(), body.text().size()});
            }
            // What the pane last stored (the row, or a long chapter's edit journal): a
            // save's commit has come back.
            const qsizetype stored = pane->durableBodyLength();
            if (stored != durableLength) {
                durableLength = stored;
                ++saves;
                const qint64 at = clock.elapsed();
                if (qEnvironmentVariableIsSet("SAVING_BENCH_TRACE")) fprintf(stdout, "stored at %lld\n", at);
                while (durableKeys < keys.size() && keys[durableKeys].length <= stored) {
                    samples.push_back(double(at - keys[durableKeys].at));
                    ++durableKeys;
                }
            }
            if (now >= kTypingMs && durableKeys == keys.size()) loop.quit();
            if (now >= kTypingMs + 10000) {
                timedOut = true;
                loop.quit();
            }
        });
        tick.start();
        loop.exec();
        if (timedOut) {
            state.SkipWithError("keys were never stored");
            return;
        }
        if (pane->hasSaveError()) state.SkipWithError("a save failed");
        bench::runTask(pane->flushPendingSave());
    }
    if (qEnvironmentVariableIsSet("SAVING_BENCH_SAMPLES")) {
        for (double v : samples) fprintf(stdout, "%.0f ", v);
        fprintf(stdout, "\n");
    }
    state.counters["p50_ms"] = savingBenchPercentile(samples, 0.50);
    state.counters["p99_ms"] = savingBenchPercentile(samples, 0.99);
    state.counters["max_ms"] = savingBenchPercentile(samples, 1.0);
    state.counters["saves"] = saves;
    state.counters["target_ms"] = 600;
}
BENCHMARK(BM_KeyToDurable)->Arg(12'000)->Arg(1'000'000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
