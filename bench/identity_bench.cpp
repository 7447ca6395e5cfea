// The two bulk uses of identity repair, on real database files:
//   - repairing a book the service refused, with 5,000 chapters (each with a saved
//     version and character mentions), 50 volumes, characters, relations, foreshadows
//     and mind maps, in one transaction of the current database. Target: under 5 s.
//   - renumbering a guest's working copy of 5,000 chapters and 500 memo notes (with an
//     image each) against an account that holds as many chapters, in one transaction on
//     the copy. Target: under 10 s.
// Every pair is written with its own statement, as the repair does in the program;
// chapter texts are a few thousand characters, as a serial's chapters are.

#include "bench_support.h"
#include "core/sqlite/sql_value.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_identity_repair_util.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using bench::runTask;

constexpr int kIdentityBenchChapters = 5000;
constexpr int kIdentityBenchVolumes = 50;
constexpr int kIdentityBenchNotes = 500;

// Statements that fill one writer database with a book of `chapters` chapters whose
// ids start with `prefix` (so two files can hold different or equal ids).
QStringList identityBenchBookSql(const QString &prefix, const QString &bookId, int chapters)
{
    const QString chapterText = QStringLiteral("雨下了一整夜，林舟在灯下写完了这一章。").repeated(150);
    QStringList sql;
    sql << QStringLiteral("INSERT INTO book(id,groupId,recentChapterId,name,usn,dirty,expunged,updatedAt) "
                          "VALUES('%1','','%2c1','长夜',5,0,0,1)")
               .arg(bookId, prefix);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                          "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,updatedAt) "
                          "SELECT '%2v'||i,'%3','卷'||i,i,5,0,0,1 FROM n")
               .arg(kIdentityBenchVolumes)
               .arg(prefix, bookId);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                          "INSERT INTO book_chapter(id,bookId,volumeId,title,content,wordCount,type,sort,usn,conflict,"
                          "dirty,expunged,createdAt,updatedAt,deletedAt) "
                          "SELECT '%2c'||i,'%3','%2v'||(1+i % (%4)),'第'||i||'章','%5',3000,0,i,5,0,0,0,1,1,0 FROM n")
               .arg(chapters)
               .arg(prefix, bookId)
               .arg(kIdentityBenchVolumes)
               .arg(chapterText);
    sql << QStringLiteral("INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                          "SELECT id,title,content,wordCount,1,1 FROM book_chapter WHERE bookId='%1'")
               .arg(bookId);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) "
                          "INSERT INTO book_character(id,bookId,groupId,name,outlineChapterId,usn,dirty,expunged,updatedAt) "
                          "SELECT '%1ch'||i,'%2','','角色'||i,'%1c'||i,5,0,0,1 FROM n")
               .arg(prefix, bookId);
    sql << QStringLiteral("INSERT INTO book_character_mention(bookId,chapterId,characterId,mentionCount,positionsJson,"
                          "contentHash,generation,updatedAt) "
                          "SELECT c.bookId,c.id,ch.id,2,'[]','h',1,1 FROM book_chapter c JOIN book_character ch "
                          "ON ch.bookId=c.bookId WHERE c.bookId='%1' AND (c.sort+length(ch.id)) % (7)=0")
               .arg(bookId);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10) "
                          "INSERT INTO book_character_relation(id,bookId,characterAId,characterBId,usn,dirty,expunged,"
                          "updatedAt) SELECT '%1r'||i,'%2','%1ch'||i,'%1ch'||(i+1),5,0,0,1 FROM n")
               .arg(prefix, bookId);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30) "
                          "INSERT INTO book_foreshadow(id,bookId,plantChapterId,payoffChapterId,usn,dirty,expunged,"
                          "updatedAt) SELECT '%1f'||i,'%2','%1c'||i,'%1c'||(i*100),5,0,0,1 FROM n")
               .arg(prefix, bookId);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3) "
                          "INSERT INTO book_mind_map(id,bookId,title,documentJson,usn,dirty,expunged,updatedAt) "
                          "SELECT '%1m'||i,'%2','导图','{\"data\":{\"nodeData\":{\"id\":\"root\"}}}',5,0,0,1 FROM n")
               .arg(prefix, bookId);
    return sql;
}

QStringList identityBenchMemoSql(const QString &prefix)
{
    QStringList sql;
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10) "
                          "INSERT INTO memo_group(id,name,usn,dirty,expunged,updatedAt) "
                          "SELECT '%1mg'||i,'分组',5,0,0,1 FROM n")
               .arg(prefix);
    sql << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                          "INSERT INTO memo_note(id,groupId,title,contentDelta,plainText,usn,dirty,expunged,updatedAt) "
                          "SELECT '%2n'||i,'%2mg'||(1+i % (10)),'灵感','[{\"insert\":\"一段灵感\"},{\"insert\":{\"image\":"
                          "\"memo-image://%2a'||i||'\"}}]','一段灵感',5,0,0,1 FROM n")
               .arg(kIdentityBenchNotes)
               .arg(prefix);
    sql << QStringLiteral("INSERT INTO memo_asset(id,noteId,status,usn,dirty,expunged,updatedAt) "
                          "SELECT '%1a'||substr(id,length('%1n')+1),id,1,5,0,0,1 FROM memo_note")
               .arg(prefix);
    return sql;
}

QString &identityBenchBookId()
{
    static QString id = QStringLiteral("bench-book");
    return id;
}

void identityBenchSeedCurrent()
{
    static bool done = false;
    if (done) return;
    done = true;
    const QStringList statements = identityBenchBookSql(QStringLiteral("x"), identityBenchBookId(), kIdentityBenchChapters);
    const bool ok = runTask(TBBase::runTransaction(
        [statements](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBase db(txn);
            for (const QString &sql : statements) {
                QCoro::Task<qint64> step = db.rawUpdate(sql);
                co_await step;
            }
        },
        {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

void BM_RepairBookWith5000Chapters(benchmark::State &state)
{
    identityBenchSeedCurrent();
    for (auto _ : state) {
        const auto result = runTask(SyncIdentityRepairUtil::repair({identityBenchBookId()}, QStringLiteral("book"),
                                                                    WriterSession::capture()));
        if (!result || result->chapterReplacements().size() != kIdentityBenchChapters) {
            state.SkipWithError("the repair did not renew every chapter");
            break;
        }
        // The next round repairs the book under its new id.
        identityBenchBookId() = result->bookReplacements().first();
    }
    state.counters["chapters"] = kIdentityBenchChapters;
}
BENCHMARK(BM_RepairBookWith5000Chapters)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_RenumberGuestCopy(benchmark::State &state)
{
    const auto copy = runTask(WriterDB::_initDB(900));
    const auto account = runTask(WriterDB::_initDB(901));
    QStringList copySql;
    for (int b = 0; b < 10; ++b)
        copySql << identityBenchBookSql(QStringLiteral("g%1-").arg(b), QStringLiteral("gb%1").arg(b),
                                        kIdentityBenchChapters / 10);
    copySql << identityBenchMemoSql(QStringLiteral("g"));
    runTask(copy->executeBatch(copySql));
    // The account once took the same guest data: every id of the copy is taken there.
    runTask(account->executeBatch(copySql));
    const SyncIdentityRepairUtil::PreparedStep prepared = [](WriterTransaction) -> QCoro::Task<void> { co_return; };
    for (auto _ : state) {
        const bool ok = runTask(SyncIdentityRepairUtil::regenerateOfflineDatabaseIdentities(
            copy, account, prepared, 7, WriterSession::capture()));
        if (!ok) {
            state.SkipWithError("the renumbering failed");
            break;
        }
    }
    state.counters["chapters"] = kIdentityBenchChapters;
    state.counters["notes"] = kIdentityBenchNotes;
    runTask(copy->close());
    runTask(account->close());
}
BENCHMARK(BM_RenumberGuestCopy)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace
