/*
 * Builds SQL conditions and columns as text, each from smaller ones. The base is a test for a live
 * hidden row of one target; the group test applies it to the book's group, and the book test joins
 * both with OR. ContentVisibilityScope turns these tests into filters by negating them, or lets
 * every row through.
 */
#include "data/local/content_visibility_query.h"

#include <QRegularExpression>

#include <stdexcept>

const QStringList &ContentVisibilityQuery::targetTypes()
{
    static const QStringList types = {QString::fromUtf8(kBook), QString::fromUtf8(kBookGroup),
                                      QString::fromUtf8(kMemoNote)};
    return types;
}

QString ContentVisibilityQuery::checkedTargetType(const QString &targetType)
{
    if (!targetTypes().contains(targetType))
        throw std::invalid_argument(QStringLiteral("无效的内容类型: %1").arg(targetType).toStdString());
    return targetType;
}

QString ContentVisibilityQuery::checkedExpression(const QString &expression)
{
    // "id" and "main.id" pass; "main.book.id", "1id", an empty text and anything with a quote are
    // refused.
    static const QRegularExpression identifier(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    if (!identifier.match(expression).hasMatch())
        throw std::invalid_argument(QStringLiteral("无效的列名表达式: %1").arg(expression).toStdString());
    return expression;
}

QString ContentVisibilityQuery::ownHidden(const QString &targetType, const QString &idExpression)
{
    // A target without a row, or whose row is expunged, counts as visible.
    return QStringLiteral("EXISTS (SELECT 1 FROM content_visibility cv WHERE cv.targetType='")
        + checkedTargetType(targetType) + QStringLiteral("' AND cv.targetId=") + checkedExpression(idExpression)
        + QStringLiteral(" AND cv.hidden=1 AND cv.expunged=0)");
}

QString ContentVisibilityQuery::groupHidden(const QString &bookAlias)
{
    // A book without a group, or whose group is expunged, finds no row here and so is not hidden
    // through it.
    return QStringLiteral("EXISTS (SELECT 1 FROM book_group vg WHERE vg.id=") + checkedExpression(bookAlias)
        + QStringLiteral(".groupId AND vg.expunged=0 AND ")
        + ownHidden(QString::fromUtf8(kBookGroup), QStringLiteral("vg.id")) + QLatin1Char(')');
}

QString ContentVisibilityQuery::bookHidden(const QString &bookAlias)
{
    // The OR is not in parentheses, so a caller must add them before combining it with NOT or AND,
    // as bookCondition does.
    return ownHidden(QString::fromUtf8(kBook), checkedExpression(bookAlias) + QStringLiteral(".id"))
        + QStringLiteral(" OR ") + groupHidden(bookAlias);
}

QString ContentVisibilityQuery::itemFields(const QString &targetType, const QString &idExpression)
{
    // COALESCE gives an empty text when the target has no row or its syncError is NULL. Unlike the
    // hidden test, this lookup does not filter on hidden or expunged.
    return ownHidden(targetType, idExpression)
        + QStringLiteral(" AS visibilityHidden, COALESCE((SELECT cv.syncError FROM content_visibility cv WHERE "
                         "cv.targetType='")
        + checkedTargetType(targetType) + QStringLiteral("' AND cv.targetId=") + checkedExpression(idExpression)
        + QStringLiteral("),'') AS visibilitySyncError");
}

QString ContentVisibilityQuery::bookFields()
{
    return itemFields(QString::fromUtf8(kBook), QStringLiteral("main.id")) + QStringLiteral(", ")
        + groupHidden(QStringLiteral("main")) + QStringLiteral(" AS groupVisibilityHidden");
}

QString ContentVisibilityScope::bookCondition(const QString &bookAlias) const
{
    // Checked even when nothing is hidden, so a bad alias fails the same way always.
    const QString hidden = ContentVisibilityQuery::bookHidden(bookAlias);
    // An always-true condition lets the caller join it with AND without a special case.
    if (m_showHidden) return QStringLiteral("1=1");
    return QStringLiteral("NOT (") + hidden + QLatin1Char(')');
}

QString ContentVisibilityScope::itemCondition(const QString &targetType, const QString &idExpression) const
{
    // Built before the switch is looked at, so the arguments are checked either way.
    const QString hidden = ContentVisibilityQuery::ownHidden(targetType, idExpression);
    if (m_showHidden) return QStringLiteral("1=1");
    return QStringLiteral("NOT (") + hidden + QLatin1Char(')');
}
