// Client error reports and behaviour analytics: what filing one error costs with a full
// list of 80 (merge, trim and the settings write, until it is committed), and what one
// change of a full behaviour queue of 1500 records costs (prune, encode, write, flush
// to disk and rename).

#include "data/analytics/behavior_record.h"
#include "data/analytics/behavior_store.h"
#include "data/analytics/client_error_log_util.h"
#include "utils/hive_util.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>

#include <benchmark/benchmark.h>

// Filing a new error while 80 are pending: the oldest least severe one makes room.
static void BM_ClientErrorRecordAndPersistAt80(benchmark::State &state)
{
    QCoro::waitFor(HiveUtil::init());
    auto &reporter = ClientErrorLogUtil::instance();
    QCoro::waitFor(reporter.init(false));
    const QString stack = QStringLiteral("#0 ChapterSaver::save (chapter_saver.cpp:120)\n#1 PendingSave::flush\n"
                                         "#2 QObject::event\n#3 QApplication::notify\n#4 main");
    qint64 n = 0;
    auto record = [&] {
        // Distinct messages, not differing only by numbers (those would merge).
        QString word;
        for (qint64 v = n++; word.size() < 6; v /= 26) word += QChar(u'a' + int(v % 26));
        return reporter.record(QStringLiteral("logged_error"), QStringLiteral("保存章节失败: ") + word,
                               nlohmann::ordered_json{{"source", "LogUtil"}}, 2, stack);
    };
    for (int i = 0; i < 80; ++i) QCoro::waitFor(record());
    for (auto _ : state) QCoro::waitFor(record());
    state.counters["records"] = double(reporter.records().size());
}
BENCHMARK(BM_ClientErrorRecordAndPersistAt80)->Unit(benchmark::kMillisecond);

// One more record on a full queue: pruned back to 1500 and the whole file rewritten.
static void BM_BehaviorPersist1500Records(benchmark::State &state)
{
    const QString dir = QDir::home().filePath(QStringLiteral("behavior-v1"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    BehaviorStore store(dir, [now] { return now; });
    QCoro::waitFor(store.open());
    QList<BehaviorRecord> records;
    qint64 n = 0;
    auto make = [&](qint64 t) {
        return BehaviorRecord{QStringLiteral("%1").arg(++n, 32, 16, QLatin1Char('0')), QStringLiteral("writing"),
                              n % 3 ? QStringLiteral("visit") : QStringLiteral("stay_ms"), QStringLiteral("1.4.2"),
                              t, n % 3 ? t : t + 59'000, 1, n % 3 ? 1 : 58'000};
    };
    for (int i = 0; i < BehaviorStore::kMaxRecords; ++i) records.append(make(now - 3'600'000 + i * 1000));
    QCoro::waitFor(store.append(records));
    qint64 t = now - 1000;
    for (auto _ : state) QCoro::waitFor(store.append({make(t++)}));
    state.counters["records"] = double(store.records().size());
}
BENCHMARK(BM_BehaviorPersist1500Records)->Unit(benchmark::kMillisecond);
