/*
 * Fills the random_name table from a CSV word list when it holds too few rows, and lets callers
 * share that work through one process-wide Completer. ensureInitialized starts or joins the
 * seeding, seedNameDatabase counts, parses on a worker and writes on the database thread, and
 * runSeeding settles the Completer. The shared state has no lock, so the functions that touch it
 * belong on one thread.
 */
#include "data/random_name/random_name_util.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "core/singletons.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/sqlite/sqlite_database.h"
#include "data/local/mapper/db_random_name.h"
#include "data/local/name_db.h"
#include "utils/format_error.h"
#include "utils/log_util.h"
#include "utils/text_file_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

// An empty `task` means no seeding was started or the last one failed; a set one is running or
// finished. The path and hook survive a reset, which clears only the task.
struct RandomNameSeeding {
    std::optional<core::Completer<void>> task;
    QString assetPath = QString::fromLatin1(RandomNameUtil::kAssetPath);
    std::function<void(int)> insertHook;
};

RandomNameSeeding &seeding()
{
    static RandomNameSeeding state;
    return state;
}

// Tests start every case with fresh singletons: a seeding of an earlier case's database
// does not count for the next one.
const bool kRandomNameSeedingReset = core::registerSingletonReset([] { seeding().task.reset(); });

// An unset field is bound as a default SqlValue, which keeps it distinct from an empty text.
core::SqlValue seedValue(const core::Required<QString> &field)
{
    return field.isSet() ? core::SqlValue(field.value()) : core::SqlValue();
}

QCoro::Task<> seedNameDatabase()
{
    QCoro::Task<qint64> counting = DBRandomName::getTotalRow();
    const qint64 total = co_await std::move(counting);
    // The limit itself is not enough: 30000 rows are seeded again, 30001 are kept.
    if (total > RandomNameUtil::kKeepAboveRows) co_return;
    LogUtil::d(QStringLiteral("totalRow=%1").arg(total));

    // The list of some 40,000 rows is read and parsed on a worker: the UI thread only
    // waits for it.
    const QString assetPath = seeding().assetPath;
    // The worker gets its own copy of the path and never touches the shared state. An unreadable
    // file gives nullopt rather than an empty list, so the two failures raise different errors.
    QFuture<std::optional<QList<RandomNameEntity>>> reading = QtConcurrent::run([assetPath] {
        QFile file(assetPath);
        if (!file.open(QIODevice::ReadOnly)) return std::optional<QList<RandomNameEntity>>();
        return std::optional<QList<RandomNameEntity>>(RandomNameUtil::parse(QString::fromUtf8(file.readAll())));
    });
    const std::optional<QList<RandomNameEntity>> read = co_await core::laterTurn(reading);
    if (!read) throw FormatError(QStringLiteral("随机取名词库读取失败"), assetPath);
    const QList<RandomNameEntity> rows = *read;
    // Tested before anything is deleted, so a list without usable rows does not empty the table.
    if (rows.isEmpty()) throw FormatError(QString::fromUtf8(RandomNameUtil::kEmptyListText));
    LogUtil::d(QStringLiteral("随机名字原始数据条数: %1").arg(rows.size()));

    QElapsedTimer clock;
    clock.start();
    // Copied here because the insert loop runs on the database thread.
    const std::function<void(int)> hook = seeding().insertHook;
    auto action = [rows, hook](NameDB::Handle db) -> QCoro::Task<bool> {
        auto body = [rows, hook](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<bool> {
            // On the database thread: one statement prepared once, every row bound to it,
            // instead of one awaited round trip per row.
            QCoro::Task<void> writing = txn->withConnection([rows, hook](core::SqliteConnection &c) {
                // Clears a partly filled table, whose rows would otherwise stand beside the new
                // ones as duplicates. It shares the transaction with the inserts.
                c.execute(QStringLiteral("DELETE FROM random_name"));
                core::SqliteStatement insert = c.prepare(QStringLiteral(
                    "INSERT INTO random_name(type, location, category, condition, content) VALUES(?, ?, ?, ?, ?)"));
                for (int i = 0; i < rows.size(); ++i) {
                    if (hook) hook(i);
                    const RandomNameEntity &row = rows[i];
                    // The values must follow the column order of the statement above.
                    insert.update({seedValue(row.type), seedValue(row.location), seedValue(row.category),
                                   seedValue(row.condition), seedValue(row.content)});
                }
            });
            co_await std::move(writing);
            co_return true;
        };
        QCoro::Task<bool> transaction = db->transaction(body);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<bool> seedingTask = NameDB::instance().useDatabase(action);
    co_await std::move(seedingTask);
    LogUtil::d(QStringLiteral("插入原始数据完成，耗时:%1秒").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 4));
}

QCoro::Task<> runSeeding(core::Completer<void> completer)
{
    try {
        QCoro::Task<> running = seedNameDatabase();
        co_await std::move(running);
        completer.complete();
    } catch (...) {
        // A failed seeding is not kept: the next caller starts again from the count.
        if (seeding().task && !seeding().task->isCompleted()) seeding().task.reset();
        // Comes after the slot is cleared, so a waiter that retries on this error starts a new
        // seeding.
        completer.fail(std::current_exception());
    }
}

} // namespace

QList<RandomNameEntity> RandomNameUtil::parse(QString text)
{
    const QStringList lines = TextFileUtil::normalizeLineEnds(std::move(text)).split(QLatin1Char('\n'));
    QList<RandomNameEntity> rows;
    rows.reserve(lines.size());
    // Starts at 1 to skip the header; a text of one line gives no rows.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        // Quotes have no meaning here: a content with a comma of its own makes six fields and the
        // line is skipped. A blank line has one field and is skipped too.
        if (fields.size() != 5) continue;
        const QString content = fields[4].trimmed();
        if (content.isEmpty()) continue;
        RandomNameEntity row;
        row.type = fields[0].trimmed();
        row.location = fields[1].trimmed();
        row.category = fields[2].trimmed();
        row.condition = fields[3].trimmed();
        row.content = content;
        rows.append(row);
    }
    return rows;
}

QCoro::Task<> RandomNameUtil::ensureInitialized()
{
    RandomNameSeeding &state = seeding();
    // A finished task also takes this path and gives a future that is already complete.
    if (state.task) return state.task->future();
    core::Completer<void> fresh;
    // Stored before the start, because runSeeding runs at once up to its first real wait and looks
    // for this slot when it fails.
    state.task = fresh;
    core::spawnDetached(runSeeding(fresh), QStringLiteral("RandomNameUtil.seed"));
    // Awaited through the local copy: a seeding that failed at once has dropped its slot.
    return fresh.future();
}

// The catch covers this caller only; others waiting on the same task still receive the error.
void RandomNameUtil::initData()
{
    core::spawnDetached(
        []() -> QCoro::Task<> {
            try {
                QCoro::Task<> running = ensureInitialized();
                co_await std::move(running);
            } catch (...) {
                LogUtil::e(QStringLiteral("初始化随机取名失败：") + core::describeException(std::current_exception()),
                           QString(), false);
            }
        }(),
        QStringLiteral("RandomNameUtil.initData"));
}

// An empty path restores the bundled list. A seeding that has already copied its path is not
// affected.
void RandomNameUtil::_setAssetPath(QString path)
{
    seeding().assetPath = path.isEmpty() ? QString::fromLatin1(kAssetPath) : path;
}

void RandomNameUtil::_setInsertHook(std::function<void(int)> hook)
{
    seeding().insertHook = std::move(hook);
}

// Forgets the task without stopping it: a seeding under way runs on.
void RandomNameUtil::_reset()
{
    seeding().task.reset();
}
