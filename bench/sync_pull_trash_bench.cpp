// Applying one page of the service's trash: 1,000 erasures (500 chapters, 200
// characters, 200 foreshadows, 100 relations) in a database holding 100 mind maps of
// 1,000 nodes each (every tenth node bound to a chapter), 2,000 foreshadows planted in
// the chapters and 1,000 characters outlined by them.
//
// Target: the page under 2 s. Every live mind map is read and parsed once for the
// whole page, not once per erased chapter. The page's transaction is rolled back after
// each iteration so that every iteration erases the same rows (the commit of such a
// page is a few milliseconds of it).

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_trash.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using bench::runTask;

// The seeded ids run from 0 to these counts minus one, zero-padded to five digits except for the
// maps. The ids built in C++ and those built by SQL printf must keep the same padding, or bindings
// and erasures would name rows that don't exist.
constexpr int kTrashBenchChapters = 1000;
constexpr int kTrashBenchErasedChapters = 500;
constexpr int kTrashBenchMaps = 100;
// Counts the root: a document has 999 children plus the root node.
constexpr int kTrashBenchNodes = 1000;
constexpr int kTrashBenchForeshadows = 2000;
constexpr int kTrashBenchCharacters = 1000;

// Builds the JSON as text, so the separators and closing braces are placed by hand. Children 10,
// 20, ... 990 carry a binding, 99 in each map.
QString trashBenchDocument(int map)
{
    QString children;
    for (int n = 1; n < kTrashBenchNodes; ++n) {
        if (n > 1) children += QLatin1Char(',');
        children += QStringLiteral(R"({"id":"m%1n%2","topic":"第%2个节点的标题文字")").arg(map).arg(n);
        // Map 3, node 20 gives (21 + 20) % 1000 = 41, so chap00041. Since n is even here, the
        // target's parity follows the map number: even maps point only at even chapters, which the
        // page erases, and odd maps only at chapters that stay.
        if (n % 10 == 0)
            children += QStringLiteral(R"(,"binding":{"type":"chapter","targetId":"chap%1"})")
                            .arg((map * 7 + n) % kTrashBenchChapters, 5, 10, QLatin1Char('0'));
        children += QLatin1Char('}');
    }
    // The children go in last, so their text is not searched for placeholders again.
    return QStringLiteral(R"({"data":{"nodeData":{"id":"root%1","topic":"人物关系","children":[%2]}}})")
        .arg(map)
        .arg(children);
}

// Fills the tables in one transaction, once per process: the inserts use fixed ids, so a second
// run would add the same ids again.
void trashBenchSeed()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction(
        [](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            const QString chapters = QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
                "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
                "SELECT printf('chap%05d',i), 'book1', 'v1', printf('第%d章',i), '正文', -1, 2, 0, i, i+1, 0, 0, 0, 1, 1, 0 "
                "FROM n");
            // The recursion stops when i reaches the bound, so 999 yields the 1,000 rows chap00000
            // to chap00999.
            const core::SqlArgs chapterArgs = core::sqlArgs(kTrashBenchChapters - 1);
            co_await db.rawInsert(chapters, chapterArgs);
            const QString foreshadows = QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                "INSERT INTO book_foreshadow(id,bookId,title,note,status,plantChapterId,plantText,plantOffsetHint,"
                "plantPrefix,plantSuffix,payoffChapterId,payoffText,payoffOffsetHint,payoffPrefix,payoffSuffix,"
                "completedAt,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                "SELECT printf('f%05d',i), 'book1', '伏笔', '', 1, printf('chap%05d', i % ?), '埋下', 3, '', '', "
                "printf('chap%05d', (i+1) % ?), '', -1, '', '', 0, i+1, 0, 0, 1, 1, 0 FROM n");
            // Arguments follow the order of the question marks: row bound, planting modulus,
            // payoff modulus. f01999 is planted in chap00999 and paid off in chap00000. The two
            // chapters always differ in parity, so each foreshadow refers to exactly one erased
            // chapter.
            const core::SqlArgs foreshadowArgs =
                core::sqlArgs(kTrashBenchForeshadows - 1, kTrashBenchChapters, kTrashBenchChapters);
            co_await db.rawInsert(foreshadows, foreshadowArgs);
            const QString characters = QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                "INSERT INTO book_character(id,bookId,groupId,name,aliasesJson,summary,tagsJson,attributesJson,"
                "outlineChapterId,highlightColor,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                "SELECT printf('c%05d',i), 'book1', '', printf('角色%d',i), '[]', '', '[]', '{}', "
                "printf('chap%05d', i % ?), '', i, i+1, 0, 0, 1, 1, 0 FROM n");
            const core::SqlArgs characterArgs = core::sqlArgs(kTrashBenchCharacters - 1, kTrashBenchChapters);
            co_await db.rawInsert(characters, characterArgs);
            const QString relations = QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                "INSERT INTO book_character_relation(id,bookId,characterAId,characterBId,aToBLabel,bToALabel,description,"
                "color,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                "SELECT printf('r%05d',i), 'book1', printf('c%05d',i), printf('c%05d',i+1), '', '', '', '', i+1, 0, 0, "
                "1, 1, 0 FROM n");
            // Relation i joins characters i and i+1, so the last one is r00998, between c00998 and
            // c00999; a bound one higher would name a character that doesn't exist.
            const core::SqlArgs relationArgs = core::sqlArgs(kTrashBenchCharacters - 2);
            co_await db.rawInsert(relations, relationArgs);
            const QString map = QStringLiteral(
                "INSERT INTO book_mind_map(id,bookId,title,documentJson,sort,usn,dirty,expunged,createdAt,updatedAt,"
                "deletedAt) VALUES(?,'book1','导图',?,?,?,0,0,1,1,0)");
            for (int m = 0; m < kTrashBenchMaps; ++m) {
                const core::SqlArgs mapArgs = core::sqlArgs(QStringLiteral("map%1").arg(m), trashBenchDocument(m), m, m + 1);
                co_await db.rawInsert(map, mapArgs);
            }
        },
        {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

// Builds the erased ids by kind name, all within the seeded ranges.
QMap<QString, QStringList> trashBenchPage()
{
    QMap<QString, QStringList> erased;
    // Gives each kind an entry, so kinds with nothing erased are present with an empty list.
    for (const SyncPullTrash::Kind &kind : SyncPullTrash::kinds()) erased.insert(kind.name, {});
    // Takes the even chapters, chap00000 to chap00998, leaving every second one alive.
    for (int i = 0; i < kTrashBenchErasedChapters; ++i)
        erased[QStringLiteral("chapter")] << QStringLiteral("chap%1").arg(i * 2, 5, 10, QLatin1Char('0'));
    // Characters go up to c00597 and foreshadows up to f01393.
    for (int i = 0; i < 200; ++i) {
        erased[QStringLiteral("character")] << QStringLiteral("c%1").arg(i * 3, 5, 10, QLatin1Char('0'));
        erased[QStringLiteral("foreshadow")] << QStringLiteral("f%1").arg(i * 7, 5, 10, QLatin1Char('0'));
    }
    // Some of these relations also lose a character on the same page: r00005 joins c00005 and
    // c00006, and c00006 is erased. r00010 keeps both of its characters.
    for (int i = 0; i < 100; ++i)
        erased[QStringLiteral("characterRelation")] << QStringLiteral("r%1").arg(i * 5, 5, 10, QLatin1Char('0'));
    return erased;
}

// Seeding and building the page happen before the loop, so only the transaction with its rollback
// is timed.
void BM_TrashPage(benchmark::State &state)
{
    trashBenchSeed();
    const QMap<QString, QStringList> erased = trashBenchPage();
    for (auto _ : state) {
        // Set only once applyPage has finished. The transaction's result can't show this, because
        // a good iteration also ends uncommitted.
        bool applied = false;
        const bool committed = runTask(TBBase::runTransaction(
            [&erased, &applied](WriterTransaction txn) -> QCoro::Task<bool> {
                QCoro::Task<void> applying = SyncPullTrash::applyPage(txn, erased);
                co_await applying;
                applied = true;
                co_return false; // rolled back: the next iteration erases the same rows
            },
            {.rollbackOnFalse = true, .session = WriterSession::capture()}));
        // A good iteration has committed false and applied true. A commit would leave the next
        // iteration without the rows to erase.
        if (committed || !applied) state.SkipWithError("the page did not apply");
    }
    state.counters["maps"] = kTrashBenchMaps;
}
// Wall-clock time also counts waiting that uses no CPU on this thread. The iteration count is
// fixed at five instead of being chosen by the library.
BENCHMARK(BM_TrashPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
