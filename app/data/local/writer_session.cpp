/*
 * Records the account's generation, user id and token in a node linked to the enclosing handle's
 * node, and later compares that whole chain with the live account.
 */
#include "data/local/writer_session.h"

#include "data/local/account_session_source.h"

std::exception_ptr WriterDatabaseSessionChangedException::shared()
{
    static const std::exception_ptr instance = std::make_exception_ptr(WriterDatabaseSessionChangedException());
    return instance;
}

WriterSession WriterSession::capture(const WriterSession &enclosing)
{
    const auto &account = AccountSessionSource::current();
    auto node = std::make_shared<Node>();
    node->parent = enclosing.m_node;
    node->generation = account.sessionGeneration();
    node->userId = account.userId();
    node->token = account.token();
    WriterSession s;
    s.m_node = std::move(node);
    return s;
}

bool WriterSession::isCurrent() const
{
    const auto &account = AccountSessionSource::current();
    // An unscoped handle has no node, so the loop is skipped and it stays current. With generation
    // 4 captured and 5 live, the first comparison fails, whatever the user id.
    for (const Node *n = m_node.get(); n; n = n->parent.get()) {
        if (account.sessionGeneration() != n->generation) return false;
        if (account.userId() != n->userId) return false;
        if (account.token() != n->token) return false;
    }
    return true;
}

void WriterSession::check() const
{
    if (!isCurrent()) throw WriterDatabaseSessionChangedException();
}

qint64 WriterSession::generation() const
{
    return m_node ? m_node->generation : 0;
}

std::optional<qint64> WriterSession::userId() const
{
    // A scoped handle can give nullopt too, if the account had no user id at capture.
    if (!m_node) return std::nullopt;
    return m_node->userId;
}
