// Replay playback in the chapter history: positioning a segment of a chapter of two
// million UTF-16 units (Chinese text with line breaks) across 200 recorded steps, as
// the timeline does when the author drags it from one end to the other, and opening
// such a segment on its latest state through the history controller.
//
// Target: a seek across 200 steps under 50 ms.

#include "bench_support.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/tb_base.h"
#include "pages/book/history/chapter_history_controller.h"
#include "utils/hive_util.h"
#include "utils/string_util.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kChapterUnits = 2000000;
constexpr int kSteps = 200;

using bench::runTask;

QString historyBenchText()
{
    static const QString sentence = QStringLiteral("夜色渐深，城南的灯火一盏盏亮起来，他握紧了手中那封没有署名的信。\n");
    QString text;
    text.reserve(kChapterUnits);
    while (text.size() < kChapterUnits) text += sentence;
    text.truncate(kChapterUnits);
    return text;
}

ReplayFrame historyBenchFrame(const QString &text, qint64 caret, qint64 time)
{
    ReplayFrame frame;
    frame.title = QStringLiteral("第一章");
    frame.content = text;
    frame.caretOffset = caret;
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = time;
    return frame;
}

// Keystrokes spread over the chapter (typing, a deleted word, a pasted line), each a
// step from the state before.
const ReplayDocument &historyBenchDocument()
{
    static const ReplayDocument document = [] {
        ReplayDocument d;
        QString text = historyBenchText();
        d.baseline = historyBenchFrame(text, 0, 1767574800000);
        ReplayFrame before = d.baseline;
        for (int i = 1; i <= kSteps; ++i) {
            const qsizetype at = (qsizetype(i) * 9973) % (text.size() - 64);
            if (i % 10 == 0)
                text.remove(at, 2);
            else if (i % 25 == 0)
                text.insert(at, QStringLiteral("他推开门，风里带着雨的味道。\n"));
            else
                text.insert(at, QChar(u'字'));
            const ReplayFrame after = historyBenchFrame(text, at + 1, before.time + 300);
            d.edits.append(ReplayEdit::between(before, after, i));
            before = after;
        }
        d.current = d.baseline;
        return d;
    }();
    return document;
}

void BM_SeekAcross200Steps(benchmark::State &state)
{
    const bool forward = state.range(0) == 1;
    ReplayDocument document = historyBenchDocument();
    for (auto _ : state) {
        state.PauseTiming();
        document.seek(forward ? 0 : kSteps);
        state.ResumeTiming();
        const ReplayFrame &frame = document.seek(forward ? kSteps : 0);
        benchmark::DoNotOptimize(frame.content.constData());
    }
}
BENCHMARK(BM_SeekAcross200Steps)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The replay view opening on the latest state: the segment read from the database, its
// baseline decoded and all 200 steps applied.
void BM_OpenSegmentAtItsEnd(benchmark::State &state)
{
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        runTask(HiveUtil::init());
        bench::runSql(QStringLiteral(
            "INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, conflict, "
            "dirty, expunged, createdAt, updatedAt, deletedAt) VALUES('history', 'b1', '', '第一章', '', 0, 0, 0, 0, "
            "0, 1, 0, 1, 1, 0)"));
        const ReplayDocument &document = historyBenchDocument();
        QList<ReplayWrite> writes;
        for (const ReplayEdit &edit : document.edits)
            writes.append(ReplayWrite{QStringLiteral("segment"), QStringLiteral("history"), QStringLiteral("正文更新"),
                                      document.baseline, edit});
        runTask(WriterDB::instance().useCurrentDatabase(
            [writes](WriterDB::Handle db) { return TBChapterReplay(db).append(writes); }, WriterSession::capture()));
    }
    ChapterHistoryRequest request;
    request.chapter.id = QStringLiteral("history");
    request.chapter.bookId = QStringLiteral("b1");
    request.chapter.title = QStringLiteral("第一章");
    for (auto _ : state) {
        auto controller = ChapterHistoryController::create(request);
        runTask(controller->changeView(ChapterHistoryView::replay));
        if (!controller->document() || controller->document()->position != kSteps)
            state.SkipWithError("segment not opened at its end");
        controller->dispose();
    }
}
BENCHMARK(BM_OpenSegmentAtItsEnd)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
