/*
 * Runs the merge of one sealed guest copy as numbered stages, each a function handed to
 * runGuestMigrationStage, which publishes progress, logs, measures the time and calls the test
 * hook. GuestDataMigration::run chains them: the hash from stage 1 goes into the later receipt and
 * prepared checks, and a receipt already in the account skips stages 2 to 6. A failure up to stage
 * 7 leaves run as an exception, one in stage 8 makes it return false, and one in stage 9 is only
 * logged. Opening, renumbering and deleting the working copy are passed in through the
 * constructor.
 */
#include "core/singletons.h"
#include "data/local/guest_migration/guest_data_migration.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/guest_book_backup.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/local_data_progress.h"
#include "data/local/writer_db.h"
#include "data/local/migration/schema_log.h"
#include "utils/log_util.h"

#include <QFile>

namespace {

// Kept in a function-local static, so it is built on first use and does not depend on the order in
// which other files' static objects are initialised.
std::function<void(int, const QString &)> &guestMigrationStageHook()
{
    static std::function<void(int, const QString &)> hook;
    return hook;
}
// This constant exists for its initialiser, which registers a reset that empties the hook, so that
// a hook set by one test does not reach the next.
const bool kGuestMigrationStageHookReset = core::registerSingletonReset([] { guestMigrationStageHook() = nullptr; });

// An exception from the hook reaches run like a failure of the stage, although the stage's success
// line has been logged by then.
void guestMigrationAfterStage(int stage, const QString &migrationId)
{
    if (guestMigrationStageHook()) guestMigrationStageHook()(stage, migrationId);
}

// One stage on screen and in the log: its label as the progress, a seconds counter
// that stops as soon as someone publishes a newer value, and start, end and failure
// lines with the stage's details.
class GuestMigrationStage {
public:
    GuestMigrationStage(QString title, QString label, QString details)
        : m_title(std::move(title)), m_label(std::move(label)), m_details(std::move(details)),
          m_started(core::Clock::instance().monotonicMs())
    {
        // The published value is kept because tick() recognises its own progress by comparing
        // against it.
        m_value = LocalDataProgress::make(m_title, m_label);
        LocalDataProgress::setCurrent(m_value);
        // The timer holds a bare pointer to this object, so the object must stay at its address
        // while the timer runs. It does so as a local of runGuestMigrationStage's coroutine frame.
        auto *self = this;
        m_ticker = core::Scheduler::instance().every(1000, [self] { self->tick(); });
        LogUtil::i(QStringLiteral("游客迁移阶段开始 ") + m_details);
    }
    // Covers the exits on which neither succeeded() nor failed() was called, such as the coroutine
    // being destroyed while suspended. Without it the timer could call into a dead object.
    ~GuestMigrationStage() { m_ticker.cancel(); }

    void succeeded()
    {
        m_ticker.cancel();
        LogUtil::i(QStringLiteral("游客迁移阶段完成 ") + m_details
                   + QStringLiteral(", elapsedMs=%1").arg(core::Clock::instance().monotonicMs() - m_started));
    }
    void failed()
    {
        m_ticker.cancel();
        LogUtil::w(QStringLiteral("游客迁移阶段失败 ") + m_details
                   + QStringLiteral(", elapsedMs=%1").arg(core::Clock::instance().monotonicMs() - m_started));
    }

private:
    void tick()
    {
        // In stage 6 the per-table progress replaces the label, so from then on each tick returns
        // here and leaves that text alone.
        if (LocalDataProgress::current() != m_value) return;
        // Whole seconds, rounded down: a stage started at 5000 ms and ticking at 8200 ms shows
        // 3200 / 1000 = 3.
        const qint64 seconds = (core::Clock::instance().monotonicMs() - m_started) / 1000;
        // m_value has to follow each new text, or the next tick would take this one for somebody
        // else's value and stop counting.
        m_value = LocalDataProgress::make(m_title, m_label + QStringLiteral("（已用 %1 秒）").arg(seconds));
        LocalDataProgress::setCurrent(m_value);
    }

    QString m_title;
    QString m_label;
    QString m_details;
    qint64 m_started;
    LocalDataProgress::Ptr m_value;
    core::TimerHandle m_ticker;
};

QString guestMigrationTableLabel(const QString &table)
{
    if (table == QLatin1String("book")) return QStringLiteral("书籍");
    if (table == QLatin1String("book_volume")) return QStringLiteral("分卷");
    if (table == QLatin1String("book_chapter")) return QStringLiteral("章节");
    if (table == QLatin1String("book_chapter_history")) return QStringLiteral("章节历史");
    // A prefix test, so that the replay table and its baseline, piece and step tables share one
    // label. Tables not named here, such as content_visibility, fall through to the general label
    // at the end.
    if (table.startsWith(QLatin1String("book_chapter_replay")))
        return QStringLiteral("写作回放");
    if (table == QLatin1String("memo_note")) return QStringLiteral("备忘录");
    return QStringLiteral("本机记录");
}

// Runs one stage: `action` inside the stage's progress and log lines; a failure is
// logged and passed on.
template<typename T>
QCoro::Task<T> runGuestMigrationStage(QString title, QString label, QString details, int number,
                                      QString migrationId, std::function<QCoro::Task<T>()> action)
{
    // Built before the action starts, so the label is on screen during all of its work, and
    // destroyed on every way out of the coroutine.
    GuestMigrationStage stage(title, label, details);
    std::exception_ptr failure;
    // A void stage has no value to keep, so an int takes the place of its result type.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    try {
        // `action` is a by-value parameter and therefore lives in this coroutine's frame. That
        // matters for actions that are coroutine lambdas: their captures stay in the closure,
        // which has to exist until the work has finished.
        QCoro::Task<T> work = action();
        if constexpr (std::is_void_v<T>) {
            co_await work;
            result.emplace(0);
        } else {
            result.emplace(co_await work);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The original exception goes on to run, so its type is kept. The hook is not called for a
    // stage whose action failed.
    if (failure) {
        stage.failed();
        std::rethrow_exception(failure);
    }
    stage.succeeded();
    guestMigrationAfterStage(number, migrationId);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

} // namespace

// All three functions must be set, since they are called without a test for empty: openCopy in
// stage 3, prepareIdentities in stage 5 and deleteCopy in stage 9.
GuestDataMigration::GuestDataMigration(OpenCopy openCopy, PrepareIdentities prepareIdentities, DeleteCopy deleteCopy)
    : m_openCopy(std::move(openCopy)), m_prepareIdentities(std::move(prepareIdentities)),
      m_deleteCopy(std::move(deleteCopy))
{
}

void GuestDataMigration::setStageHookForTesting(std::function<void(int, const QString &)> hook)
{
    guestMigrationStageHook() = std::move(hook);
}

QCoro::Task<GuestDataMigration::Database> GuestDataMigration::openCopyFile(QString path)
{
    // Shared between this coroutine and the upgrade callback. The callback only collects lines,
    // and they are replayed once the open has succeeded.
    auto log = std::make_shared<SchemaLog>();
    core::SqliteOpenOptions options;
    options.version = WriterDB::kSchemaVersion;
    options.onUpgrade = [log](core::SqliteConnection &db, int oldVersion, int newVersion) {
        WriterDB::_onUpgradeTable(db, oldVersion, newVersion, *log);
    };
    QCoro::Task<Database> opening = core::SqliteDatabase::open(path, options);
    Database db = co_await opening;
    log->replay();
    co_return db;
}

// A file that does not exist is not an error, so the deletion can be repeated. If a companion
// cannot be removed, it throws before the main file is touched.
QCoro::Task<void> GuestDataMigration::deleteCopyFile(QString path)
{
    // The companions go first: a journal left beside a missing file could be replayed
    // into a new file of the same name.
    static const QStringList companions = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    for (const QString &suffix : companions) {
        if (QFile::exists(path + suffix) && !QFile::remove(path + suffix))
            throw GuestMigrationStateError(QStringLiteral("无法删除迁移工作副本: ") + path + suffix);
    }
    if (QFile::exists(path) && !QFile::remove(path))
        throw GuestMigrationStateError(QStringLiteral("无法删除迁移工作副本: ") + path);
    // There is nothing to await; this statement is what makes the function a coroutine, so its
    // errors arrive through the task instead of at the call.
    co_return;
}

QCoro::Task<bool> GuestDataMigration::run(GuestMigrationSource source, Database accountDatabase, qint64 userId)
{
    // The target must be a real account and the one the source was sealed for. This is checked
    // before anything is hashed or written.
    if (userId <= 0 || userId != source.userId)
        throw GuestMigrationStateError(QStringLiteral("游客迁移目标账号不匹配"));
    const QString defaultTitle = QString::fromUtf8(kDefaultTitle);
    const QString migrationId = source.migrationId;
    auto details = [migrationId, userId](const QString &label) {
        return QStringLiteral("migration=%1, userId=%2, stage=%3").arg(migrationId).arg(userId).arg(label);
    };
    // Captured before the first await, so the backup in stage 2 gets the session that was current
    // when run began, even if another one started during the hashing.
    const WriterSession session = WriterSession::capture();

    // 1. The sealed file's fingerprint.
    const QString label1 = QStringLiteral("正在校验封存的游客原库");
    std::function<QCoro::Task<QString>()> hashing = [source] { return source.fingerprint(); };
    QCoro::Task<QString> stage1 = runGuestMigrationStage<QString>(QStringLiteral("正在整理本机数据"), label1,
                                                                 details(label1), 1, migrationId, std::move(hashing));
    const QString sourceHash = co_await stage1;
    // Looked up before the backup, so a run that stopped after its commit goes straight to stage 7
    // without a second backup or copy. A receipt under the same id but for another user or hash
    // throws here.
    QCoro::Task<bool> receiptLookup = GuestMigrationCopy::hasReceipt(accountDatabase, migrationId, sourceHash, userId);
    const bool receipted = co_await receiptLookup;

    if (!receipted) {
        // 2. The guest's books as archive files.
        const QString label2 = QStringLiteral("正在备份游客作品");
        std::function<QCoro::Task<void>()> backingUp = [source, sourceHash, session] {
            return GuestBookBackup::run(source, sourceHash, session);
        };
        QCoro::Task<void> stage2 =
            runGuestMigrationStage<void>(label2, label2, details(label2), 2, migrationId, std::move(backingUp));
        co_await stage2;

        // 3. The verified working copy, opened.
        const QString label3 = QStringLiteral("正在校验游客副本");
        // A copy of the member, so that the closure does not depend on `this`.
        OpenCopy openCopy = m_openCopy;
        std::function<QCoro::Task<Database>()> preparing = [source, openCopy]() -> QCoro::Task<Database> {
            QCoro::Task<void> copying = source.prepareCopy();
            co_await copying;
            QCoro::Task<Database> opening = openCopy(source.preparedPath());
            co_return co_await opening;
        };
        QCoro::Task<Database> stage3 =
            runGuestMigrationStage<Database>(defaultTitle, label3, details(label3), 3, migrationId, std::move(preparing));
        const Database copy = co_await stage3;

        // From here on the copy is open and has to be closed whatever happens. C++ allows no
        // co_await inside a catch handler, so the error is kept here and rethrown after the close.
        std::exception_ptr failure;
        try {
            // 4. The copy's integrity, its prepared mark, and an earlier import.
            const QString label4 = QStringLiteral("正在核对历史导入记录");
            std::function<QCoro::Task<bool>()> checking = [copy, accountDatabase, migrationId, sourceHash,
                                                           userId]() -> QCoro::Task<bool> {
                // Integrity comes first, so that the mark and the ids below are read from a file
                // that has passed the check.
                QCoro::Task<void> intact = GuestMigrationCopy::checkDatabase(copy);
                co_await intact;
                QCoro::Task<bool> marked = GuestMigrationCopy::isPrepared(copy, migrationId, sourceHash, userId);
                // A marked copy already has its fresh ids from an earlier run, so both the probe
                // below and stage 5 are skipped.
                if (co_await marked) co_return false;
                // The probe needs the guest's original ids and must run before stage 5: once they
                // are renewed, an earlier import could no longer be recognised by them.
                QCoro::Task<void> probing = GuestMigrationCopy::checkForHistoricalImport(copy, accountDatabase);
                co_await probing;
                co_return true;
            };
            QCoro::Task<bool> stage4 =
                runGuestMigrationStage<bool>(defaultTitle, label4, details(label4), 4, migrationId, std::move(checking));
            const bool needsPreparation = co_await stage4;

            // 5. Fresh ids, marked prepared in the same transaction.
            if (needsPreparation) {
                // Still inside the try, so the copy is closed even when the hook throws.
                guestMigrationAfterStage(0, migrationId);
                const QString label5 = QStringLiteral("正在整理章节编号和关联");
                PrepareIdentities prepare = m_prepareIdentities;
                std::function<QCoro::Task<void>()> renumbering = [copy, accountDatabase, prepare, migrationId,
                                                                  sourceHash, userId]() -> QCoro::Task<void> {
                    // The mark is written through the transaction the step is given, so new ids
                    // and mark are committed together. A crash leaves both or neither, and a retry
                    // does not renumber an already renumbered copy.
                    PreparedStep step = [migrationId, sourceHash, userId](WriterTransaction transaction) {
                        return GuestMigrationCopy::markPrepared(transaction.transaction, migrationId, sourceHash,
                                                                userId);
                    };
                    QCoro::Task<bool> renewing = prepare(copy, accountDatabase, std::move(step));
                    // A refusal stops the run before stage 6, so no guest row has been written to
                    // the account.
                    if (!co_await renewing)
                        throw GuestMigrationStateError(QStringLiteral("游客数据标识准备失败，原始副本已保留"));
                };
                QCoro::Task<void> stage5 =
                    runGuestMigrationStage<void>(defaultTitle, label5, details(label5), 5, migrationId, std::move(renumbering));
                co_await stage5;
            }

            // 6. The verified copy into the account, with its receipt.
            const QString label6 = QStringLiteral("正在写入并校验账号数据");
            std::function<QCoro::Task<void>()> copying = [copy, accountDatabase, migrationId, sourceHash, userId] {
                GuestMigrationCopy::Progress progress = [](const QString &table, qint64 done, qint64 total) {
                    LocalDataProgress::setCurrent(LocalDataProgress::make(
                        QStringLiteral("正在合并游客数据"),
                        QStringLiteral("正在写入") + guestMigrationTableLabel(table)
                            + QStringLiteral(" %1 / %2").arg(done).arg(total),
                        done, total));
                };
                return GuestMigrationCopy::copy(copy, accountDatabase, migrationId, std::move(progress), sourceHash,
                                                userId);
            };
            QCoro::Task<void> stage6 =
                runGuestMigrationStage<void>(defaultTitle, label6, details(label6), 6, migrationId, std::move(copying));
            co_await stage6;
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after success and failure alike, and in any case before stage 9 deletes the
        // file.
        QCoro::Task<void> closing = copy->close();
        co_await closing;
        if (failure) std::rethrow_exception(failure);
    }

    // 7. The receipt must be there now.
    const QString label7 = QStringLiteral("正在核对合并回执");
    // Runs even when stages 2 to 6 were skipped. It throws when the receipt is missing, so stage 8
    // cannot archive a source whose import has not been confirmed.
    std::function<QCoro::Task<void>()> confirming = [accountDatabase, migrationId, sourceHash,
                                                     userId]() -> QCoro::Task<void> {
        QCoro::Task<bool> looking = GuestMigrationCopy::hasReceipt(accountDatabase, migrationId, sourceHash, userId);
        if (!co_await looking) throw GuestMigrationStateError(QStringLiteral("游客迁移缺少提交回执"));
    };
    QCoro::Task<void> stage7 =
        runGuestMigrationStage<void>(defaultTitle, label7, details(label7), 7, migrationId, std::move(confirming));
    co_await stage7;

    // 8. Archive the sealed file.
    const QString label8 = QStringLiteral("正在归档游客原库");
    std::function<QCoro::Task<void>()> archiving = [source] { return source.markCompleted(); };
    std::exception_ptr archiveFailure;
    try {
        QCoro::Task<void> stage8 =
            runGuestMigrationStage<void>(defaultTitle, label8, details(label8), 8, migrationId, std::move(archiving));
        co_await stage8;
    } catch (...) {
        archiveFailure = std::current_exception();
    }
    // The rows are already in the account, so a failed archive is not passed on as an error. The
    // working copy stays as well; another run finds the receipt, skips to stage 7 and tries the
    // archive again.
    if (archiveFailure) {
        LogUtil::w(QStringLiteral("游客数据已导入，原始副本归档待重试 migration=%1: %2")
                       .arg(migrationId, core::describeException(archiveFailure)));
        co_return false;
    }

    // 9. Delete the working copy.
    const QString label9 = QStringLiteral("正在清理迁移工作副本");
    DeleteCopy deleteCopy = m_deleteCopy;
    const QString prepared = source.preparedPath();
    std::function<QCoro::Task<void>()> cleaning = [deleteCopy, prepared] { return deleteCopy(prepared); };
    std::exception_ptr cleanFailure;
    try {
        QCoro::Task<void> stage9 =
            runGuestMigrationStage<void>(defaultTitle, label9, details(label9), 9, migrationId, std::move(cleaning));
        co_await stage9;
    } catch (...) {
        cleanFailure = std::current_exception();
    }
    // By now the source is archived, so a leftover working copy does not change the result, and
    // run still returns true.
    if (cleanFailure)
        LogUtil::w(QStringLiteral("游客迁移已完成，工作副本清理待处理 migration=%1: %2")
                       .arg(migrationId, core::describeException(cleanFailure)));
    co_return true;
}
