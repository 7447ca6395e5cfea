#pragma once

// The explicit session handle. A chain of asynchronous work that must stay within
// one account session carries a WriterSession captured when the work started; every
// database step of that chain checks it and fails with
// WriterDatabaseSessionChangedException once the session has changed, so nothing of
// the old session is written into either file.
//
// Every handle is made on purpose: captured from the account session, or named
// `unscoped()` (always current) by the few callers that belong to no account session,
// such as start-up and the guest database's own upkeep. There is no default handle, so
// a mapper, a transaction or an account request cannot be made by forgetting one.
// Scopes nest: a handle captured inside another fails as soon as the enclosing one
// fails.

#include "data/local/writer_database_exceptions.h"

#include <QString>

#include <memory>
#include <optional>

class WriterSession {
public:
    // Always current: for work that belongs to no account session.
    static WriterSession unscoped() { return WriterSession(); }

    // Captures the account session as it is now, nested in `enclosing`.
    static WriterSession capture(const WriterSession &enclosing = unscoped());

    bool isScoped() const { return m_node != nullptr; }
    // True while the captured session (and every enclosing one) is still current.
    bool isCurrent() const;
    // Throws WriterDatabaseSessionChangedException unless isCurrent().
    void check() const;

    // The captured values (none for an unscoped handle).
    qint64 generation() const;
    std::optional<qint64> userId() const;

private:
    WriterSession() = default;

    struct Node {
        std::shared_ptr<const Node> parent;
        qint64 generation = 0;
        std::optional<qint64> userId;
        std::optional<QString> token;
    };
    std::shared_ptr<const Node> m_node;
};
