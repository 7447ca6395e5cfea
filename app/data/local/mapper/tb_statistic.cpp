#include "data/local/mapper/tb_statistic.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/local/query_condition_builder.h"
#include "entity/statistic/writing_statistic_summary.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.


namespace {

core::SqlValue nullable(const std::optional<qint64> &value)
{
    return value ? core::SqlValue(*value) : core::SqlValue();
}

const char *const kStatisticMissingRecordedAt = "本地写作统计缺少记录时间";

QString statisticFindByIdSql()
{
    return QStringLiteral("SELECT * FROM book_statistic WHERE id=?");
}

QString statisticInsertSql()
{
    return QStringLiteral(
        "INSERT INTO book_statistic(id,inputSeconds,timingVersion,sessionSeconds,idleSeconds,inputWordCount,"
        "totalInputWordCount,usn,dirty,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
}

core::SqlArgs statisticInsertArgs(const StatisticEntity &statistic)
{
    return core::sqlArgs(statistic.id.value(), statistic.inputSeconds, nullable(statistic.timingVersion),
                         nullable(statistic.sessionSeconds), nullable(statistic.idleSeconds),
                         statistic.inputWordCount, nullable(statistic.totalInputWordCount), statistic.usn,
                         statistic.dirty, statistic.createdAt, statistic.updatedAt);
}

// A local row: waiting for upload, booked to the moment its batch was recorded.
void statisticStampLocal(StatisticEntity &statistic, qint64 recordedAtMs, qint64 now)
{
    statistic.dirty = 1;
    statistic.createdAt = recordedAtMs;
    statistic.updatedAt = now;
}

// A batch offered again after a failure that did commit: the same values are the
// same batch. The mapper never adds to an existing row.
bool statisticSameBatch(const StatisticEntity &stored, const StatisticEntity &batch, qint64 recordedAtMs)
{
    return stored.inputWordCount == batch.inputWordCount && stored.totalInputWordCount == batch.totalInputWordCount
        && stored.inputSeconds == batch.inputSeconds && stored.timingVersion == batch.timingVersion
        && stored.sessionSeconds == batch.sessionSeconds && stored.idleSeconds == batch.idleSeconds
        && stored.createdAt == recordedAtMs;
}

} // namespace

QDateTime TBStatistic::localDayStart(const QDate &day)
{
    return day.startOfDay();
}

QDateTime TBStatistic::localDayEnd(const QDate &day)
{
    return day.addDays(1).startOfDay();
}

QCoro::Task<void> TBStatistic::saveWritingStatistic(StatisticEntity batch, QList<PetWritingEventEntity> events,
                                                    QDateTime recordedAt) const
{
    const TBStatistic self = *this;
    if (!recordedAt.isValid()) throw std::invalid_argument(kStatisticMissingRecordedAt);
    const qint64 recordedAtMs = recordedAt.toMSecsSinceEpoch();
    // Stamped here: the clock belongs to this thread.
    const qint64 now = mapper::now();
    // The read, the comparison, the insert and the pet events are one job on the
    // database thread: the UI thread only hands over copies and takes the outcome back
    // (every awaited step would otherwise resume on it). Without a caller's transaction
    // the job opens its own, so that they commit together or not at all; inside one,
    // the caller's commit or rollback decides.
    const bool ownTransaction = !self.transaction();
    std::function<void(core::SqliteConnection &)> job = [batch, events, recordedAtMs, now,
                                                         ownTransaction](core::SqliteConnection &c) {
        const auto save = [&] {
            const core::SqlRows rows = c.query(statisticFindByIdSql(), core::sqlArgs(batch.id.value()));
            if (const auto stored = mapper::firstRecord<StatisticEntity>(rows)) {
                if (!statisticSameBatch(*stored, batch, recordedAtMs)) throw std::logic_error(kBatchMismatch);
                return;
            }
            StatisticEntity row = batch;
            statisticStampLocal(row, recordedAtMs, now);
            c.insert(statisticInsertSql(), statisticInsertArgs(row));
            TBPetOutbox::appendOn(c, events);
        };
        if (!ownTransaction) {
            save();
            return;
        }
        // The connection is ours alone while the job runs: no other transaction is open.
        c.begin();
        try {
            save();
            c.commit();
        } catch (...) {
            // Also after a failed COMMIT (a full disk, a lock): leave nothing half-done.
            c.rollbackQuietly();
            throw;
        }
    };
    // The session is checked on this thread just before the job is handed over (it
    // cannot be read on the database thread), then again once it is back: a session
    // that ended meanwhile reaches the caller as such, and the batch's id makes the
    // caller's later retry of it a no-op.
    auto onExecutor = [job](core::SqliteExecutor &db) { return db.withConnection(job); };
    QCoro::Task<void> running = self._withDatabase(onExecutor);
    try {
        co_await std::move(running);
    } catch (const core::SqliteException &e) {
        LogUtil::e(QStringLiteral("saveWritingStatistic 失败: ") + QString::fromUtf8(e.what()));
        throw;
    }
    self.session().check();
}

QCoro::Task<qint64> TBStatistic::createStatistic(StatisticEntity &statistic, StatisticCreateOptions options) const
{
    const TBStatistic self = *this;
    if (options.isSyncData) {
        statistic.dirty = 0;
    } else {
        if (!options.recordedAt || !options.recordedAt->isValid())
            throw std::invalid_argument(kStatisticMissingRecordedAt);
        statisticStampLocal(statistic, options.recordedAt->toMSecsSinceEpoch(), mapper::now());
    }
    const QString sql = statisticInsertSql();
    const core::SqlArgs args = statisticInsertArgs(statistic);
    co_return co_await self.rawInsert(sql, args);
}

QCoro::Task<bool> TBStatistic::checkIgnoreUpdate(StatisticEntity statistic) const
{
    const TBStatistic self = *this;
    auto stored = co_await self.findStatistic(statistic.id.value());
    if (!stored) co_return false;
    stored->userId = statistic.userId;
    co_return mapper::sameJsonText(*stored, statistic);
}

QCoro::Task<qint64> TBStatistic::updateStatistic(StatisticEntity &statistic) const
{
    const TBStatistic self = *this;
    if (co_await self.checkIgnoreUpdate(statistic)) co_return 0;
    statistic.dirty = 0;
    const QString sql = QStringLiteral(
        "UPDATE book_statistic SET inputSeconds=?,timingVersion=?,sessionSeconds=?,idleSeconds=?,inputWordCount=?,"
        "totalInputWordCount=?,usn=?,dirty=?,updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(
        statistic.inputSeconds, nullable(statistic.timingVersion), nullable(statistic.sessionSeconds),
        nullable(statistic.idleSeconds), statistic.inputWordCount, nullable(statistic.totalInputWordCount),
        statistic.usn, statistic.dirty, statistic.updatedAt, statistic.id.value());
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<std::optional<StatisticEntity>> TBStatistic::findStatistic(QString id) const
{
    const TBStatistic self = *this;
    const QString sql = statisticFindByIdSql();
    const core::SqlArgs args = core::sqlArgs(id);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstRecord<StatisticEntity>(rows);
}

QCoro::Task<QList<StatisticEntity>> TBStatistic::findStatisticList(std::optional<bool> isDirty) const
{
    const TBStatistic self = *this;
    QueryConditionBuilder where;
    if (isDirty) where.addBool(QStringLiteral("dirty"), *isDirty);
    const QString sql = QStringLiteral("SELECT * FROM book_statistic WHERE ") + where.joinConditions()
        + QStringLiteral(" ORDER BY createdAt");
    const core::SqlRows rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::records<StatisticEntity>(rows);
}

QCoro::Task<QList<StatisticEntity>> TBStatistic::findStatisticListByDateRange(QDateTime end, QDateTime start) const
{
    const TBStatistic self = *this;
    const QString sql =
        QStringLiteral("SELECT * FROM book_statistic WHERE createdAt>=? AND createdAt<? ORDER BY createdAt");
    const core::SqlArgs args = core::sqlArgs(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch());
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::records<StatisticEntity>(rows);
}

QCoro::Task<QList<qint64>> TBStatistic::sumInputWordCountByDateRanges(QList<DateRange> ranges) const
{
    const TBStatistic self = *this;
    if (ranges.isEmpty()) co_return QList<qint64>();
    // Each range sums under its own condition; the WHERE clause spans them all so the
    // createdAt index limits the rows read.
    const QString value = QStringLiteral(
        "CASE typeof(inputWordCount) WHEN 'integer' THEN inputWordCount "
        "WHEN 'real' THEN CAST(inputWordCount AS INTEGER) ELSE 0 END");
    QStringList sums;
    core::SqlArgs args;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const DateRange &range : ranges) {
        const qint64 start = range.start.toMSecsSinceEpoch();
        const qint64 end = range.end.toMSecsSinceEpoch();
        sums << QStringLiteral("COALESCE(SUM(CASE WHEN createdAt>=? AND createdAt<? THEN %1 END),0)").arg(value);
        args.push_back(start);
        args.push_back(end);
        first = std::min(first, start);
        last = std::max(last, end);
    }
    const QString sql = QStringLiteral("SELECT ") + sums.join(QLatin1Char(','))
        + QStringLiteral(" FROM book_statistic WHERE createdAt>=? AND createdAt<?");
    args.push_back(first);
    args.push_back(last);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    QList<qint64> out;
    for (qsizetype i = 0; i < ranges.size(); ++i)
        out << (rows.empty() ? 0 : rows.front().value(int(i)).toInt64());
    co_return out;
}

QCoro::Task<QList<StatisticEntity>> TBStatistic::findStatisticByDate(QDateTime moment) const
{
    const TBStatistic self = *this;
    const QDate day = moment.toLocalTime().date();
    const QDateTime start = localDayStart(day);
    const QDateTime end = localDayEnd(day);
    co_return co_await self.findStatisticListByDateRange(end, start);
}

namespace {

// The columns a day's sum reads, in this order.
constexpr const char *kStatisticDaySumColumns =
    "id, createdAt, inputWordCount, inputSeconds, totalInputWordCount, timingVersion, sessionSeconds, idleSeconds";

// A row as the day sums read it, taken straight from its values when they are the plain
// integers (or NULLs) this program writes; any other value goes through the record
// converter, so an odd synced row reads exactly as everywhere else.
StatisticEntity statisticDaySumRow(const core::SqlRow &row)
{
    using Type = core::SqlValue::Type;
    for (int i = 1; i < row.size(); ++i) {
        const Type type = row.value(i).type();
        const bool optional = i >= 4;
        if (type != Type::Integer && !(optional && type == Type::Null)) return mapper::record<StatisticEntity>(row);
    }
    auto optionalValue = [&row](int i) -> std::optional<qint64> {
        const core::SqlValue &v = row.value(i);
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toInt64());
    };
    StatisticEntity entity;
    entity.createdAt = row.value(1).toInt64();
    entity.inputWordCount = row.value(2).toInt64();
    entity.inputSeconds = row.value(3).toInt64();
    entity.totalInputWordCount = optionalValue(4);
    entity.timingVersion = optionalValue(5);
    entity.sessionSeconds = optionalValue(6);
    entity.idleSeconds = optionalValue(7);
    return entity;
}

} // namespace

QCoro::Task<QList<StatisticEntity>> TBStatistic::findStatisticListByDayGroup() const
{
    const TBStatistic self = *this;
    const QString sql = QStringLiteral("SELECT %1 FROM book_statistic ORDER BY createdAt")
                            .arg(QString::fromLatin1(kStatisticDaySumColumns));
    const core::SqlRows rows = co_await self.rawQuery(sql);
    QList<StatisticEntity> days;
    // Each day's place in the result, so a row finds its day at once however many days
    // there are; the result keeps the order in which the days first appear.
    QHash<QDate, qsizetype> indexOfDay;
    // Rows come in time order, so one local day's bounds serve all of its rows: a local
    // date conversion per day, not per row (each costs a time zone lookup).
    qint64 dayStartMs = 0;
    qint64 dayEndMs = 0;
    QDate day;
    for (const core::SqlRow &rowValues : rows) {
        const StatisticEntity row = statisticDaySumRow(rowValues);
        if (row.createdAt < dayStartMs || row.createdAt >= dayEndMs) {
            day = QDateTime::fromMSecsSinceEpoch(row.createdAt).date();
            const QDateTime start = localDayStart(day);
            const QDateTime end = localDayEnd(day);
            dayStartMs = start.isValid() ? start.toMSecsSinceEpoch() : row.createdAt;
            dayEndMs = end.isValid() ? end.toMSecsSinceEpoch() : row.createdAt + 1;
            // Bounds that do not hold the row (a zone's oddity) serve only this row.
            if (row.createdAt < dayStartMs || row.createdAt >= dayEndMs) {
                dayStartMs = row.createdAt;
                dayEndMs = row.createdAt + 1;
            }
        }
        auto it = indexOfDay.constFind(day);
        if (it == indexOfDay.constEnd()) {
            StatisticEntity summary;
            summary.day = day;
            days.append(summary);
            it = indexOfDay.insert(day, days.size() - 1);
        }
        WritingStatisticSummary::add(days[*it], row);
    }
    co_return days;
}

QCoro::Task<qint64> TBStatistic::getTotalRow() const
{
    const TBStatistic self = *this;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_statistic WHERE dirty = 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}
