#include "data/local/mapper/tb_pet_outbox.h"

QCoro::Task<void> TBPetOutbox::append(WriterTransaction transaction, QList<PetWritingEventEntity> events)
{
    const TBPetOutbox outbox(std::move(transaction));
    const QString sql =
        QStringLiteral("INSERT OR IGNORE INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) VALUES(?,?,?,?)");
    for (const PetWritingEventEntity &event : events) {
        const core::SqlArgs args = core::sqlArgs(event.eventId, event.ownerId,
                                                 QString::fromStdString(event.toJson().dump()), event.capturedAt());
        co_await outbox.rawInsert(sql, args);
    }
}
