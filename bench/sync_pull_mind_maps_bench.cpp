// The pull side's heavier local work.
//
// BM_MindMapPageSettled: one page of the mind-map pull (3 maps of 1,000 nodes, about
// 47 KB each) met by local maps with unsent changes whose documents are the same with
// every object's keys in another order: both documents are parsed and compared, and the
// rows stored clean. Target: the page under 100 ms.
// BM_MindMapPageConflict: the same page against different local documents: each map
// gets a cloud conflict copy beside it. Target: under 100 ms.
// BM_LocalPushTotal: the fourteen counts of rows waiting for upload in a database of
// 100,000 chapters, 20,000 characters and 5,000 mind maps, half of them dirty. Target:
// under 50 ms (it runs before every sync's first progress event).
//
// The page transactions are rolled back after each iteration, so every iteration meets
// the same rows.

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_mind_maps.h"
#include "data/sync/sync_util.h"

#include "core/json/json.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using bench::runTask;

constexpr int kMindMapBenchNodes = 1000;
constexpr int kMindMapBenchPage = 3;

// A document of `nodes` nodes; `reordered` writes every object's keys backwards.
QString mindMapBenchDocument(int map, bool reordered, const QString &topic)
{
    core::Json children = core::Json::array();
    for (int n = 1; n < kMindMapBenchNodes; ++n) {
        core::Json node = core::Json::object();
        const std::string id = QStringLiteral("m%1n%2").arg(map).arg(n).toStdString();
        const std::string text = (topic + QStringLiteral("第%1个节点").arg(n)).toStdString();
        if (reordered) {
            node["topic"] = text;
            node["id"] = id;
        } else {
            node["id"] = id;
            node["topic"] = text;
        }
        children.push_back(node);
    }
    core::Json root = core::Json::object();
    core::Json data = core::Json::object();
    if (reordered) {
        root["children"] = children;
        root["topic"] = "人物关系";
        root["id"] = "root";
        data["nodeData"] = root;
        return QString::fromStdString(core::Json{{"data", data}, {"schemaVersion", 1}}.dump());
    }
    root["id"] = "root";
    root["topic"] = "人物关系";
    root["children"] = children;
    data["nodeData"] = root;
    return QString::fromStdString(core::Json{{"schemaVersion", 1}, {"data", data}}.dump());
}

QList<BookMindMapEntity> mindMapBenchPage()
{
    QList<BookMindMapEntity> page;
    for (int m = 0; m < kMindMapBenchPage; ++m) {
        BookMindMapEntity row;
        row.id = QStringLiteral("map%1").arg(m);
        row.bookId = QStringLiteral("book1");
        row.title = QStringLiteral("导图%1").arg(m);
        row.documentJson = mindMapBenchDocument(m, false, QStringLiteral("云端"));
        row.sort = m;
        row.usn = 100 + m;
        page << row;
    }
    return page;
}

// Local maps of the page's ids, dirty and older; `same` gives them the page's
// documents with the keys reordered, else other documents.
void mindMapBenchSeed(bool same)
{
    const bool ok = runTask(TBBase::runTransaction(
        [same](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            QCoro::Task<qint64> clearing = db.rawUpdate(QStringLiteral("DELETE FROM book_mind_map"));
            co_await clearing;
            const QString insert = QStringLiteral(
                "INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,updatedAt,"
                "deletedAt) VALUES(?,'book1',?,?,?,1,1,0,1,1,0)");
            for (int m = 0; m < kMindMapBenchPage; ++m) {
                const QString doc = mindMapBenchDocument(m, same, same ? QStringLiteral("云端") : QStringLiteral("本机"));
                const core::SqlArgs args = core::sqlArgs(QStringLiteral("map%1").arg(m), QStringLiteral("导图%1").arg(m),
                                                         doc, m);
                QCoro::Task<qint64> inserting = db.rawInsert(insert, args);
                co_await inserting;
            }
        },
        {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

void mindMapBenchApply(benchmark::State &state, bool same)
{
    mindMapBenchSeed(same);
    const QList<BookMindMapEntity> page = mindMapBenchPage();
    for (auto _ : state) {
        bool applied = false;
        const bool committed = runTask(TBBase::runTransaction(
            [&page, &applied](WriterTransaction txn) -> QCoro::Task<bool> {
                for (const BookMindMapEntity &row : page) {
                    QCoro::Task<void> applying = SyncPullMindMaps::applyPulledRow(txn, row);
                    co_await applying;
                }
                applied = true;
                co_return false; // rolled back: the next iteration meets the same rows
            },
            {.rollbackOnFalse = true, .session = WriterSession::capture()}));
        if (committed || !applied) state.SkipWithError("the page did not apply");
    }
    state.counters["docKB"] = double(page.front().documentJson.toUtf8().size()) / 1024.0;
}

void BM_MindMapPageSettled(benchmark::State &state)
{
    mindMapBenchApply(state, true);
}
BENCHMARK(BM_MindMapPageSettled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MindMapPageConflict(benchmark::State &state)
{
    mindMapBenchApply(state, false);
}
BENCHMARK(BM_MindMapPageConflict)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalPushTotal(benchmark::State &state)
{
    const bool ok = runTask(TBBase::runTransaction(
        [](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            const QStringList statements = {
                QStringLiteral("DELETE FROM book_mind_map"),
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99999) "
                    "INSERT OR REPLACE INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,"
                    "usn,conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
                    "SELECT printf('chap%06d',i), 'book1', '', '章', '', -1, 0, 0, i, i, i % 7 = 0, i % 2, 0, 1, 1, 0 "
                    "FROM n"),
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<19999) "
                    "INSERT OR REPLACE INTO book_character(id,bookId,groupId,name,aliasesJson,summary,tagsJson,attributesJson,"
                    "outlineChapterId,highlightColor,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                    "SELECT printf('c%06d',i), 'book1', '', '角色', '[]', '', '[]', '{}', '', '', i, i, i % 2, 0, 1, 1, 0 "
                    "FROM n"),
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<4999) "
                    "INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,updatedAt,"
                    "deletedAt) SELECT printf('mm%06d',i), 'book1', '导图', '{}', i, i, i % 2, 0, 1, 1, 0 FROM n"),
            };
            for (const QString &sql : statements) {
                QCoro::Task<qint64> running = db.rawUpdate(sql);
                co_await running;
            }
        },
        {.session = WriterSession::capture()}));
    if (!ok) {
        state.SkipWithError("seeding failed");
        return;
    }
    qint64 total = 0;
    for (auto _ : state) total = runTask(SyncUtil::instance()._getLocalPushTotal(WriterSession::capture()));
    state.counters["rows"] = double(total);
}
BENCHMARK(BM_LocalPushTotal)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
