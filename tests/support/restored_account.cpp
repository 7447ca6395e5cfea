/*
 * Seeds the settings store and the token store first and calls loadCache last, since that call
 * reads both.
 */
#include "restored_account.h"

#include "await.h"

#include "utils/hive_util.h"

namespace testenv {

QCoro::Task<QString> MemoryTokenStore::read()
{
    co_return token;
}

QCoro::Task<> MemoryTokenStore::write(QString value)
{
    token = std::move(value);
    co_return;
}

std::shared_ptr<Account> restoreAccount(qint64 userId, const QString &token)
{
    // arg() fills both %1 places with the same id, so user 7 gets the nick 作者7.
    const QString user = QStringLiteral(R"({"id":%1,"nick":"作者%1"})").arg(userId);
    await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey), user));
    const std::shared_ptr<Account> account = Account::instancePtr();
    account->setTokenStore(std::make_shared<MemoryTokenStore>(token));
    await(account->loadCache());
    return account;
}

} // namespace testenv
