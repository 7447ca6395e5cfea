/*
 * Reads and writes the sync position with awaited statements, each built as text plus arguments
 * first. Both reading and updating the position make sure the row exists beforehand, so either may
 * come first on an empty table. A first full pull is bracketed by two calls: prepareInitialPull
 * records its starting usn before returning it and repeats that answer while the record stands,
 * and completeInitialPull removes the record, after which the next prepare computes a new start.
 */
#include "data/local/mapper/tb_sync.h"

#include "core/clock.h"

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.

namespace {

// "Converted to text and parsed as an integer": a stored value that is not an integer
// reads as 0.
qint64 parsedInteger(const core::SqlValue &value)
{
    // Surrounding blanks are accepted, so the text " 42 " gives 42, while "4.5", an empty text or
    // a number beyond 64 bits gives 0.
    bool ok = false;
    const qint64 v = value.toString().trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

// prepareInitialPull pastes these names straight into its SQL, so they must stay plain table
// names, and each table needs a usn column: one that lacks it makes the whole combined statement
// fail.
const QStringList &TBSync::syncedTables()
{
    static const QStringList tables = {
        QStringLiteral("book_group"),           QStringLiteral("book"),
        QStringLiteral("book_volume"),          QStringLiteral("book_chapter"),
        QStringLiteral("book_statistic"),       QStringLiteral("code_word_plan"),
        QStringLiteral("memo_group"),           QStringLiteral("memo_note"),
        QStringLiteral("memo_asset"),           QStringLiteral("book_character_group"),
        QStringLiteral("book_character"),       QStringLiteral("book_character_relation"),
        QStringLiteral("book_foreshadow"),      QStringLiteral("book_mind_map"),
    };
    return tables;
}

QCoro::Task<qint64> TBSync::getTotalRow() const
{
    // The copy lives in the coroutine's frame, so the steps after a suspension don't depend on the
    // caller's mapper still existing.
    const TBSync self = *this;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_sync");
    const auto rows = co_await self.rawQuery(sql);
    if (rows.empty()) co_return 0;
    co_return parsedInteger(rows.front().value(0));
}

QCoro::Task<void> TBSync::tryCreateSyncUsn() const
{
    const TBSync self = *this;
    const qint64 total = co_await self.getTotalRow();
    if (total != 0) co_return;
    const QString sql = QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES(?)");
    const core::SqlArgs args{0};
    co_await self.rawInsert(sql, args);
}

QCoro::Task<qint64> TBSync::findLastSyncUsn() const
{
    const TBSync self = *this;
    co_await self.tryCreateSyncUsn();
    const QString sql = QStringLiteral("SELECT * FROM book_sync");
    const auto rows = co_await self.rawQuery(sql);
    if (rows.empty()) co_return 0;
    co_return parsedInteger(rows.front().value(QStringLiteral("lastSyncUsn")));
}

QCoro::Task<qint64> TBSync::updateSyncUsn(qint64 usn) const
{
    const TBSync self = *this;
    // On an empty table the UPDATE below would match no row and the usn would be lost.
    co_await self.tryCreateSyncUsn();
    const QString sql = QStringLiteral("UPDATE book_sync SET lastSyncUsn=?, updatedAt=?");
    const core::SqlArgs args{usn, core::Clock::instance().nowMs()};
    co_return co_await self.rawInsert(sql, args);
}

QCoro::Task<qint64> TBSync::prepareInitialPull(qint64 serviceUsn) const
{
    const TBSync self = *this;
    const QString key = QString::fromUtf8(kInitialFullPull);
    const QString pendingSql = QStringLiteral("SELECT lastUsn FROM feature_sync_state WHERE feature=? AND initialized=0");
    const core::SqlArgs keyArgs{key};
    // An unfinished pull keeps its first start, whatever serviceUsn is now: with 120 recorded, a
    // later call with 900 still gives 120.
    const auto pending = co_await self.rawQuery(pendingSql, keyArgs);
    if (!pending.empty()) co_return parsedInteger(pending.front().value(QStringLiteral("lastUsn")));

    QStringList parts;
    // A table without a positive usn contributes NULL, which the outer MIN skips. Rows with usn 0
    // are left out, as they would otherwise pull the start down to 0.
    for (const QString &table : syncedTables())
        parts << QStringLiteral("SELECT MIN(CAST(usn AS INTEGER)) AS usn FROM %1 WHERE CAST(usn AS INTEGER)>0").arg(table);
    const QString minSql = QStringLiteral("SELECT MIN(usn) AS usn FROM (") + parts.join(QStringLiteral(" UNION ALL "))
        + QLatin1Char(')');
    const auto rows = co_await self.rawQuery(minSql);
    qint64 start = serviceUsn;
    if (!rows.empty()) {
        const core::SqlValue lowest = rows.front().value(QStringLiteral("usn"));
        // With serviceUsn 500 and table minimums 120, 340 and NULL the start is 120; when all are
        // NULL it stays 500.
        if (!lowest.isNull() && lowest.toInt64() < start) start = lowest.toInt64();
    }
    const QString insertSql = QStringLiteral(
        "INSERT OR REPLACE INTO feature_sync_state(feature,initialized,initializedAt,lastUsn) VALUES(?,0,?,?)");
    const core::SqlArgs insertArgs{key, core::Clock::instance().nowMs(), start};
    // Recorded before the caller gets the value, so that a pull interrupted at any later point
    // finds it again.
    co_await self.rawInsert(insertSql, insertArgs);
    co_return start;
}

QCoro::Task<qint64> TBSync::completeInitialPull() const
{
    const TBSync self = *this;
    const QString sql = QStringLiteral("DELETE FROM feature_sync_state WHERE feature=?");
    const core::SqlArgs args{QString::fromUtf8(kInitialFullPull)};
    co_return co_await self.rawDelete(sql, args);
}
