#pragma once

// The writing pet's outbox (table pet_writing_outbox): every captured writing event is
// kept, as its JSON text, until the service has acknowledged it. The statistics save
// appends a batch's events inside the one job that saves the batch on the database
// thread; everything else runs on the current account's database and filters on the
// owner, so rows of another user in the same file are never touched.
//
// A row is waiting (undated = 0) or set aside (undated = 1): an undated event of an
// earlier process run that no calibration can date, or a payload that cannot be read.
// A set-aside row is kept, never sent and never counted. Rows change only when they are
// dated or set aside; only an acknowledgement deletes them.

#include "core/json/json.h"
#include "data/local/tb_base.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class PetClock;

class TBPetOutbox : public TBBase {
public:
    using TBBase::TBBase;

    // Events read per call of pending().
    static constexpr int kPageSize = 200;

    // Inserts the events in list order, on the database thread, on a connection whose
    // transaction the caller holds open; an event id already stored is skipped. A
    // failing insert throws and the caller rolls back.
    static void appendOn(core::SqliteConnection &connection, const QList<PetWritingEventEntity> &events);

    // Up to 200 waiting events of the owner, oldest capture first (ties by event id),
    // skipping `excluding`. A payload that does not read as an event is set aside and
    // logged on the way.
    QCoro::Task<QList<PetWritingEventEntity>> pending(qint64 ownerId, QSet<QString> excluding = {}) const;
    // Deletes the acknowledged rows; an empty list runs no statement.
    QCoro::Task<> acknowledge(qint64 ownerId, QStringList eventIds) const;
    // "<deviceId>.<clockId>" of every waiting row that is undated and names its clock:
    // the calibrations that may still date something.
    QCoro::Task<QSet<QString>> calibrationReferences(qint64 ownerId) const;
    // The words of the owner's waiting rows.
    QCoro::Task<qint64> pendingWords(qint64 ownerId) const;

    // A stored calibration of a device and a process run, or none.
    using CalibrationReader = std::function<std::optional<core::Json>(const QString &deviceId, const QString &clockId)>;
    // Dates what can be dated, statement by statement, with a compare-and-set on the
    // payload and a read-back. Gives the events in order: dated ones, and undated ones
    // of `clock`'s run still waiting for a calibration; rows acknowledged meanwhile are
    // skipped, and undated rows of an earlier run that nothing can date are set aside.
    // Throws "码字账号不一致，请重试" for an event of another owner, "写作记录已更新，请重试"
    // when a dated row vanished, "写作记录待校时" when the rewrite did not apply.
    QCoro::Task<QList<PetWritingEventEntity>> calibrate(qint64 ownerId, QList<PetWritingEventEntity> events,
                                                        PetClock clock, CalibrationReader reader) const;

    // The stored payload as an event, or none when it is not an event's JSON object.
    static std::optional<PetWritingEventEntity> decodePayload(const QString &payload);

private:
    QCoro::Task<bool> setAside(qint64 ownerId, QString eventId, QString payload) const;
};
