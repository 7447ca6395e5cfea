#pragma once

// Merges one sealed guest copy into an account database in nine stages: check the
// sealed file, back up its books, make a verified working copy, check for an earlier
// import, give the copy fresh ids, copy it with a receipt, check the receipt, archive
// the sealed file and delete the working copy. Every stage is idempotent, so a run
// that stopped anywhere (a crash included) is simply run again from the top.
//
// Each stage publishes its label as the local-data progress and, while nobody has
// published anything newer, counts the seconds it takes on the scheduler.

#include "core/sqlite/sqlite_database.h"
#include "data/local/guest_migration/guest_migration_store.h"
#include "data/local/tb_base.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class GuestDataMigration {
public:
    using Database = std::shared_ptr<core::SqliteDatabase>;
    using PreparedStep = std::function<QCoro::Task<void>(WriterTransaction)>;
    using OpenCopy = std::function<QCoro::Task<Database>(QString path)>;
    using PrepareIdentities = std::function<QCoro::Task<bool>(Database copy, Database account, PreparedStep step)>;
    using DeleteCopy = std::function<QCoro::Task<void>(QString path)>;

    static constexpr const char *kDefaultTitle = "正在合并游客数据";

    GuestDataMigration(OpenCopy openCopy, PrepareIdentities prepareIdentities, DeleteCopy deleteCopy);

    // True when the sealed copy was archived.
    QCoro::Task<bool> run(GuestMigrationSource source, Database accountDatabase, qint64 userId);

    // The production operations: the copy opened on a connection of its own at the
    // current schema (upgraded, never created), the identity renumbering of the sync
    // layer in `session`, and the file with its companions deleted.
    static QCoro::Task<Database> openCopyFile(QString path);
    static QCoro::Task<void> deleteCopyFile(QString path);

    // Tests: runs after each stage (1 to 9) that ran, and just before stage 5 starts
    // (as stage 0) when the copy still needs fresh ids.
    static void setStageHookForTesting(std::function<void(int stage, const QString &migrationId)> hook);

private:
    OpenCopy m_openCopy;
    PrepareIdentities m_prepareIdentities;
    DeleteCopy m_deleteCopy;
};
