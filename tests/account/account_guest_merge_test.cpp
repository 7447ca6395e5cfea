// The guest merge after a login: its outcome texts, how merges join each other, the
// pending-merge check and the diagnostic snapshot that shares the session queue.

#include "account_test_support.h"

#include "utils/hive_util.h"

namespace accounttest {
namespace {

TEST_F(AccountTest, AFailingMergeStillOpensTheAccountDataWithItsText)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool syncAllowed;
        QString text;
        bool blocked;
    };
    const Case cases[] = {
        {"the guest's works could not be backed up",
         std::make_exception_ptr(GuestBookBackupFailure("备份目录不可写")), false,
         QStringLiteral("登录前作品备份未完成，游客原始数据库已保留"), true},
        {"the copy was imported before", std::make_exception_ptr(GuestMigrationHistoryConflict("导入记录冲突")),
         true, QStringLiteral("本机数据可能已导入过，已保留原始副本，请联系客服核对，避免重复导入"), false},
        {"anything else", std::make_exception_ptr(std::runtime_error("磁盘已满")), false,
         QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试"), false},
    };
    addUser(7, QStringLiteral("青山"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hooks.mergeResult = GuestMigrationResult{c.syncAllowed, false, c.error, QStringLiteral("#0 merge")};
        hooks.progress.clear();
        const QString token = login(7);
        EXPECT_TRUE(takeEvents().contains(QStringLiteral("loginSuccess")));
        EXPECT_EQ(account->guestMigrationError(), c.text);
        EXPECT_EQ(account->guestDataBlocked(), c.blocked);
        EXPECT_EQ(account->syncAllowed(), c.syncAllowed);
        EXPECT_EQ(account->canSyncAccountData(), c.syncAllowed);
        EXPECT_TRUE(account->accountDataReady());
        EXPECT_FALSE(account->guestMergeRunning());
        EXPECT_EQ(setting(Account::kMigrationIntentKey), Account::_migrationTokenHash(token)) << "still owed";
        ASSERT_EQ(hooks.progress.size(), 2);
        EXPECT_EQ(hooks.progress.first()->title, QStringLiteral("正在整理本机数据"));
        EXPECT_FALSE(hooks.progress.last().has_value());
        EXPECT_TRUE(log->contains(QStringLiteral("合并游客数据失败，保留恢复副本: ")));
        testenv::await(account->clear());
    }
}

TEST_F(AccountTest, ASuccessfulMergeThatLeftTidyingWorkSaysSo)
{
    addUser(7, QStringLiteral("青山"));
    hooks.mergeResult.archivePending = true;
    login(7);
    EXPECT_EQ(account->guestMigrationWarning(), QStringLiteral("本机数据已导入，恢复副本整理未完成"));
    EXPECT_EQ(account->guestMigrationError(), std::nullopt);
    EXPECT_TRUE(account->canSyncAccountData());
}

TEST_F(AccountTest, MergesOfOneSessionJoinOrFollowEachOther)
{
    addUser(7, QStringLiteral("青山"));
    hooks.mergeResult.error = std::make_exception_ptr(std::runtime_error("磁盘已满"));
    login(7);
    hooks.mergeResult = GuestMigrationResult{};
    hooks.calls.clear();

    // A non-capturing call joins the capturing merge that runs.
    core::Completer<void> migrating = hooks.hold(QStringLiteral("migrate"));
    QCoro::Task<bool> capturing = account->mergeData(true);
    QCoro::Task<bool> joining = account->mergeData(false);
    bool waited = false;
    QCoro::Task<> waiting = [](Account &a, bool *done) -> QCoro::Task<> {
        QCoro::Task<> inner = a.waitForGuestMigration();
        co_await inner;
        *done = true;
    }(*account, &waited);
    EXPECT_TRUE(account->guestMergeRunning());
    EXPECT_FALSE(account->canOpenLocalContent());
    EXPECT_FALSE(waited);
    migrating.complete();
    EXPECT_TRUE(testenv::await(std::move(capturing)));
    EXPECT_TRUE(testenv::await(std::move(joining)));
    testenv::await(std::move(waiting));
    EXPECT_TRUE(waited);
    EXPECT_EQ(hooks.calls.filter(QStringLiteral("migrate")), QStringList{QStringLiteral("migrate:capture:7")});

    // A capturing call behind a non-capturing merge waits for it, then captures.
    hooks.calls.clear();
    migrating = hooks.hold(QStringLiteral("migrate"));
    QCoro::Task<bool> keeping = account->mergeData(false);
    QCoro::Task<bool> following = account->mergeData(true);
    waited = false;
    QCoro::Task<> waitingAgain = [](Account &a, bool *done) -> QCoro::Task<> {
        QCoro::Task<> inner = a.waitForGuestMigration();
        co_await inner;
        *done = true;
    }(*account, &waited);
    migrating.complete();
    EXPECT_TRUE(testenv::await(std::move(keeping)));
    EXPECT_TRUE(testenv::await(std::move(following)));
    testenv::await(std::move(waitingAgain));
    EXPECT_EQ(hooks.calls.filter(QStringLiteral("migrate")),
              (QStringList{QStringLiteral("migrate:keep:7"), QStringLiteral("migrate:capture:7")}));
}

TEST_F(AccountTest, RestoringPendingGuestDataMergesOnlyWhatIsOwed)
{
    addUser(7, QStringLiteral("青山"));
    login(7); // merged: no intent left
    hooks.calls.clear();

    hooks.pendingGuestMigration = false;
    testenv::await(account->restorePendingGuestData());
    EXPECT_EQ(hooks.calls, QStringList{QStringLiteral("pending:7")});

    hooks.pendingGuestMigration = true; // a copy sealed at an earlier logout
    testenv::await(account->restorePendingGuestData());
    EXPECT_TRUE(hooks.calls.contains(QStringLiteral("migrate:keep:7")));

    // Intent left by a failed merge: captured and merged again, the error cleared.
    hooks.mergeResult.error = std::make_exception_ptr(std::runtime_error("磁盘已满"));
    testenv::await(account->clear());
    login(7);
    ASSERT_TRUE(account->guestMigrationError().has_value());
    hooks.mergeResult = GuestMigrationResult{};
    hooks.calls.clear();
    testenv::await(account->restorePendingGuestData());
    EXPECT_EQ(hooks.calls.filter(QStringLiteral("migrate")), QStringList{QStringLiteral("migrate:capture:7")});
    EXPECT_EQ(account->guestMigrationError(), std::nullopt);
    EXPECT_EQ(setting(Account::kMigrationIntentKey), QString());
}

TEST_F(AccountTest, WithoutItsOwnerTheMergeReportsItselfUnavailableAndKeepsTheIntent)
{
    addUser(7, QStringLiteral("青山"));
    account->hooks().migrateGuestData = AccountHooks::defaults().migrateGuestData;
    const QString token = login(7);
    EXPECT_EQ(account->guestMigrationError(), QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试"));
    EXPECT_EQ(setting(Account::kMigrationIntentKey), Account::_migrationTokenHash(token));
    EXPECT_TRUE(account->accountDataReady());
}

} // namespace
} // namespace accounttest
