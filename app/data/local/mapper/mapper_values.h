#pragma once

// Small helpers shared by the table mappers of this folder.

#include "core/clock.h"
#include "core/sqlite/sql_value.h"
#include "data/local/query_condition_builder.h"

#include <optional>

namespace mapper {

inline qint64 now()
{
    return core::Clock::instance().nowMs();
}

// A count or number read from its text form; 0 when empty or not a number.
inline qint64 parsedInteger(const core::SqlValue &value, qint64 fallback = 0)
{
    bool ok = false;
    const qint64 v = value.toString().trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

inline qint64 firstInteger(const core::SqlRows &rows, qint64 fallback = 0)
{
    if (rows.empty() || rows.front().size() == 0) return fallback;
    return parsedInteger(rows.front().value(0), fallback);
}

// "deletedAt > ?" for the trash, "deletedAt = ?" for live rows, both bound to 0.
inline void addDeleted(QueryConditionBuilder &builder, const std::optional<bool> &isDeleted,
                       const QString &column = QStringLiteral("deletedAt"))
{
    if (!isDeleted) return;
    builder.add(column + (*isDeleted ? QStringLiteral(" > ?") : QStringLiteral(" = ?")), core::sqlArgs(0));
}

inline void addBool(QueryConditionBuilder &builder, const QString &column, const std::optional<bool> &value)
{
    if (value) builder.addBool(column, *value);
}

inline void addText(QueryConditionBuilder &builder, const QString &column, const std::optional<QString> &value)
{
    if (value) builder.add(column + QStringLiteral(" = ?"), core::sqlArgs(*value));
}

// Stamps a synced record before it is written: a row from the service keeps its
// times and is clean; a local change is dirty and changed now (created now too,
// unless it is merged data that keeps its own times).
template<typename T>
void stampForWrite(T &entity, bool isCreate, bool isSyncData, bool isMergeData = false)
{
    if (isSyncData) {
        entity.dirty = 0;
        return;
    }
    entity.dirty = 1;
    if (isMergeData) return;
    const qint64 t = now();
    entity.updatedAt = t;
    if (isCreate) entity.createdAt = t;
}

} // namespace mapper
