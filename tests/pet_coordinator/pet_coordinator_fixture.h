#pragma once

// The pet coordinator against the fake service, on the writing feed's fixture: user 7
// restored, the fake's pet routes, virtual time. `startPet` starts the coordinator and
// lets its first refresh end.

#include "pet_writing/pet_writing_fixture.h"

#include "data/pet/pet_writing_coordinator.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "pages/pet/coordinator/pet_observation_queue.h"
#include "utils/state_error.h"

namespace pettest {

class PetCoordinatorFixture : public PetWritingFixture {
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        PetWritingFixture::SetUp();
        // Account switches drain the ending user's writing, as start-up wires it.
        account->hooks().preparePetSessionEnd = [] { return PetWritingCoordinator::instance().prepareSessionEnd(); };
    }

    static PetCoordinator &pet_() { return PetCoordinator::instance(); }

    void startPet()
    {
        pet_().start();
        ASSERT_TRUE(pet_().ready());
        ASSERT_TRUE(settled());
    }
    // Until no refresh, synchronization or action runs.
    bool settled()
    {
        return until([] {
            return !PetCoordinator::instance().loading() && !PetCoordinator::instance().acting()
                   && !PetWritingCoordinator::instance().inFlight();
        });
    }
    int requests(const char *path) const { return pet->requestCount(path); }

    // The message of an action that must fail.
    QString actFailure(const QString &action, Json payload = Json::object())
    {
        return failure(pet_().act(action, std::move(payload)));
    }

    // Logs in as `userId` (a new session of the account), as the login dialog does.
    void switchTo(qint64 userId)
    {
        const auto generation = testenv::await(account->saveToken(accounts->issueToken(userId), account->beginLoginAttempt()));
        ASSERT_TRUE(generation.has_value());
        if (!account->isSessionReadyNow()) testenv::await(account->updateUserInfo(true));
        ASSERT_TRUE(until([&] { return account->isSessionReadyNow() && account->userId() == userId; }));
    }

    static Json storedJson(const QString &key)
    {
        const QString text = HiveUtil().preferenceString(key);
        return text.isEmpty() ? Json() : Json::parse(text.toStdString(), nullptr, false);
    }
};

} // namespace pettest
