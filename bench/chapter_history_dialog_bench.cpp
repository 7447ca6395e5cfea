// The chapter history dialog's reading side:
//
//   5,000 stored versions: the first page read and its list built          < 20 ms
//   a backup of 1,000,000 units shown (reader built, laid out, painted)   < 200 ms
//   a comparison of 200,000 units with 5 % changed, on the worker         < 300 ms
//
// Wall time is what the author waits; the CPU time of the comparison is the process's
// (the worker's thread does the work). On a loaded machine judge by the CPU time.

#include "bench_support.h"

#include "core/text_diff.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_entry_list.h"
#include "pages/book/history/history_reading_area.h"
#include "utils/hive_util.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using bench::runTask;

constexpr int kVersions = 5000;

void seedHistoryDialogChapter()
{
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    runTask(HiveUtil::init());
    bench::runSql(QStringLiteral(
        "INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, conflict, "
        "dirty, expunged, createdAt, updatedAt, deletedAt) VALUES('dialog', 'b1', '', '第一章', '当前正文', 4, 0, 0, 0, "
        "0, 1, 0, 1, 1, 0)"));
    // Versions of about 3,000 units, ten minutes apart.
    QString text;
    while (text.size() < 3000) text += QStringLiteral("夜色渐深，城南的灯火一盏盏亮起来，他握紧了手中那封没有署名的信。\n");
    bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                 "INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                                 "SELECT 'dialog', '第一章', ? || i, ?, ? - (? - i) * 600000, ? - (? - i) * 600000 FROM n"),
                  core::sqlArgs(qint64(kVersions), text, qint64(text.size()), qint64(1767574800000), qint64(kVersions),
                                qint64(1767574800000), qint64(kVersions)));
}

ChapterHistoryRequest historyDialogRequest()
{
    ChapterHistoryRequest request;
    request.chapter.id = QStringLiteral("dialog");
    request.chapter.bookId = QStringLiteral("b1");
    request.chapter.title = QStringLiteral("第一章");
    request.chapter.content = QStringLiteral("当前正文");
    return request;
}

// The dialog opening on its first page: 40 versions read, the newest read with its
// text, and the list of them built and laid out.
void BM_FirstPageOf5000Versions(benchmark::State &state)
{
    seedHistoryDialogChapter();
    for (auto _ : state) {
        auto controller = ChapterHistoryController::create(historyDialogRequest());
        runTask(controller->refresh());
        if (controller->backups().size() != ChapterHistoryController::kPageSize || !controller->selectedBackup())
            state.SkipWithError("first page not read");
        HistoryEntryList list(controller, {});
        list.resize(220, 600);
        list.doItemsLayout();
        benchmark::DoNotOptimize(list.geometry().total);
        controller->dispose();
    }
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_FirstPageOf5000Versions)->Unit(benchmark::kMillisecond)->Iterations(20);

// A 1,000,000-unit backup in the reader, plain, up to its first painted frame.
void BM_ShowOneMillionUnitBackup(benchmark::State &state)
{
    HistoryEntity backup;
    backup.id = 1;
    backup.title = QStringLiteral("第一章");
    while (backup.content.size() < 1000000)
        backup.content += QStringLiteral("他推开门，风里带着雨的味道，远处传来几声犬吠。\n");
    backup.content.truncate(1000000);
    ChapterEntity current;
    current.title = QStringLiteral("第一章");
    current.content = QStringLiteral("当前正文");
    QImage frame(780, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HistoryBackupPreview preview(backup);
        preview.resize(780, 560);
        preview.present(current, false);
        frame.fill(Qt::transparent);
        preview.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The text was drawn: some pixels of the body's area carry ink.
    int inked = 0;
    for (int y = 120; y < 400; y += 2)
        for (int x = 40; x < 700; x += 2) inked += qAlpha(frame.pixel(x, y)) > 0 ? 1 : 0;
    if (inked < 100) state.SkipWithError("nothing was painted");
    state.counters["target_ms"] = 200;
}
BENCHMARK(BM_ShowOneMillionUnitBackup)->Unit(benchmark::kMillisecond)->Iterations(10);

// 200,000 units in 1,000 paragraphs; about 5 % of the units rewritten in runs of up to
// 20, spread over the chapter.
std::pair<QString, QString> historyDiffPair()
{
    QRandomGenerator random(5);
    QString oldText;
    while (oldText.size() < 200000) {
        for (int i = 0; i < 199; ++i) oldText += QChar(char16_t(0x4E00 + random.bounded(3000)));
        oldText += u'\n';
    }
    QString newText = oldText;
    qsizetype changed = 0;
    while (changed < oldText.size() / 20) {
        const int at = random.bounded(int(newText.size()) - 40);
        const int length = random.bounded(1, 20);
        QString replacement;
        for (int i = random.bounded(1, 20); i > 0; --i) replacement += QChar(char16_t(0x4E00 + random.bounded(3000)));
        newText.replace(at, length, replacement);
        changed += std::max<qsizetype>(length, replacement.size());
    }
    return {oldText, newText};
}

void BM_CompareTwoHundredThousandUnitsOnTheWorker(benchmark::State &state)
{
    const auto [oldText, newText] = historyDiffPair();
    qsizetype segments = 0;
    for (auto _ : state) {
        const QList<core::TextDiffSegment> result = runTask(core::TextDiff::computeInWorker(oldText, newText));
        segments = result.size();
        if (core::TextDiff::newTextOf(result) != newText) state.SkipWithError("the comparison does not rebuild");
    }
    state.counters["segments"] = double(segments);
    state.counters["target_ms"] = 300;
}
BENCHMARK(BM_CompareTwoHundredThousandUnitsOnTheWorker)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(10);

} // namespace
