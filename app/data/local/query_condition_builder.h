#pragma once

// Builds the WHERE clause of a mapper's list and count queries. A condition and the
// values of its "?" placeholders are added together; values are always bound, never
// written into the SQL text.

#include "core/sqlite/sql_value.h"

#include <QString>
#include <QStringList>

class QueryConditionBuilder {
public:
    QStringList conditions;
    core::SqlArgs arguments;

    // Appends `condition` and its values; the number of "?" must match the values.
    QueryConditionBuilder &add(const QString &condition, core::SqlArgs values = {});
    // "column = ?" with the flag bound as 1 or 0.
    QueryConditionBuilder &addBool(const QString &column, bool value);
    // "column IN (?, ?, …)"; an empty list adds a condition that matches nothing.
    QueryConditionBuilder &addIn(const QString &column, const core::SqlArgs &values);

    bool isEmpty() const { return conditions.isEmpty(); }
    // "1=1" when empty, else the conditions joined by " AND " in insertion order.
    QString joinConditions() const;
};
