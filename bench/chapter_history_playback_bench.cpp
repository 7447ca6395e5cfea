// Playing the writing replay of a 2,000,000-unit chapter in the history dialog's reading
// area (the replay preview with its caret, the version bar and the playback bar, in a
// window shown offscreen):
//
//   at 10×, one step every 50 ms: the steps follow each other every 50 ms
//   each step's apply and view update (the bars, the preview's edit of its text, the
//   paint, the follow with its paint)                                        < 10 ms
//
// The chapter is prose in indented paragraphs of 57 units (35,000 of them), as the
// editor's benchmarks use. Two segments of 200 steps: the author typing at one place
// (runs of keys, a word deleted now and then, a line pasted), which is what a segment
// records and what the targets are for; and steps spread all over the chapter, so that
// the view jumps to the caret at every step and lays out paragraphs it never showed (the
// dearest case, reported beside).
//
// The interval is measured as the application runs playback: the step and its
// notification between the timer's turns, the paints after them. A step's view update is
// then measured inside the step (its paints forced there) from the controller's
// notification to the end of the follow's paint: wall time, and the UI thread's CPU time
// (on a shared machine the CPU time is the view's own work). By hand: a whole step (the
// document's own walk included), the step without any view, and the preview alone.

#include "bench_support.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/tb_base.h"
#include "pages/book/editor/editor_text_field.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_reading_area.h"
#include "pages/book/history/replay_preview.h"
#include "utils/hive_util.h"
#include "utils/string_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

constexpr qsizetype kPlaybackUnits = 2000000;
constexpr int kPlaybackSteps = 200;

using bench::runTask;

enum class PlaybackEdits { typing = 0, spread = 1 };

QString playbackChapterId(PlaybackEdits edits)
{
    return edits == PlaybackEdits::typing ? QStringLiteral("typing") : QStringLiteral("spread");
}

qint64 playbackThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

ReplayFrame playbackBenchFrame(const QString &text, qint64 caret, qint64 time)
{
    ReplayFrame frame;
    frame.title = QStringLiteral("第一章");
    frame.content = text;
    frame.caretOffset = caret;
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = time;
    return frame;
}

// The chapter of each kind and its segment of 200 steps, stored once.
void seedPlaybackChapters()
{
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    runTask(HiveUtil::init());
    static const QString paragraph = QStringLiteral(
        "\u3000\u3000夜色渐深，城南的灯火一盏盏亮起来，他握紧了手中那封没有署名的信，转身走进了雨里。“你终于来了。”她低声说道。\n");
    QString start;
    start.reserve(kPlaybackUnits);
    while (start.size() < kPlaybackUnits) start += paragraph;
    start.truncate(kPlaybackUnits);
    for (const PlaybackEdits edits : {PlaybackEdits::typing, PlaybackEdits::spread}) {
        const QString chapterId = playbackChapterId(edits);
        bench::runSql(QStringLiteral(
                          "INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, "
                          "conflict, dirty, expunged, createdAt, updatedAt, deletedAt) VALUES(?, 'b1', '', '第一章', '', "
                          "0, 0, 0, 0, 0, 1, 0, 1, 1, 0)"),
                      core::sqlArgs(chapterId));
        QString text = start;
        const ReplayFrame baseline = playbackBenchFrame(text, 0, 1767574800000);
        ReplayFrame before = baseline;
        QList<ReplayWrite> writes;
        qsizetype caret = kPlaybackUnits / 2;
        for (int i = 1; i <= kPlaybackSteps; ++i) {
            qsizetype at = caret;
            if (edits == PlaybackEdits::spread) at = (qsizetype(i) * 9973) % (text.size() - 64);
            if (i % 10 == 0) {
                at = std::max<qsizetype>(0, at - 2);
                text.remove(at, 2);
                caret = at;
            } else if (i % 25 == 0) {
                text.insert(at, QStringLiteral("他推开门，风里带着雨的味道。\n"));
                caret = at + 15;
            } else {
                text.insert(at, QChar(u'字'));
                caret = at + 1;
            }
            const ReplayFrame after = playbackBenchFrame(text, caret, before.time + 300);
            writes.append(ReplayWrite{QStringLiteral("segment-") + chapterId, chapterId, QStringLiteral("正文更新"),
                                      baseline, ReplayEdit::between(before, after, i)});
            before = after;
        }
        runTask(WriterDB::instance().useCurrentDatabase(
            [writes](WriterDB::Handle db) { return TBChapterReplay(db).append(writes); }, WriterSession::capture()));
    }
}

ChapterHistoryRequest playbackRequest(PlaybackEdits edits)
{
    ChapterHistoryRequest request;
    request.chapter.id = playbackChapterId(edits);
    request.chapter.bookId = QStringLiteral("b1");
    request.chapter.title = QStringLiteral("第一章");
    return request;
}

// The reading area of the dialog in a shown window, on the segment, at its start.
struct PlaybackScene {
    std::shared_ptr<ChapterHistoryController> controller;
    QWidget window;
    HistoryReadingArea *area = nullptr;
    EditorChangeNotifier::Subscription start;
    EditorChangeNotifier::Subscription end;
    QElapsedTimer clock;
    qint64 notifiedAt = -1;
    qint64 notifiedCpuAt = -1;

    explicit PlaybackScene(PlaybackEdits edits) : controller(ChapterHistoryController::create(playbackRequest(edits)))
    {
        // Heard before the area's own listener: the notification's start.
        start = controller->changes().listen([this] {
            notifiedAt = clock.nsecsElapsed();
            notifiedCpuAt = playbackThreadCpuNs();
        });
        area = new HistoryReadingArea(controller, {}, &window);
        window.resize(780, 620);
        area->resize(780, 620);
        window.show();
        clock.start();
        runTask(controller->changeView(ChapterHistoryView::replay));
        settle();
        controller->seek(0);
        settle();
    }

    ~PlaybackScene() { controller->dispose(); }

    // Lets posted work, paints and next-frame work run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    int position() const { return controller->document() ? controller->document()->position : -1; }
    bool shows() const { return area->replayPreview()->text() == controller->document()->current.content; }
};

// The paint of what changed, then the follow after it and its paint: each posts the next.
void flushPaints()
{
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Plays 100 steps at 10×.
void playAtTenTimes(benchmark::State &state, PlaybackScene &scene)
{
    constexpr int kPlayed = 100;
    scene.controller->setSpeed(10.0);
    scene.controller->togglePlay();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (scene.position() >= kPlayed || !scene.controller->isPlaying()) loop.quit();
    });
    poll.start(5);
    loop.exec();
    scene.controller->pause();
    if (scene.position() < kPlayed) state.SkipWithError("playback stopped early");
    PlaybackScene::settle();
    if (!scene.shows()) state.SkipWithError("the preview does not show the step");
}

void BM_PlaybackAtTenTimes(benchmark::State &state)
{
    seedPlaybackChapters();
    const auto edits = PlaybackEdits(state.range(0));
    std::vector<double> intervals;
    std::vector<double> views;
    std::vector<double> viewsCpu;
    for (auto _ : state) {
        {
            PlaybackScene scene(edits);
            qint64 lastAt = -1;
            scene.end = scene.controller->changes().listen([&] {
                if (lastAt >= 0) intervals.push_back(double(scene.notifiedAt - lastAt) / 1e6);
                lastAt = scene.notifiedAt;
            });
            playAtTenTimes(state, scene);
        }
        {
            PlaybackScene scene(edits);
            int lastPosition = scene.position();
            scene.end = scene.controller->changes().listen([&] {
                if (scene.position() == lastPosition) return;
                lastPosition = scene.position();
                flushPaints();
                views.push_back(double(scene.clock.nsecsElapsed() - scene.notifiedAt) / 1e6);
                viewsCpu.push_back(double(playbackThreadCpuNs() - scene.notifiedCpuAt) / 1e6);
            });
            playAtTenTimes(state, scene);
        }
    }
    state.SetLabel(edits == PlaybackEdits::typing ? "typing at one place" : "steps spread over the chapter");
    state.counters["interval_p50_ms"] = percentile(intervals, 0.5);
    state.counters["interval_p99_ms"] = percentile(intervals, 0.99);
    state.counters["interval_target_ms"] = 50;
    state.counters["view_p50_ms"] = percentile(views, 0.5);
    state.counters["view_p99_ms"] = percentile(views, 0.99);
    state.counters["view_cpu_p50_ms"] = percentile(viewsCpu, 0.5);
    state.counters["view_cpu_p99_ms"] = percentile(viewsCpu, 0.99);
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_PlaybackAtTenTimes)
    ->Arg(int(PlaybackEdits::typing))
    ->Arg(int(PlaybackEdits::spread))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One step by hand, forward then back through the segment: the document's walk, the
// notification, the bars, the preview's edit, the paint, the follow and its paint.
void BM_OneStepWithItsViewUpdate(benchmark::State &state)
{
    seedPlaybackChapters();
    PlaybackScene scene(PlaybackEdits(state.range(0)));
    int direction = 1;
    for (auto _ : state) {
        if (scene.position() == kPlaybackSteps) direction = -1;
        if (scene.position() == 0) direction = 1;
        runTask(scene.controller->step(direction));
        flushPaints();
    }
    if (!scene.shows()) state.SkipWithError("the preview does not show the step");
    state.counters["stepped_frames"] = scene.area->replayPreview()->steppedFrames();
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_OneStepWithItsViewUpdate)
    ->Arg(int(PlaybackEdits::typing))
    ->Arg(int(PlaybackEdits::spread))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

// The controller's step alone: the document's walk of one step and the notification.
void BM_StepWithoutView(benchmark::State &state)
{
    seedPlaybackChapters();
    auto controller = ChapterHistoryController::create(playbackRequest(PlaybackEdits::spread));
    runTask(controller->changeView(ChapterHistoryView::replay));
    controller->seek(0);
    int direction = 1;
    for (auto _ : state) {
        const int position = controller->document()->position;
        if (position == kPlaybackSteps) direction = -1;
        if (position == 0) direction = 1;
        runTask(controller->step(direction));
    }
    controller->dispose();
}
BENCHMARK(BM_StepWithoutView)->Unit(benchmark::kMillisecond)->Iterations(400);

// The preview alone: its edit of the shown text, the paint, the follow and its paint.
void BM_PreviewAlone(benchmark::State &state)
{
    seedPlaybackChapters();
    auto controller = ChapterHistoryController::create(playbackRequest(PlaybackEdits(state.range(0))));
    runTask(controller->changeView(ChapterHistoryView::replay));
    controller->seek(0);
    ReplayDocument document = *controller->document();
    controller->dispose();
    QWidget window;
    auto *preview = new ReplayPreview({}, &window);
    window.resize(780, 520);
    preview->resize(780, 520);
    window.show();
    preview->present(document, QStringLiteral("segment"));
    PlaybackScene::settle();
    int direction = 1;
    const int paintsBefore = preview->caret()->measuredPaints();
    for (auto _ : state) {
        state.PauseTiming();
        if (document.position == kPlaybackSteps) direction = -1;
        if (document.position == 0) direction = 1;
        document.seek(document.position + direction);
        state.ResumeTiming();
        preview->present(document, QStringLiteral("segment"));
        flushPaints();
    }
    if (preview->text() != document.current.content) state.SkipWithError("the preview does not show the step");
    // The paints happened within the step.
    state.counters["paints_per_step"] =
        double(preview->caret()->measuredPaints() - paintsBefore) / double(state.iterations());
}
BENCHMARK(BM_PreviewAlone)
    ->Arg(int(PlaybackEdits::typing))
    ->Arg(int(PlaybackEdits::spread))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

} // namespace
