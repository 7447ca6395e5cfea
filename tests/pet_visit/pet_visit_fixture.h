/*
 * Drives the visit logic from inside a test: the fixture's members are both the script, which a
 * test sets before an action, and the log, which it reads afterwards. The service callbacks read
 * the script when they are called, so it can change between two actions. SetUp installs virtual
 * time and fills the coordinator and the snapshot; then comes open, or make when a test needs to
 * step in before the first refresh. TearDown disposes of the logic while the members used by the
 * callbacks still exist.
 */
#pragma once

// A visit against a scripted coordinator and a scripted snapshot loader, on virtual
// time: `open` builds the logic as the dialog host does (hidden), shows it and lets its
// first refresh end. The paid-snack prompt and the gift panel answer at once, or wait
// for their gates, which the logic's dismissal completes with no answer.

#include "await.h"
#include "running_task.h"
#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "data/pet/pet_clock.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/visit/pet_visit_logic.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pettest {

// 2026-01-05 09:00 in UTC+8.
constexpr qint64 kVisitNow = 1767574800000;

inline PetVisitEntity visitSnapshot(qint64 friendId = 11)
{
    PetVisitEntity v;
    v.friendEntity.userId = friendId;
    v.friendEntity.nick = QStringLiteral("远山");
    v.friendEntity.petName = QStringLiteral("墨团");
    v.friendEntity.status = QStringLiteral("healthy");
    v.friendEntity.assetVersion = QStringLiteral("quillo-v02");
    v.friendEntity.nest.code = QStringLiteral("lamplit-book");
    v.friendEntity.health = 80;
    v.friendEntity.satiety = 64.4;
    v.friendEntity.mood = 71.6;
    v.serverTime = kVisitNow;
    v.visitDone = true;
    v.canFeed = true;
    v.freeFeeds = 1;
    v.paidFeeds = 3;
    v.feedGold = 12;
    v.feedAmount = 8;
    v.canPlay = true;
    v.canGift = true;
    v.giftsRemaining = 1;
    v.giftAllowance = {{QStringLiteral("pet_food"), 70}, {QStringLiteral("pet_toy"), 28}, {QStringLiteral("pet_medicine"), 30}};
    return v;
}

inline PetItemEntity giftItem(qint64 id, const char *type, qint64 effect, const char *name = "小鱼干")
{
    PetItemEntity item;
    item.id = id;
    item.itemType = QString::fromLatin1(type);
    item.name = QString::fromUtf8(name);
    item.effectValue = effect;
    item.quantity = 2;
    item.giftableQuantity = 1;
    return item;
}

class PetVisitLogicFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        coordinator.homeValue = FakePetCoordinator::hatched(100);
        coordinator.homeValue->pet.name = QStringLiteral("奎洛");
        // The first item's effect, 10, is under the 70 that visitSnapshot allows for pet_food; the
        // toy's 40 is over its 28.
        coordinator.homeValue->inventory = {giftItem(501, "pet_food", 10), giftItem(502, "pet_toy", 40, "毛线球")};
        snapshot = visitSnapshot();
    }
    void TearDown() override
    {
        // The callbacks hold this and the address of coordinator, so the logic is disposed of and
        // released first; work still queued then runs before the members are destroyed.
        if (logic) logic->dispose();
        logic.reset();
        vt->runPending();
    }

    PetVisitLogic::Services services()
    {
        PetVisitLogic::Services s;
        s.coordinator = &coordinator;
        s.sessionGeneration = [this] { return generation; };
        // The parameters come by value, as a coroutine's frame must not refer to an argument that
        // may be gone after a suspension. The id is logged before the gate and the errors are
        // looked at after it, so a test can set fetchError while the fetch waits.
        s.fetch = [this](qint64 id, std::shared_ptr<CancelToken>) -> QCoro::Task<PetVisitEntity> {
            fetched << id;
            if (fetchGate) {
                // The copy keeps the completer usable for this coroutine if the test resets or
                // replaces fetchGate during the wait.
                const core::Completer<void> waiting = *fetchGate;
                co_await waiting;
            }
            if (fetchError) throw StateError(*fetchError);
            if (fetchBroken) throw std::runtime_error("not an object");
            PetVisitEntity reply = snapshot; // a copy: the snapshot stays the script
            co_return reply;
        };
        // With a gate set, the answer is false whatever confirmAnswer holds.
        s.confirm = [this](PetFeedQuote quote, QString tag) -> QCoro::Task<bool> {
            prompts << quote;
            promptTags << tag;
            if (promptGate) {
                const core::Completer<void> waiting = *promptGate;
                co_await waiting;
                co_return false;
            }
            co_return confirmAnswer;
        };
        s.gift = [this](PetVisitEntity visit, QList<PetItemEntity> items, QString tag) -> QCoro::Task<std::optional<PetGiftQuote>> {
            panels << items.size();
            promptTags << tag;
            if (promptGate) {
                const core::Completer<void> waiting = *promptGate;
                co_await waiting;
                co_return std::nullopt;
            }
            // giftChoice is an index into the items passed in; empty means the panel was closed
            // without a choice. An index out of range gives a default item through QList::value.
            if (!giftChoice) co_return std::nullopt;
            co_return PetGiftQuote::fromSelection(visit, items.value(*giftChoice), QStringLiteral("rest"));
        };
        s.dismiss = [this](const QString &tag) {
            dismissed << tag;
            if (promptGate) promptGate->complete();
        };
        s.toast = [this](const QString &text) { toasts << text; };
        return s;
    }
    // As the host makes it: hidden until the scene shows, then the first refresh.
    void make(qint64 friendId = 11)
    {
        logic = PetVisitLogic::create(friendId, services());
        logic->setActivity(true, false);
    }
    void open(qint64 friendId = 11)
    {
        make(friendId);
        // fetchGate must be empty or already completed here: the refresh is awaited, and an open
        // wait at the gate would hold up its fetch.
        testenv::await(logic->refresh());
        logic->setActivity(std::nullopt, true);
        vt->runPending();
    }
    // False means that the task is still not done, for instance because it waits at a gate. A
    // failed task throws its exception into the test instead of returning.
    bool finished(testenv::Running<void> &task)
    {
        vt->runPending();
        if (!task.done() && !task.waitDone()) return false;
        if (task.failed()) std::rethrow_exception(task.error());
        return true;
    }
    // The actions sent so far, by name.
    QStringList sentActions() const
    {
        QStringList out;
        for (const auto &s : coordinator.sent) out << s.first;
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    FakePetCoordinator coordinator;
    std::shared_ptr<PetVisitLogic> logic;
    // Read through the callback on each call, so a test that changes it mid-action lets the logic
    // see a different session generation.
    qint64 generation = 4;
    PetVisitEntity snapshot;
    std::optional<QString> fetchError;
    bool fetchBroken = false;
    std::optional<core::Completer<void>> fetchGate;
    QList<qint64> fetched;
    QList<PetFeedQuote> prompts;
    QStringList promptTags;
    bool confirmAnswer = true;
    std::optional<core::Completer<void>> promptGate;
    QList<int> panels;
    std::optional<int> giftChoice = 0;
    QStringList dismissed;
    QStringList toasts;
};

} // namespace pettest
