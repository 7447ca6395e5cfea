// The read and write sides of hiding, on a logged-in account's database with a desk of
// 500 books in 25 groups (a fifth of the groups hidden, every tenth book hidden on its
// own, 500 older settings of other content beside them):
//   - whether one book is visible now (what an open editor's guard asks after every
//     visibility change and finished sync), books taken in turn;
//   - hiding all 500 books at once, then showing them again, as the batch menu does:
//     the pending-save flush, one transaction that checks each book and writes its
//     setting, and the announcement.
//
// Targets: a visibility test under 1 ms; hiding 500 books under 100 ms. CPU time is the
// process's, so the database thread's work counts.

#include "bench_support.h"

#include "core/sqlite/sql_value.h"
#include "data/local/account_session_source.h"
#include "data/sync/content_visibility_policy.h"
#include "utils/hive_util.h"
#include "widget/visibility/content_visibility_actions.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kVisibilityBenchBooks = 500;
constexpr int kVisibilityBenchGroups = 25;
constexpr qint64 kVisibilityBenchUser = 31;

using bench::runSql;
using bench::runTask;

QString visibilityBenchBookId(int i)
{
    return QStringLiteral("book%1").arg(i, 4, 10, QLatin1Char('0'));
}

void seedVisibilityDesk()
{
    static bool done = false;
    if (done) return;
    done = true;
    runTask(HiveUtil::init());
    auto account = std::make_shared<SimpleAccountSessionSource>();
    account->login(kVisibilityBenchUser, QStringLiteral("token-visibility"));
    AccountSessionSource::install(account);
    runSql(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
               "INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
               "SELECT printf('group%02d',i),'分组',i,1,0,0,1,1 FROM n"),
           core::sqlArgs(kVisibilityBenchGroups - 1));
    runSql(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
               "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
               "SELECT printf('book%04d',i),printf('group%02d',i%?),'书',i,1,0,0,1,1,0 FROM n"),
           core::sqlArgs(kVisibilityBenchBooks - 1, kVisibilityBenchGroups));
    runSql(QStringLiteral(
               "INSERT INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,expunged,dirty,localRevision) "
               "SELECT 'book_group',id,1,1,1,0,0,1 FROM book_group WHERE CAST(substr(id,6) AS INTEGER)%5=0"));
    runSql(QStringLiteral(
               "INSERT INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,expunged,dirty,localRevision) "
               "SELECT 'book',id,1,1,1,0,0,1 FROM book WHERE CAST(substr(id,5) AS INTEGER)%10=0"));
    runSql(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<499) "
               "INSERT INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,expunged,dirty,localRevision) "
               "SELECT 'memo_note',printf('note%04d',i),1,1,1,0,0,1 FROM n"));
}

void BM_IsVisibleOneBook(benchmark::State &state)
{
    seedVisibilityDesk();
    int i = 0;
    qint64 visible = 0;
    for (auto _ : state) {
        const QString id = visibilityBenchBookId(i++ % kVisibilityBenchBooks);
        if (runTask(ContentVisibilityPolicy::isVisible(QStringLiteral("book"), id))) ++visible;
    }
    state.counters["visibleShare"] = benchmark::Counter(double(visible) / double(std::max(1, i)));
}
BENCHMARK(BM_IsVisibleOneBook)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_HideAllBooksAtOnce(benchmark::State &state)
{
    seedVisibilityDesk();
    QStringList ids;
    for (int i = 0; i < kVisibilityBenchBooks; ++i) ids << visibilityBenchBookId(i);
    bool hidden = true;
    for (auto _ : state) {
        if (!runTask(ContentVisibilityActions::setHidden(QStringLiteral("book"), ids, hidden))) {
            state.SkipWithError("hiding wrote nothing");
            break;
        }
        hidden = !hidden;
    }
}
BENCHMARK(BM_HideAllBooksAtOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
