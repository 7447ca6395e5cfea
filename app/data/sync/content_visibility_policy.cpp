/*
 * Answers visibility with a single query that finds the row or nothing. A small table maps the
 * target type to its table name and identity kind, and an unknown type throws there before any SQL
 * is built. isVisible() then picks the matching hiding condition, resolves the id and runs the
 * query in the given session.
 */
#include "data/sync/content_visibility_policy.h"

#include "data/local/content_visibility_preferences.h"
#include "data/local/content_visibility_query.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_util.h"
#include "utils/argument_error.h"

namespace {

struct VisibilityTargetKind {
    const char *type;
    const char *table;
    const char *identityKind;
};

constexpr VisibilityTargetKind kVisibilityTargetKinds[] = {
    {ContentVisibilityQuery::kBook, "book", "book"},
    {ContentVisibilityQuery::kBookGroup, "book_group", "group"},
    {ContentVisibilityQuery::kMemoNote, "memo_note", "memoNote"},
};

const VisibilityTargetKind &visibilityTargetKind(const QString &targetType)
{
    for (const VisibilityTargetKind &kind : kVisibilityTargetKinds)
        if (targetType == QLatin1String(kind.type)) return kind;
    throw ArgumentError(QStringLiteral("targetType"), QString::fromUtf8(ContentVisibilityPolicy::kUnsupportedType),
                        targetType);
}

} // namespace

QString ContentVisibilityPolicy::tableOf(const QString &targetType)
{
    return QString::fromLatin1(visibilityTargetKind(targetType).table);
}

QString ContentVisibilityPolicy::identityKind(const QString &targetType)
{
    return QString::fromLatin1(visibilityTargetKind(targetType).identityKind);
}

QString ContentVisibilityPolicy::resolveId(const QString &targetType, const QString &targetId)
{
    // Looked up before the engine check, so an unsupported type throws even when no engine exists.
    const QString kind = identityKind(targetType);
    // Repairs are remembered by the engine only; before it exists there is none.
    if (!SyncUtil::exists()) return targetId;
    return SyncUtil::instance().resolveIdentity(kind, targetId);
}

QCoro::Task<bool> ContentVisibilityPolicy::isVisible(QString targetType, QString targetId, WriterSession session)
{
    const QString table = tableOf(targetType);
    const bool memo = targetType == QLatin1String(ContentVisibilityQuery::kMemoNote);
    const ContentVisibilityScope scope = memo ? ContentVisibilityPreferences::memos() : ContentVisibilityPreferences::books();
    // A book needs its own condition because its group counts too; a group or memo note is judged
    // by its own id, such as "memo_note.id".
    const QString condition = targetType == QLatin1String(ContentVisibilityQuery::kBook)
                                  ? scope.bookCondition(table)
                                  : scope.itemCondition(targetType, table + QStringLiteral(".id"));
    // SQL cannot bind a table name as a parameter, so it is joined in, while the id is bound. The
    // parentheses keep an OR inside the condition from bypassing the id and expunged tests.
    const QString sql = QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id=? AND expunged=0 AND (")
                        + condition + QLatin1Char(')');
    const core::SqlArgs args = core::sqlArgs(resolveId(targetType, targetId));
    const TBBase mapper(std::move(session));
    const core::SqlRows rows = co_await mapper.rawQuery(sql, args);
    co_return !rows.empty();
}

QCoro::Task<bool> ContentVisibilityPolicy::isVisible(QString targetType, QString targetId)
{
    // Not a coroutine itself: the session is captured during the call, before any waiting.
    return isVisible(std::move(targetType), std::move(targetId), WriterSession::capture());
}
