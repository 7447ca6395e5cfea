#pragma once

// The writing pet's outbox (table pet_writing_outbox): every captured writing event is
// kept, as its JSON text, until the service has acknowledged it. Only appending lives
// here so far: the statistics save writes a batch's events inside the one job that
// saves the batch on the database thread.

#include "data/local/tb_base.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <QList>

class TBPetOutbox : public TBBase {
public:
    using TBBase::TBBase;

    // Inserts the events in list order, on the database thread, on a connection whose
    // transaction the caller holds open; an event id already stored is skipped. A
    // failing insert throws and the caller rolls back.
    static void appendOn(core::SqliteConnection &connection, const QList<PetWritingEventEntity> &events);
};
