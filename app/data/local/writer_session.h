#pragma once

// The explicit session handle. A chain of asynchronous work that must stay within
// one account session carries a WriterSession captured when the work started; every
// database step of that chain checks it and fails with
// WriterDatabaseSessionChangedException once the session has changed, so nothing of
// the old session is written into either file.
//
// A default-constructed handle is unscoped: always current. Scopes nest: a handle
// captured inside another fails as soon as the enclosing one fails.

#include "data/local/writer_database_exceptions.h"

#include <QString>

#include <memory>
#include <optional>

class WriterSession {
public:
    // Unscoped: always current.
    WriterSession() = default;

    // Captures the account session as it is now, nested in `enclosing`.
    static WriterSession capture(const WriterSession &enclosing = {});

    bool isScoped() const { return m_node != nullptr; }
    // True while the captured session (and every enclosing one) is still current.
    bool isCurrent() const;
    // Throws WriterDatabaseSessionChangedException unless isCurrent().
    void check() const;

    // The captured values (none for an unscoped handle).
    qint64 generation() const;
    std::optional<qint64> userId() const;

private:
    struct Node {
        std::shared_ptr<const Node> parent;
        qint64 generation = 0;
        std::optional<qint64> userId;
        std::optional<QString> token;
    };
    std::shared_ptr<const Node> m_node;
};
