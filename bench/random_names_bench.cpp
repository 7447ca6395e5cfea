// Random names: seeding 40,000 rows of the word list (target 150 ms, one prepared
// insert on the database thread), drawing 21 person names from the shipped list's
// Chinese male pools (target 2 ms), and one random list of place names (target 10 ms).

#include "bench_support.h"

#include "data/local/mapper/db_random_name.h"
#include "data/local/name_db.h"
#include "core/sqlite/sqlite_database.h"
#include "data/random_name/person_name_repository.h"
#include "data/random_name/random_name_util.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A list of 40,000 rows written once, beside the benchmark.
QString fortyThousandRows()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("names.csv"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write("type,location,category,condition,content\n");
        for (int i = 0; i < 40000; ++i) out.write(QStringLiteral("11,,,,地名%1\n").arg(i).toUtf8());
        return file;
    }();
    return path;
}

void clearTable()
{
    auto clear = [](NameDB::Handle db) -> QCoro::Task<bool> {
        QCoro::Task<void> del = db->execute(QStringLiteral("DELETE FROM random_name"));
        co_await std::move(del);
        co_return true;
    };
    bench::runTask(NameDB::instance().useDatabase(clear));
}

// The shipped list in the table (the other benchmarks draw from it).
void seedShippedList()
{
    static const bool seeded = [] {
        RandomNameUtil::_setAssetPath({});
        clearTable();
        RandomNameUtil::_reset();
        bench::runTask(RandomNameUtil::ensureInitialized());
        return true;
    }();
    (void)seeded;
}

void BM_SeedFortyThousandRows(benchmark::State &state)
{
    RandomNameUtil::_setAssetPath(fortyThousandRows());
    for (auto _ : state) {
        state.PauseTiming();
        // Under the keep threshold, so every run rebuilds the table.
        clearTable();
        RandomNameUtil::_reset();
        state.ResumeTiming();
        bench::runTask(RandomNameUtil::ensureInitialized());
    }
    RandomNameUtil::_setAssetPath({});
    clearTable();
    RandomNameUtil::_reset();
}
// Process CPU time: the inserts run on the database thread.
BENCHMARK(BM_SeedFortyThousandRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

void BM_GeneratePersonNames(benchmark::State &state)
{
    seedShippedList();
    PersonNameRepository repository;
    const auto generator = bench::runTask(repository.load(0, 0));
    qsizetype count = 0;
    for (auto _ : state) {
        const QStringList names = generator->generate(std::nullopt, {}, {}, 1);
        count = names.size();
        benchmark::DoNotOptimize(names);
    }
    state.counters["names"] = double(count);
}
BENCHMARK(BM_GeneratePersonNames)->Unit(benchmark::kMillisecond);

void BM_RandomPlaceList(benchmark::State &state)
{
    seedShippedList();
    for (auto _ : state) {
        const QStringList names = bench::runTask(RandomNameLists::wholeNames(QStringLiteral("11")));
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_RandomPlaceList)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
