#include "data/local/mapper/tb_pet_outbox.h"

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
