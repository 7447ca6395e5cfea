// Replay recording and chapter backups on a chapter of one million UTF-16 units (Chinese
// text with line breaks), on the guest's writer database.
//
// Targets: `record` p99 under 1 ms on the UI thread; a drain of 100 steps under 20 ms;
// `saveIfChanged` under 40 ms of database time. The drain and `saveIfChanged` report the
// process's CPU time beside the wall time (cpu_ms, cpu_p99_ms): on a shared machine the
// wall time holds the waits for the disk and for other programs.

#include "bench_support.h"
#include "core/sqlite/sqlite_database.h"
#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/local/tb_base.h"
#include "entity/book/chapter_entity.h"
#include "utils/business_text_input_formatter.h"
#include "utils/hive_util.h"
#include "utils/string_util.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr qsizetype kLargeChapterUnits = 1000000;
constexpr qsizetype kTypicalChapterUnits = 5000;

using bench::runTask;

QString chapterText(qsizetype units)
{
    static const QString sentence = QStringLiteral("夜色渐深，城南的灯火一盏盏亮起来，他握紧了手中那封没有署名的信。\n");
    QString text;
    text.reserve(units);
    while (text.size() < units) text += sentence;
    text.truncate(units);
    return text;
}

void prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    runTask(HiveUtil::init());
    const QString sql = QStringLiteral(
        "INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, sort, usn, conflict, dirty, "
        "expunged, createdAt, updatedAt, deletedAt) VALUES(?, 'b1', '', '第一章', '', 0, 0, 0, 0, 0, 1, 0, 1, 1, 0)");
    for (const char *id : {"large", "typical", "backup"})
        runTask(TBBase(WriterSession::capture()).rawInsert(sql, core::sqlArgs(QString::fromLatin1(id))));
}

TextEditingValue valueOf(const QString &text, qsizetype caret)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = int(caret);
    return value;
}

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * double(samples.size())))];
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One keystroke in the middle of the chapter per iteration; the editor's new text is
// made outside the measured time. The queue is written every 8 keystrokes (fast typing
// within the recorder's 300 ms), outside the measured time too: on this chapter each
// queued step holds 2 MB of baseline text, so 17 waiting steps would hold recording.
void BM_RecordKeystrokeOnLargeChapter(benchmark::State &state)
{
    prepare();
    auto recorder = ChapterReplayRecorder::create();
    QString text = chapterText(kLargeChapterUnits);
    qsizetype caret = text.size() / 2;
    recorder->reset(QStringLiteral("large"), QStringLiteral("第一章"), text, caret);
    std::vector<double> samples;
    int sinceFlush = 0;
    for (auto _ : state) {
        text.insert(caret++, QChar(u'字'));
        const TextEditingValue value = valueOf(text, caret);
        const auto start = Clock::now();
        recorder->record(QStringLiteral("第一章"), value, false);
        const double ms = millisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        samples.push_back(ms);
        if (++sinceFlush == 8) {
            sinceFlush = 0;
            runTask(recorder->flush());
        }
    }
    runTask(recorder->flush());
    recorder->dispose();
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
}
BENCHMARK(BM_RecordKeystrokeOnLargeChapter)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// 100 keystrokes written in one drain, from the 100th keystroke (which starts it) until
// it has committed. Argument 0: the drain opens the segment and stores its baseline
// (the first keystrokes after the chapter was shown); 1: the segment exists already.
// Second argument: the chapter's length.
void BM_DrainHundredSteps(benchmark::State &state)
{
    prepare();
    const bool segmentExists = state.range(0) == 1;
    const qsizetype units = state.range(1);
    const QString chapterId = units == kLargeChapterUnits ? QStringLiteral("large") : QStringLiteral("typical");
    auto recorder = ChapterReplayRecorder::create();
    QString text = chapterText(units);
    std::vector<double> cpu;
    for (auto _ : state) {
        qsizetype caret = text.size() / 2;
        recorder->reset(chapterId, QStringLiteral("第一章"), text, caret);
        if (segmentExists) {
            text.insert(caret++, QChar(u'序'));
            recorder->record(QStringLiteral("第一章"), valueOf(text, caret), false);
            runTask(recorder->flush());
        }
        for (int i = 0; i < 99; ++i) {
            text.insert(caret++, QChar(u'字'));
            recorder->record(QStringLiteral("第一章"), valueOf(text, caret), false);
        }
        text.insert(caret++, QChar(u'字'));
        const TextEditingValue last = valueOf(text, caret);
        const auto start = Clock::now();
        const qint64 cpuStart = bench::processCpuNs();
        recorder->record(QStringLiteral("第一章"), last, false);
        runTask(recorder->flush());
        state.SetIterationTime(millisecondsSince(start) / 1000);
        cpu.push_back((bench::processCpuNs() - cpuStart) / 1e6);
        if (recorder->queuedWrites() != 0) state.SkipWithError("queue not written");
        // Back to the chapter's length, so that every pass writes the same amount.
        text.truncate(units);
    }
    recorder->dispose();
    state.counters["cpu_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_DrainHundredSteps)
    ->ArgsProduct({{0, 1}, {kTypicalChapterUnits, kLargeChapterUnits}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The 60-second tick after an edit: read the newest version, compare, write the new
// one and trim, in one transaction.
void BM_SaveIfChangedOnLargeChapter(benchmark::State &state)
{
    prepare();
    ChapterEntity chapter;
    chapter.id = QStringLiteral("backup");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("第一章");
    chapter.content = chapterText(kLargeChapterUnits);
    chapter.wordCount = StringUtil::getTextContentCount(chapter.content);
    auto backup = ChapterHistoryBackup::create([&chapter]() { return std::optional<ChapterEntity>(chapter); });
    backup->saveIfChanged();
    runTask(backup->flush());
    int edit = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        chapter.content[chapter.content.size() / 2] = QChar(edit++ % 2 ? u'甲' : u'乙');
        const auto start = Clock::now();
        const qint64 cpuStart = bench::processCpuNs();
        backup->saveIfChanged();
        runTask(backup->flush());
        state.SetIterationTime(millisecondsSince(start) / 1000);
        cpu.push_back((bench::processCpuNs() - cpuStart) / 1e6);
    }
    backup->dispose();
    state.counters["cpu_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    state.counters["target_ms"] = 40;
}
BENCHMARK(BM_SaveIfChangedOnLargeChapter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The rule that copies the write-ahead log into the file, on its own database: 100 commits
// of a 1,000,000-character text, each as a new row (a chapter version per minute: new
// pages) or over the same row (the chapter saved every half second: the same pages).
// First argument: the growth in pages from which a checkpoint is queued (0: only by the
// log's size of 8192 pages). Second: 0 new rows, 1 the same row. Per commit, until the
// checkpoint it queued has run: process CPU p50, p99 and the total of the 100.
void BM_HundredCommitsByCheckpointRule(benchmark::State &state)
{
    const int growth = int(state.range(0));
    const bool sameRow = state.range(1) == 1;
    const QString path = QDir::temp().filePath(
        QStringLiteral("sorv-checkpoint-bench-%1-%2-%3.db").arg(QCoreApplication::applicationPid()).arg(growth).arg(sameRow));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path + suffix);
    core::SqliteOpenOptions options;
    options.writeAheadLog = true;
    options.checkpointGrowthPages = growth;
    auto db = runTask(core::SqliteDatabase::open(path, options));
    runTask(db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")));
    QString text = chapterText(kLargeChapterUnits);
    if (sameRow) runTask(db->insert(QStringLiteral("INSERT INTO t(id, v) VALUES(1, ?)"), core::sqlArgs(text)));
    std::vector<double> cpu;
    double total = 0;
    int edit = 0;
    for (auto _ : state) {
        text[text.size() / 2 + edit % 1000] = QChar(edit % 2 ? u'甲' : u'乙');
        text.append(QChar(u'字'));
        ++edit;
        const auto start = Clock::now();
        const qint64 cpuStart = bench::processCpuNs();
        if (sameRow)
            runTask(db->update(QStringLiteral("UPDATE t SET v=? WHERE id=1"), core::sqlArgs(text)));
        else
            runTask(db->insert(QStringLiteral("INSERT INTO t(v) VALUES(?)"), core::sqlArgs(text)));
        runTask(db->query(QStringLiteral("SELECT 1"))); // after the queued checkpoint
        state.SetIterationTime(millisecondsSince(start) / 1000);
        cpu.push_back((bench::processCpuNs() - cpuStart) / 1e6);
        total += cpu.back();
    }
    runTask(db->close());
    db.reset();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(path + suffix);
    state.counters["cpu_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    state.counters["cpu_total_ms"] = total;
}
BENCHMARK(BM_HundredCommitsByCheckpointRule)
    ->ArgsProduct({{0, 1024}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// For reading the figures above: one transaction that changes one small row, i.e. the
// cost of a commit (journal and file synced) on this disk.
void BM_CommitOfOneSmallChange(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        const bool ok = runTask(TBBase::runTransaction([](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            QCoro::Task<qint64> touching =
                db.rawUpdate(QStringLiteral("UPDATE book_chapter SET sort=sort+1 WHERE id='typical'"));
            co_await touching;
        }, {.session = WriterSession::capture()}));
        if (!ok) state.SkipWithError("transaction failed");
    }
}
BENCHMARK(BM_CommitOfOneSmallChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
