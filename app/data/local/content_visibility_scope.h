#pragma once

// The hidden-content filter of list queries: a scope that shows hidden content adds
// "1=1", one that hides it excludes the rows marked hidden in content_visibility.
// Target types and id expressions are fixed texts of the callers, never user input.

#include <QString>

struct ContentVisibilityQuery {
    static QString ownHidden(const QString &targetType, const QString &idExpression)
    {
        return QStringLiteral("EXISTS (SELECT 1 FROM content_visibility cv WHERE cv.targetType='") + targetType
            + QStringLiteral("' AND cv.targetId=") + idExpression + QStringLiteral(" AND cv.hidden=1 AND cv.expunged=0)");
    }
    static QString itemFields(const QString &targetType, const QString &idExpression)
    {
        return ownHidden(targetType, idExpression) + QStringLiteral(" AS visibilityHidden, ")
            + QStringLiteral("COALESCE((SELECT cv.syncError FROM content_visibility cv WHERE cv.targetType='")
            + targetType + QStringLiteral("' AND cv.targetId=") + idExpression
            + QStringLiteral("),'') AS visibilitySyncError");
    }
};

struct ContentVisibilityScope {
    bool showHidden = false;

    QString itemCondition(const QString &targetType, const QString &idExpression) const
    {
        if (showHidden) return QStringLiteral("1=1");
        return QStringLiteral("NOT (") + ContentVisibilityQuery::ownHidden(targetType, idExpression) + QLatin1Char(')');
    }
};
