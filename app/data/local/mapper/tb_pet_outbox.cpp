#include "data/local/mapper/tb_pet_outbox.h"

#include <functional>

QCoro::Task<void> TBPetOutbox::append(WriterTransaction transaction, QList<PetWritingEventEntity> events)
{
    const TBPetOutbox outbox(std::move(transaction));
    // All the events in one step on the database thread, inside the caller's
    // transaction; the session is still checked before it, as for any statement.
    std::function<void(core::SqliteConnection &)> job = [events](core::SqliteConnection &c) { appendOn(c, events); };
    auto onExecutor = [job](core::SqliteExecutor &db) { return db.withConnection(job); };
    QCoro::Task<void> running = outbox._withDatabase(onExecutor);
    co_await std::move(running);
}

void TBPetOutbox::appendOn(core::SqliteConnection &connection, const QList<PetWritingEventEntity> &events)
{
    const QString sql =
        QStringLiteral("INSERT OR IGNORE INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES(?,?,?,?)");
    for (const PetWritingEventEntity &event : events) {
        const core::SqlArgs args = core::sqlArgs(event.eventId, event.ownerId,
                                                 QString::fromStdString(event.toJson().dump()), event.capturedAt());
        connection.insert(sql, args);
    }
}
