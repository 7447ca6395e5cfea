#pragma once

// The journal's logic against the fake service: the account restored, the journal
// pages scripted on the fake service, and a scripted coordinator (its refresh, its
// readiness, the read cursors it was given).

#include "fake_pet_coordinator.h"
#include "pet_writing/pet_writing_fixture.h"
#include "running_task.h"

#include "fake_service/fake_pet_journal.h"
#include "pages/pet/journal/pet_journal_logic.h"

namespace pettest {

class PetJournalFixture : public PetWritingFixture {
protected:
    using Json = nlohmann::ordered_json;
    using J = fake::PetJournalService;

    void SetUp() override
    {
        PetWritingFixture::SetUp();
        journal = std::make_unique<fake::PetJournalService>(*service);
        coordinator.homeValue = FakePetCoordinator::hatched(10);
    }
    void TearDown() override
    {
        if (logic) logic->dispose();
        logic.reset();
        journal.reset();
        PetWritingFixture::TearDown();
    }
    void make()
    {
        PetJournalLogic::Services s;
        s.coordinator = &coordinator;
        s.session = [this] { return generation; };
        logic = PetJournalLogic::create(s);
    }
    QStringList titles() const
    {
        QStringList out;
        for (const PetMemoryEntity &m : logic->memories()) out << QString::number(m.id) + m.title;
        return out;
    }
    QStringList dayKeys() const
    {
        QStringList out;
        for (const PetDiaryDayEntity &d : logic->days()) out << d.day;
        return out;
    }
    // The last request's query, as pairs.
    fake::PetJournalService::Query lastQuery() const
    {
        return journal->queries.isEmpty() ? fake::PetJournalService::Query() : journal->queries.last();
    }

    FakePetCoordinator coordinator;
    qint64 generation = 1;
    std::unique_ptr<fake::PetJournalService> journal;
    std::shared_ptr<PetJournalLogic> logic;
};

} // namespace pettest
