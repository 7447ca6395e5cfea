#pragma once

// The editor's writing statistics in memory: the session totals the bottom bar shows,
// the not yet saved counts per local calendar day, and the save batches cut from them.
//
// A batch is cut from one day's bucket and keeps its id, values and pet events until it
// is stored, so a save that committed before its failure was noticed is recognised on
// the retry instead of counted twice. Failed batches are offered again first, oldest
// first. Focus and idle time below one second stay in the bucket, so frequent saves lose
// no time. UI thread only.

#include "entity/pet/pet_writing_event_entity.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct WritingStatisticBatch {
    QString id;
    QDateTime recordedAt; // the bucket's first record
    qint64 inputWordCount = 0;
    qint64 totalInputWordCount = 0;
    qint64 inputSeconds = 0;
    qint64 sessionSeconds = 0;
    qint64 idleSeconds = 0;
    QList<PetWritingEventEntity> petEvents;
};

// One local day's pending statistics.
struct WritingStatisticDay {
    QDate date;
    qint64 firstRecordAtMs = 0;
    qint64 typedWords = 0;
    qint64 totalWords = 0;
    qint64 writingSeconds = 0;
    qint64 focusMicros = 0;
    qint64 idleMicros = 0;
    // Pet events merged per key, in insertion order.
    QList<PetWritingEventEntity> petEvents;
    QHash<QString, qsizetype> petEventIndex;

    bool hasPending() const;
};

class WritingStatisticAccumulator {
public:
    using NowMs = std::function<qint64()>;
    using IdGenerator = std::function<QString()>;

    // Without arguments: the process clock and IDUtil::getId.
    explicit WritingStatisticAccumulator(NowMs now = {}, IdGenerator idGenerator = {});

    // Adds typed words and words of all input; `event` joins today's pet events when
    // typed > 0. Nothing for typed < 0 or total ≤ 0; total < typed is an argument error
    // "字数统计不能小于码字统计" and changes nothing.
    void applyWordCountChange(qint64 typed, const std::optional<PetWritingEventEntity> &event, qint64 total);
    static constexpr const char *kTotalBelowTyped = "字数统计不能小于码字统计";
    // One second of input.
    void recordWritingSecond();
    // A span of session time from `startedAtMicros` (wall, epoch), split at local
    // midnights into the buckets of their days.
    void recordSessionTime(qint64 startedAtMicros, qint64 elapsedMicros, bool isIdle);

    // The next batch to store: the oldest failed one, else one cut from the first day
    // with pending data; none when there is nothing. The batch is in flight until
    // settled with one of the two calls below.
    std::optional<WritingStatisticBatch> beginSave();
    // The batch is stored: its typed words wait for the next plan snapshot. False when
    // it was no longer in flight.
    bool settleSaved(const WritingStatisticBatch &batch);
    // The batch failed: it and the later ones of `batches` still in flight are kept
    // for the next save, in order.
    void settleFailed(const QList<WritingStatisticBatch> &batches, qsizetype from);
    // A plan snapshot was read: it holds every batch stored so far.
    void acknowledgePlanSnapshot() { m_savedTypedWordsByDay.clear(); }

    bool hasPending() const;

    // Typed words of today that the last plan snapshot does not hold yet: today's bucket,
    // failed and in-flight batches of today, and today's batches saved since the
    // snapshot. Right after a save, before the next snapshot, the plan total neither
    // drops nor counts the saved words twice.
    qint64 todayPlanAdditionalWordCount() const;

    // Session totals since the editor opened.
    qint64 typedWords() const { return m_typedWords; }
    qint64 totalWords() const { return m_totalWords; }
    qint64 writingSeconds() const { return m_writingSeconds; }
    qint64 focusMicros() const { return m_focusMicros; }
    qint64 idleMicros() const { return m_idleMicros; }

    // Pending buckets in creation order, batches failed and in flight, typed words saved
    // per day since the last snapshot (what a plan display adds to its snapshot).
    const std::vector<WritingStatisticDay> &days() const { return m_days; }
    const QList<WritingStatisticBatch> &failedBatches() const { return m_failed; }
    const QList<WritingStatisticBatch> &inFlightBatches() const { return m_inFlight; }
    const QMap<QDate, qint64> &savedTypedWordsByDay() const { return m_savedTypedWordsByDay; }

    // Today's bucket (created when missing).
    WritingStatisticDay &currentDay();
    // The local date of an instant.
    static QDate dayOf(qint64 ms);
    // The pet merge key: owner, device, clock, anchor, the pet's day of the capture and
    // its 5-second window.
    static QString petMergeKey(const PetWritingEventEntity &event);

private:
    WritingStatisticDay &bucket(qint64 atMs);

    NowMs m_now;
    IdGenerator m_idGenerator;
    qint64 m_typedWords = 0;
    qint64 m_totalWords = 0;
    qint64 m_writingSeconds = 0;
    qint64 m_focusMicros = 0;
    qint64 m_idleMicros = 0;
    std::vector<WritingStatisticDay> m_days;
    QList<WritingStatisticBatch> m_failed;
    QList<WritingStatisticBatch> m_inFlight;
    QMap<QDate, qint64> m_savedTypedWordsByDay;
    // The local day last looked up, as [start, end) in epoch ms: a keystroke finds its
    // bucket without a time-zone conversion.
    qint64 m_cachedDayStartMs = 0;
    qint64 m_cachedDayEndMs = 0;
    QDate m_cachedDay;
};
