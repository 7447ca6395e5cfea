/*
 * Queues writing events as JSON rows in pet_writing_outbox until they are acknowledged. appendOn
 * inserts them, pending hands them out in capture order, calibrate tries to date those without an
 * anchor, and acknowledge deletes the rows. A row that can't be read or dated is kept but gets
 * undated=1, which takes it out of the later reads and the word sum. Updates also compare the
 * stored payload, so a row changed in between is left alone.
 */
#include "data/local/mapper/tb_pet_outbox.h"

#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_capture.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

#include <memory>
#include <stdexcept>

namespace {

const char kOutboxOwnerMismatch[] = "码字账号不一致，请重试";
const char kOutboxRowChanged[] = "写作记录已更新，请重试";
const char kOutboxNotDated[] = "写作记录待校时";

QString outboxPayloadOf(const PetWritingEventEntity &event)
{
    return QString::fromStdString(event.toJson().dump());
}

} // namespace

// Runs synchronously on the connection it is given, so the inserts belong to whatever transaction
// the caller has open there. An event that conflicts with a stored row's unique key is skipped,
// and the first payload stays.
void TBPetOutbox::appendOn(core::SqliteConnection &connection, const QList<PetWritingEventEntity> &events)
{
    const QString sql =
        QStringLiteral("INSERT OR IGNORE INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES(?,?,?,?)");
    for (const PetWritingEventEntity &event : events) {
        const core::SqlArgs args = core::sqlArgs(event.eventId, event.ownerId, outboxPayloadOf(event), event.capturedAt());
        connection.insert(sql, args);
    }
}

std::optional<PetWritingEventEntity> TBPetOutbox::decodePayload(const QString &payload)
{
    // With exceptions switched off, bad JSON comes back as a discarded value. That, a non-object
    // and an empty eventId all give nullopt, which callers treat as unreadable.
    const core::Json json = core::Json::parse(payload.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    PetWritingEventEntity event = PetWritingEventEntity::fromJson(json);
    if (event.eventId.isEmpty()) return std::nullopt;
    return event;
}

// True only if this call took the row out of the waiting set. A row already set aside, deleted or
// given another payload matches nothing and yields false; pending relies on that for its offset.
QCoro::Task<bool> TBPetOutbox::setAside(qint64 ownerId, QString eventId, QString payload) const
{
    const TBPetOutbox self = *this;
    const qint64 changed = co_await self.rawUpdate(
        QStringLiteral("UPDATE pet_writing_outbox SET undated=1 WHERE ownerId=? AND eventId=? AND payload=? AND undated=0"),
        core::sqlArgs(ownerId, eventId, payload));
    co_return changed > 0;
}

QCoro::Task<QList<PetWritingEventEntity>> TBPetOutbox::pending(qint64 ownerId, QSet<QString> excluding) const
{
    const TBPetOutbox self = *this;
    QList<PetWritingEventEntity> result;
    qint64 offset = 0;
    // Paging by OFFSET needs a stable order, so eventId decides between events with the same
    // capturedAt.
    const QString sql = QStringLiteral("SELECT eventId,payload FROM pet_writing_outbox WHERE ownerId=? AND undated=0 "
                                       "ORDER BY capturedAt,eventId LIMIT %1 OFFSET ?")
                            .arg(kPageSize);
    // A page read on the database thread, its payloads decoded there as the rows are
    // stepped: how many rows it had, how many events it may still give, those events
    // and the rows that do not read as their event, in order.
    struct OutboxPage {
        qsizetype rows = 0;
        qsizetype wanted = 0;
        QList<PetWritingEventEntity> events;
        QList<QPair<QString, QString>> unreadable;
    };
    // Moved into shared storage so that each page's callback can use the set on the database
    // thread without copying it.
    const auto excluded = std::make_shared<const QSet<QString>>(std::move(excluding));
    while (result.size() < kPageSize) {
        const auto page = std::make_shared<OutboxPage>();
        page->wanted = kPageSize - result.size();
        std::function<void(const core::SqliteRowCursor &)> onRow = [page, excluded](const core::SqliteRowCursor &row) {
            // Counted before any early return: rows must cover excluded, unreadable and surplus
            // rows too, because it decides both the end of the table and the next offset.
            ++page->rows;
            if (page->events.size() >= page->wanted) return;
            const QString eventId = row.value(0).toString();
            if (excluded->contains(eventId)) return;
            const QString payload = row.value(1).toString();
            auto event = decodePayload(payload);
            // A payload naming a different event than its row's eventId column counts as
            // unreadable, even if it parses.
            if (!event || event->eventId != eventId) {
                page->unreadable.append({eventId, payload});
                return;
            }
            page->events.append(std::move(*event));
        };
        QCoro::Task<void> reading = self.rawQueryEach(sql, core::sqlArgs(ownerId, offset), std::move(onRow));
        co_await reading;
        qint64 setAside = 0;
        // Marking waits until the page has been read, since it is an awaited write of its own and
        // can't run inside the row callback.
        for (const auto &[eventId, payload] : page->unreadable) {
            // Written by nobody we know: kept for a person to look at, never sent.
            LogUtil::w(QStringLiteral("宠物码字记录无法读取，已搁置: ") + eventId);
            QCoro::Task<bool> marking = self.setAside(ownerId, eventId, payload);
            if (co_await marking) ++setAside;
        }
        result.append(std::move(page->events));
        // A short page means no rows are left. If kPageSize were 100, a full page with 2 rows set
        // aside would move the offset by 98, because those 2 no longer count in the next query.
        if (page->rows < kPageSize) break;
        // Rows set aside on this page left the waiting set, so the next page starts
        // that much earlier.
        offset += qint64(page->rows) - setAside;
    }
    co_return result;
}

QCoro::Task<> TBPetOutbox::acknowledge(qint64 ownerId, QStringList eventIds) const
{
    // Nothing to delete, so the database is not touched.
    if (eventIds.isEmpty()) co_return;
    const TBPetOutbox self = *this;
    QStringList marks;
    core::SqlArgs args;
    args.reserve(size_t(eventIds.size()) + 1);
    args.push_back(core::SqlValue(ownerId));
    // One placeholder per id: three ids give "?,?,?" and four arguments, the owner first. The ids
    // stay bound values and never enter the text.
    for (const QString &id : eventIds) {
        marks << QStringLiteral("?");
        args.push_back(core::SqlValue(id));
    }
    const QString sql =
        QStringLiteral("DELETE FROM pet_writing_outbox WHERE ownerId=? AND eventId IN (%1)").arg(marks.join(QLatin1Char(',')));
    co_await self.rawDelete(sql, args);
}

QCoro::Task<QSet<QString>> TBPetOutbox::calibrationReferences(qint64 ownerId) const
{
    const TBPetOutbox self = *this;
    const core::SqlRows rows = co_await self.rawQuery(
        QStringLiteral("SELECT payload FROM pet_writing_outbox WHERE ownerId=? AND undated=0"), core::sqlArgs(ownerId));
    QSet<QString> references;
    for (const core::SqlRow &row : rows) {
        const auto event = decodePayload(row.value(0).toString());
        // Wanted are events still without an anchor that name a clock. Each gives a
        // "deviceId.clockId" key, the same pair calibrate passes to its reader, and the set folds
        // repeats into one.
        if (!event || !event->anchorId.isEmpty() || event->clockId.isEmpty()) continue;
        references.insert(event->deviceId + QLatin1Char('.') + event->clockId);
    }
    co_return references;
}

QCoro::Task<qint64> TBPetOutbox::pendingWords(qint64 ownerId) const
{
    const TBPetOutbox self = *this;
    // Summed by the database; a payload that is not JSON counts nothing (it is set
    // aside by the next drain).
    const core::SqlRows rows = co_await self.rawQuery(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN json_valid(payload) "
                       "THEN CAST(json_extract(payload,'$.words') AS INTEGER) ELSE 0 END),0) "
                       "FROM pet_writing_outbox WHERE ownerId=? AND undated=?"),
        core::sqlArgs(ownerId, 0));
    co_return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

// Returns the events that may go on, in the order given; the result can be shorter than the input,
// as rows gone or set aside are dropped.
QCoro::Task<QList<PetWritingEventEntity>> TBPetOutbox::calibrate(qint64 ownerId, QList<PetWritingEventEntity> events,
                                                                 PetClock clock, CalibrationReader reader) const
{
    const TBPetOutbox self = *this;
    const QString readSql =
        QStringLiteral("SELECT payload FROM pet_writing_outbox WHERE ownerId=? AND eventId=? AND undated=0");
    QList<PetWritingEventEntity> result;
    for (const PetWritingEventEntity &event : events) {
        if (event.ownerId != ownerId) throw StateError(QString::fromUtf8(kOutboxOwnerMismatch));
        if (!event.anchorId.isEmpty()) {
            result.append(event);
            continue;
        }
        const core::SqlRows rows = co_await self.rawQuery(readSql, core::sqlArgs(ownerId, event.eventId));
        if (rows.empty()) continue; // acknowledged meanwhile, or set aside
        const QString storedPayload = rows.front().value(0).toString();
        const auto stored = decodePayload(storedPayload);
        if (!stored || stored->eventId != event.eventId || stored->ownerId != ownerId) {
            LogUtil::w(QStringLiteral("宠物码字记录无法读取，已搁置: ") + event.eventId);
            co_await self.setAside(ownerId, event.eventId, storedPayload);
            continue;
        }
        // Works on the stored copy, not on the event passed in. Without a reader, the current
        // clock is all there is to date it by.
        const PetWritingEventEntity dated =
            PetWritingCapture::calibrate(*stored, clock, reader ? reader(stored->deviceId, stored->clockId) : std::nullopt);
        if (!dated.anchorId.isEmpty()) {
            co_await self.rawUpdate(QStringLiteral("UPDATE pet_writing_outbox SET payload=?,capturedAt=? "
                                                   "WHERE ownerId=? AND eventId=? AND payload=?"),
                                    core::sqlArgs(outboxPayloadOf(dated), dated.capturedAt(), ownerId, event.eventId,
                                                  storedPayload));
            // Read back because the update matches nothing if the payload changed meanwhile. What
            // the table now holds decides: no waiting row or no anchor throws, while an anchor
            // written by someone else is accepted.
            const core::SqlRows back = co_await self.rawQuery(readSql, core::sqlArgs(ownerId, event.eventId));
            if (back.empty()) throw StateError(QString::fromUtf8(kOutboxRowChanged));
            const auto readBack = decodePayload(back.front().value(0).toString());
            if (!readBack || readBack->anchorId.isEmpty()) throw StateError(QString::fromUtf8(kOutboxNotDated));
            result.append(*readBack);
            continue;
        }
        if (dated.clockId != clock.clockId()) {
            // An earlier run that no stored calibration can date: it never will be.
            co_await self.setAside(ownerId, event.eventId, storedPayload);
            continue;
        }
        // Still on the current clock, so it is passed on without an anchor and its row stays
        // waiting, open to a later calibration.
        result.append(dated);
    }
    co_return result;
}
