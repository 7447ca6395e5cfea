#pragma once

// Small helpers the table mappers share: reading an aggregate that was "converted to
// text and parsed", turning result rows into records, and comparing two records by
// their encoded JSON.

#include "core/json/json_convert.h"
#include "core/sqlite/sql_value.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/tb_base.h"
#include "utils/time_util.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace mapper {

template<typename T>
T record(const core::SqlRow &row)
{
    return T::fromJson(row.toJson());
}

template<typename T>
std::optional<T> firstRecord(const core::SqlRows &rows)
{
    if (rows.empty()) return std::nullopt;
    return record<T>(rows.front());
}

// Calls `take(json)` with each row as the column map the records read (the same map
// SqlRow::toJson gives), building the keys once for the whole result: lists of ten
// thousand chapters spend most of their conversion on the keys otherwise.
template<typename F>
void forEachRowJson(const core::SqlRows &rows, F take)
{
    if (rows.empty()) return;
    const QStringList columns = rows.front().columns();
    std::vector<std::pair<int, std::string>> keys; // first column of a name wins
    for (int i = 0; i < columns.size(); ++i) {
        std::string key = columns[i].toStdString();
        bool seen = false;
        for (const auto &k : keys) seen = seen || k.second == key;
        if (!seen) keys.emplace_back(i, std::move(key));
    }
    for (const auto &row : rows) {
        core::Json map = core::Json::object();
        auto &entries = map.get_ref<core::Json::object_t &>();
        entries.reserve(keys.size());
        for (const auto &[i, key] : keys) entries.emplace_back(key, row.value(i).toJson());
        take(map);
    }
}

template<typename T>
QList<std::shared_ptr<T>> sharedRecords(const core::SqlRows &rows)
{
    QList<std::shared_ptr<T>> out;
    out.reserve(qsizetype(rows.size()));
    forEachRowJson(rows, [&out](const core::Json &map) { out.append(std::make_shared<T>(T::fromJson(map))); });
    return out;
}

template<typename T>
QList<T> records(const core::SqlRows &rows)
{
    QList<T> out;
    out.reserve(qsizetype(rows.size()));
    forEachRowJson(rows, [&out](const core::Json &map) { out.append(T::fromJson(map)); });
    return out;
}

// Whether the two records encode to the same JSON text. A record that cannot be
// encoded (a required field never read from its row) is never equal.
template<typename T>
bool sameJsonText(const T &a, const T &b)
{
    try {
        return a.toJson().dump() == b.toJson().dump();
    } catch (const core::JsonRequiredFieldError &) {
        return false;
    }
}

// Whether the stored row still holds what was pushed: the two JSON forms agree on every
// column of the row (so neither userId nor computed values take part). A row that
// cannot be read into a record never agrees.
template<typename T>
bool rowUnchangedSince(const core::SqlRow &row, const T &pushed)
{
    try {
        const core::Json stored = record<T>(row).toJson();
        const core::Json sent = pushed.toJson();
        for (const QString &column : row.columns()) {
            const std::string key = column.toStdString();
            const core::Json a = stored.contains(key) ? stored.at(key) : core::Json();
            const core::Json b = sent.contains(key) ? sent.at(key) : core::Json();
            if (a != b) return false;
        }
        return true;
    } catch (const core::JsonRequiredFieldError &) {
        return false;
    }
}

// The upload acknowledgement shared by the sync parents: the row takes the service's
// usn (only upwards) and stays dirty when it changed while the upload ran. Answers true
// when the pushed row was an erasure and the row is unchanged, so the caller removes it.
template<typename T>
QCoro::Task<bool> acknowledgeSyncRow(TBBase db, QString table, T pushed, qint64 usn)
{
    const QString id = pushed.id.value();
    const QString readSql = QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(table);
    const core::SqlArgs readArgs = core::sqlArgs(id);
    const auto rows = co_await db.rawQuery(readSql, readArgs);
    if (rows.empty()) co_return false;
    const core::SqlRow &row = rows.front();
    const bool unchanged = rowUnchangedSince(row, pushed);
    if (pushed.expunged == 1 && unchanged) co_return true;
    const core::SqlValue dirty = unchanged ? core::SqlValue(0) : row.value(QStringLiteral("dirty"));
    const QString sql = QStringLiteral("UPDATE %1 SET usn=MAX(COALESCE(usn,0),?), dirty=? WHERE id=?").arg(table);
    const core::SqlArgs args = core::sqlArgs(usn, dirty, id);
    co_await db.rawUpdate(sql, args);
    co_return false;
}

// The life-cycle statements every synced table shares. `table` is always one of the
// schema's constant table names, never outside input.
inline QCoro::Task<qint64> softDeleteRow(TBBase db, QString table, QString id)
{
    const qint64 t = now();
    const QString sql = QStringLiteral("UPDATE %1 SET dirty=1, updatedAt=?, deletedAt=? WHERE id=?").arg(table);
    const core::SqlArgs args = core::sqlArgs(t, t, id);
    co_return co_await db.rawUpdate(sql, args);
}

inline QCoro::Task<qint64> restoreRow(TBBase db, QString table, QString id)
{
    const QString sql = QStringLiteral("UPDATE %1 SET dirty=1, updatedAt=?, deletedAt=0 WHERE id=?").arg(table);
    const core::SqlArgs args = core::sqlArgs(now(), id);
    co_return co_await db.rawUpdate(sql, args);
}

// "?,?,…" for `count` positional arguments.
inline QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return text;
}

// Marks synced rows erased; they stay until the erasure has been uploaded.
inline QCoro::Task<qint64> expungeRows(TBBase db, QString table, QStringList ids)
{
    if (ids.isEmpty()) co_return 0;
    const qint64 t = now();
    const QString sql = QStringLiteral("UPDATE %1 SET expunged=1, dirty=1, updatedAt=?, deletedAt=? WHERE id IN (%2)")
                            .arg(table, placeholders(ids.size()));
    core::SqlArgs args = core::sqlArgs(t, t);
    for (const QString &id : ids) args.push_back(id);
    co_return co_await db.rawUpdate(sql, args);
}

inline QCoro::Task<qint64> deleteRows(TBBase db, QString table, QStringList ids)
{
    if (ids.isEmpty()) co_return 0;
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(table, placeholders(ids.size()));
    core::SqlArgs args;
    for (const QString &id : ids) args.push_back(id);
    co_return co_await db.rawDelete(sql, args);
}

inline QCoro::Task<qint64> expungeRow(TBBase db, QString table, QString id)
{
    return expungeRows(std::move(db), std::move(table), QStringList{std::move(id)});
}

inline QCoro::Task<qint64> deleteRow(TBBase db, QString table, QString id)
{
    return deleteRows(std::move(db), std::move(table), QStringList{std::move(id)});
}

inline int flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace mapper

namespace mapper {

// Another mapper bound the way `m` is: to its transaction, or to its session.
template<typename M>
M boundLike(const TBBase &m)
{
    if (m.transaction()) return M(*m.transaction());
    return M(m.session());
}

} // namespace mapper
