#pragma once

// The writing statistics (table book_statistic): one row per save batch of the editor
// (and the rows pulled from the service). A day's figures are the sum of the rows whose
// createdAt falls in that local calendar day.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/pet/pet_writing_event_entity.h"
#include "entity/statistic/statistic_entity.h"

#include <QDateTime>
#include <QList>

#include <optional>

struct StatisticCreateOptions {
    bool isSyncData = false;
    // The moment the batch is booked to; required for a local row.
    std::optional<QDateTime> recordedAt = {};
};

class TBStatistic : public TBBase {
public:
    using TBBase::TBBase;

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kStatisticIndexSQL); }

    // Stores one batch and the pet's events of it in one transaction (the mapper's own,
    // or a new one). Saving the same batch again (same id, same values) does nothing
    // and succeeds; the same id with other values fails with kBatchMismatch and writes
    // nothing.
    QCoro::Task<void> saveWritingStatistic(StatisticEntity batch, QList<PetWritingEventEntity> events,
                                           QDateTime recordedAt) const;
    static constexpr const char *kBatchMismatch = "写作统计批次与已有记录不一致";

    // The record is stamped in place (dirty, times) and must outlive the task.
    QCoro::Task<qint64> createStatistic(StatisticEntity &statistic, StatisticCreateOptions options = {}) const;
    // A row pulled from the service; 0 when the stored row equals it.
    QCoro::Task<qint64> updateStatistic(StatisticEntity &statistic) const;
    QCoro::Task<bool> checkIgnoreUpdate(StatisticEntity statistic) const;

    QCoro::Task<std::optional<StatisticEntity>> findStatistic(QString id) const;
    QCoro::Task<QList<StatisticEntity>> findStatisticList(std::optional<bool> isDirty = {}) const;
    // start ≤ createdAt < end, ordered by createdAt. The end comes first.
    QCoro::Task<QList<StatisticEntity>> findStatisticListByDateRange(QDateTime end, QDateTime start) const;
    // The sums of inputWordCount over several such ranges (each start ≤ createdAt < end),
    // in one statement and without loading the rows; the values are read as the records
    // read them (a decimal cut toward zero, anything else 0).
    struct DateRange {
        QDateTime start;
        QDateTime end;
    };
    QCoro::Task<QList<qint64>> sumInputWordCountByDateRanges(QList<DateRange> ranges) const;
    // The rows of the local calendar day of `moment` (23 or 25 hours long on a clock change).
    QCoro::Task<QList<StatisticEntity>> findStatisticByDate(QDateTime moment) const;
    // One sum per local calendar day that has rows, in day order, each with its day set.
    QCoro::Task<QList<StatisticEntity>> findStatisticListByDayGroup() const;
    QCoro::Task<qint64> getTotalRow() const;

    // The first and the last-plus-one instant of a local calendar day. A day whose
    // midnight is skipped by a clock change starts at its first existing moment.
    static QDateTime localDayStart(const QDate &day);
    static QDateTime localDayEnd(const QDate &day);
};
