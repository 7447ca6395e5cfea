/*
 * Remembers the account session generation at construction and accepts a scope choice only while
 * that session is still current and its data ready. Account events reach listeners through
 * notify(), which falls silent once dispose() has run.
 */
#include "pages/book/export/book_export_scope_logic.h"

#include "data/account/account.h"

BookExportScopeLogic::BookExportScopeLogic()
    : m_sessionGeneration(Account::instance().sessionGeneration()), m_accountWatch([this] { notify(); })
{
}

BookExportScopeLogic::~BookExportScopeLogic()
{
    dispose();
}

QString BookExportScopeLogic::label(BookExportScope scope)
{
    return scope == BookExportScope::all ? QStringLiteral("全部") : bookExportScopeLabel(scope);
}

bool BookExportScopeLogic::isCurrent() const
{
    if (m_disposed) return false;
    const Account &account = Account::instance();
    return account.sessionGeneration() == m_sessionGeneration && account.sessionReady() && account.accountDataReady();
}

std::optional<QString> BookExportScopeLogic::validate(BookExportScope) const
{
    if (!isCurrent()) return QString::fromUtf8(kSessionChanged);
    return std::nullopt;
}

std::optional<QString> BookExportScopeLogic::select(BookExportScope scope)
{
    // m_selecting is raised before the first notify(), so a listener that calls select() again
    // gets none instead of recursing. It is lowered before the second, so listeners then see the
    // settled scope.
    if (m_selecting || m_disposed) return std::nullopt;
    m_selecting = true;
    notify();
    std::optional<QString> refused = validate(scope);
    if (!refused) m_scope = scope;
    m_selecting = false;
    notify();
    return refused;
}

void BookExportScopeLogic::notify()
{
    if (!m_disposed) m_changes.notify();
}

void BookExportScopeLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_accountWatch.cancel();
    m_changes.dispose();
}
