#pragma once

// The real account session as a start-up finds it: a token in a token store kept in
// memory and the user record in the settings store, read by Account::loadCache. For
// tests of code that reads the account (its readiness flags, its user) without going
// through a login. The settings store must be open.

#include "data/account/account.h"
#include "data/account/token_store.h"

#include <QString>

#include <memory>

namespace testenv {

// A token store that keeps its token in memory.
class MemoryTokenStore final : public TokenStore {
public:
    explicit MemoryTokenStore(QString token = {}) : token(std::move(token)) {}
    QString kind() const override { return QStringLiteral("file"); }
    QCoro::Task<QString> read() override;
    QCoro::Task<> write(QString value) override;

    QString token;
};

// The process's account, restored at start-up as user `userId` with `token`; ready,
// with its data ready, at generation 0.
std::shared_ptr<Account> restoreAccount(qint64 userId, const QString &token);

} // namespace testenv
