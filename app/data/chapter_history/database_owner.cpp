/*
 * Reads the session afresh on each call; a login without a user id also gives 0.
 */
#include "data/chapter_history/database_owner.h"

#include "data/local/account_session_source.h"

qint64 currentDatabaseOwner()
{
    const AccountSessionSource &account = AccountSessionSource::current();
    const std::optional<qint64> userId = account.userId();
    return account.isLogin() && userId ? *userId : 0;
}
