/*
 * Gathers word counts, writing seconds and session time into per-day buckets and cuts save batches
 * from them. Recording calls find their bucket through bucket(), which also maintains the cached
 * day bounds. beginSave() moves a bucket's counts into a batch listed in m_inFlight; settleSaved()
 * turns that batch into a per-day typed count, while settleFailed() moves it to m_failed, which
 * beginSave() serves first. A typed word therefore sits in one of four places at a time, and
 * todayPlanAdditionalWordCount() sums all four. The session totals are kept apart and are not
 * reduced by saving.
 */
#include "pages/book/statistics/writing_statistic_accumulator.h"

#include "core/clock.h"
#include "utils/id_util.h"

#include <QTimeZone>

#include <stdexcept>

namespace {

constexpr qint64 kAccumulatorMicrosPerSecond = 1'000'000;
constexpr qint64 kPetMergeWindowMs = 5000;

// The writing pet counts days in China's time, whatever the machine's zone.
QString accumulatorPetDay(qint64 ms)
{
    // A fixed offset without daylight saving: an instant at 17:00 UTC is 01:00 here and so belongs
    // to the next day.
    static const QTimeZone petZone(8 * 3600);
    return QDateTime::fromMSecsSinceEpoch(ms, petZone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

bool WritingStatisticDay::hasPending() const
{
    // Focus and idle are tested separately because beginSave() rounds them down separately: 0.6 s
    // of focus plus 0.7 s of idle is not pending, since neither would yield a whole second.
    return typedWords > 0 || totalWords > 0 || writingSeconds > 0 || focusMicros >= kAccumulatorMicrosPerSecond
           || idleMicros >= kAccumulatorMicrosPerSecond;
}

WritingStatisticAccumulator::WritingStatisticAccumulator(NowMs now, IdGenerator idGenerator)
    : m_now(std::move(now)), m_idGenerator(std::move(idGenerator))
{
    // Calling an empty std::function throws, so both sources are filled in here and later calls
    // need no check.
    if (!m_now) m_now = [] { return core::Clock::instance().nowMs(); };
    if (!m_idGenerator) m_idGenerator = [] { return IDUtil::getId(); };
}

QDate WritingStatisticAccumulator::dayOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

QString WritingStatisticAccumulator::petMergeKey(const PetWritingEventEntity &event)
{
    // The division makes fixed windows, not sliding ones: offsets 0 to 4999 give 0 and 5000 gives
    // 1, so two events 1 ms apart can still get different keys.
    return QString::number(event.ownerId) + QLatin1Char(':') + event.deviceId + QLatin1Char(':') + event.clockId
           + QLatin1Char(':') + event.anchorId + QLatin1Char(':') + accumulatorPetDay(event.capturedAt())
           + QLatin1Char(':') + QString::number(event.offsetMillis / kPetMergeWindowMs);
}

// The reference points into m_days, so it holds only until the next bucket is added or erased.
WritingStatisticDay &WritingStatisticAccumulator::bucket(qint64 atMs)
{
    // The bounds start as the empty range [0, 0), which makes the first call compute them.
    if (!(atMs >= m_cachedDayStartMs && atMs < m_cachedDayEndMs)) {
        m_cachedDay = dayOf(atMs);
        m_cachedDayStartMs = m_cachedDay.startOfDay().toMSecsSinceEpoch();
        // Taken from the next day's start instead of adding 24 hours, because a local day with a
        // clock change lasts longer or shorter.
        m_cachedDayEndMs = m_cachedDay.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    for (auto &day : m_days)
        if (day.date == m_cachedDay) return day;
    WritingStatisticDay day;
    day.date = m_cachedDay;
    // Set only on creation. A bucket that outlives a save on its sub-second remainder keeps this
    // time, and its later batches carry it too.
    day.firstRecordAtMs = atMs;
    m_days.push_back(std::move(day));
    return m_days.back();
}

WritingStatisticDay &WritingStatisticAccumulator::currentDay()
{
    return bucket(m_now());
}

void WritingStatisticAccumulator::applyWordCountChange(qint64 typed, const std::optional<PetWritingEventEntity> &event,
                                                       qint64 total)
{
    // This test comes before the throw: typed 5 with total 0 is ignored, while typed 5 with total
    // 3 throws before any counter has changed.
    if (typed < 0 || total <= 0) return;
    if (total < typed) throw std::invalid_argument(kTotalBelowTyped);
    m_typedWords += typed;
    m_totalWords += total;
    WritingStatisticDay &day = currentDay();
    day.typedWords += typed;
    day.totalWords += total;
    if (!event || typed <= 0) return;
    const QString key = petMergeKey(*event);
    const auto found = day.petEventIndex.constFind(key);
    if (found == day.petEventIndex.constEnd()) {
        PetWritingEventEntity stored = *event;
        stored.words = typed;
        // The size before the append is the index the new event will get, so the insert has to
        // come first.
        day.petEventIndex.insert(key, day.petEvents.size());
        day.petEvents.append(std::move(stored));
    } else {
        PetWritingEventEntity &merged = day.petEvents[*found];
        merged.words += typed;
        // The new offset lies in the same 5-second window as the old one, so the key in
        // petEventIndex still fits.
        merged.offsetMillis = event->offsetMillis;
    }
}

void WritingStatisticAccumulator::recordWritingSecond()
{
    ++m_writingSeconds;
    ++currentDay().writingSeconds;
}

void WritingStatisticAccumulator::recordSessionTime(qint64 startedAtMicros, qint64 elapsedMicros, bool isIdle)
{
    if (elapsedMicros <= 0) return;
    (isIdle ? m_idleMicros : m_focusMicros) += elapsedMicros;
    qint64 at = startedAtMicros;
    qint64 left = elapsedMicros;
    while (left > 0) {
        // The bucket of the span's start, created at that instant (midnight for the part
        // after a midnight), then the rest from the next local midnight on.
        WritingStatisticDay &day = bucket(at / 1000);
        // bucket() keeps the bounds of the day it returned: no local-time conversion per key.
        const qint64 nextMidnightMicros = m_cachedDayEndMs * 1000;
        // A 5 s span starting at 23:59:58 gives 2 s to the first day and 3 s to the next. The
        // lower bound of 1 guarantees that the loop advances.
        const qint64 part = std::max<qint64>(1, std::min(left, nextMidnightMicros - at));
        (isIdle ? day.idleMicros : day.focusMicros) += part;
        at += part;
        left -= part;
    }
}

qint64 WritingStatisticAccumulator::todayPlanAdditionalWordCount() const
{
    const qint64 now = m_now();
    const QDate today = now >= m_cachedDayStartMs && now < m_cachedDayEndMs ? m_cachedDay : dayOf(now);
    // A day without saved words yields 0. With 10 saved, 5 in the bucket and 20 in a failed batch,
    // the result is 35.
    qint64 words = m_savedTypedWordsByDay.value(today);
    for (const WritingStatisticDay &day : m_days)
        if (day.date == today) words += day.typedWords;
    for (const WritingStatisticBatch &batch : m_failed)
        if (batch.recordedAt.date() == today) words += batch.inputWordCount;
    for (const WritingStatisticBatch &batch : m_inFlight)
        if (batch.recordedAt.date() == today) words += batch.inputWordCount;
    return words;
}

std::optional<WritingStatisticBatch> WritingStatisticAccumulator::beginSave()
{
    if (!m_failed.isEmpty()) {
        // The batch goes out again with its old id and values; nothing is added to it from the
        // buckets.
        WritingStatisticBatch batch = m_failed.takeFirst();
        m_inFlight.append(batch);
        return batch;
    }
    for (auto it = m_days.begin(); it != m_days.end(); ++it) {
        if (!it->hasPending()) continue;
        WritingStatisticBatch batch;
        batch.id = m_idGenerator();
        batch.recordedAt = QDateTime::fromMSecsSinceEpoch(it->firstRecordAtMs);
        batch.inputWordCount = it->typedWords;
        batch.totalInputWordCount = it->totalWords;
        batch.inputSeconds = it->writingSeconds;
        batch.idleSeconds = it->idleMicros / kAccumulatorMicrosPerSecond;
        // Each part is rounded down before adding: 2.7 s of focus and 1.6 s of idle give 1 idle
        // second and 3 session seconds, leaving 0.7 s and 0.6 s in the bucket.
        batch.sessionSeconds = batch.idleSeconds + it->focusMicros / kAccumulatorMicrosPerSecond;
        for (PetWritingEventEntity event : it->petEvents) {
            event.sourceId = batch.id;
            batch.petEvents.append(std::move(event));
        }
        it->petEvents.clear();
        it->petEventIndex.clear();
        // From here on the counts exist only in the batch, so it must reach m_inFlight before this
        // call returns.
        it->typedWords = 0;
        it->totalWords = 0;
        it->writingSeconds = 0;
        it->focusMicros %= kAccumulatorMicrosPerSecond;
        it->idleMicros %= kAccumulatorMicrosPerSecond;
        // Erasing invalidates the iterator, which is harmless only because the function returns
        // without another loop step.
        if (it->focusMicros == 0 && it->idleMicros == 0) m_days.erase(it);
        m_inFlight.append(batch);
        return batch;
    }
    return std::nullopt;
}

bool WritingStatisticAccumulator::settleSaved(const WritingStatisticBatch &batch)
{
    for (qsizetype i = 0; i < m_inFlight.size(); ++i) {
        // An unknown id falls through to false, so settling the same batch twice adds its words
        // once.
        if (m_inFlight[i].id != batch.id) continue;
        m_inFlight.removeAt(i);
        m_savedTypedWordsByDay[batch.recordedAt.date()] += batch.inputWordCount;
        return true;
    }
    return false;
}

void WritingStatisticAccumulator::settleFailed(const QList<WritingStatisticBatch> &batches, qsizetype from)
{
    // Batches before `from` are left alone: with three batches and `from` 1, the second and third
    // move to m_failed in that order.
    for (qsizetype i = from; i < batches.size(); ++i) {
        for (qsizetype j = 0; j < m_inFlight.size(); ++j) {
            if (m_inFlight[j].id != batches[i].id) continue;
            m_failed.append(m_inFlight.takeAt(j));
            break;
        }
    }
}

bool WritingStatisticAccumulator::hasPending() const
{
    // A batch in flight counts as pending, so this stays true until the batch is settled as saved.
    if (!m_failed.isEmpty() || !m_inFlight.isEmpty()) return true;
    for (const auto &day : m_days)
        if (day.hasPending()) return true;
    return false;
}
