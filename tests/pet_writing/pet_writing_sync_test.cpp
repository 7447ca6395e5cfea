// The drain of the pet's writing outbox against the fake service: the reply rules, the
// devices one after another, dating before sending, retryable and refused events with
// their notice, and a drain or a closing step that stops when its session ends.

#include "pet_writing_fixture.h"

#include "data/pet/pet_writing_sync.h"
#include "data/pet/pet_writing_transport.h"

#include "core/worker_task.h"
#include "fake_service/fake_checks.h"

#include <QMutex>
#include <QThread>

#include <atomic>

namespace pettest {
namespace {

using Json = nlohmann::ordered_json;

class PetDrain : public PetWritingFixture {
protected:
    void SetUp() override
    {
        PetWritingFixture::SetUp();
        clock = std::make_shared<PetClock>(); // on the virtual clock
    }

    // One drain of user 7's outbox for `device` on `clock`.
    QCoro::Task<bool> drain(std::function<bool()> check = [] { return true; }, QString device = QStringLiteral("devA"))
    {
        return PetWritingTransport::drain(token, clock, std::move(check), std::move(device), 7,
                                          [this](QString text) { notices << text; });
    }
    QStringList uploadedIds(int upload) const
    {
        QStringList ids;
        for (const Json &e : pet->uploads.at(upload)["events"]) ids << QString::fromStdString(e["eventId"].get<std::string>());
        return ids;
    }

    std::shared_ptr<CancelToken> token = CancelToken::create();
    std::shared_ptr<PetClock> clock;
    QStringList notices;
};

} // namespace

TEST_F(PetDrain, AnUntrustworthyReplyFailsTheDrainAndDeletesNothing)
{
    append({event(QStringLiteral("e1"), 10), event(QStringLiteral("e2"), 20), event(QStringLiteral("e3"), 30)});
    struct Case {
        const char *name;
        std::function<void(Json &)> tamper;
    };
    const std::vector<Case> cases = {
        {"one acknowledgement short", [](Json &d) { d["acknowledgements"].erase(2); }},
        {"a duplicate", [](Json &d) { d["acknowledgements"][2]["eventId"] = d["acknowledgements"][0]["eventId"]; }},
        {"an id that was not sent", [](Json &d) { d["acknowledgements"][1]["eventId"] = "zzz"; }},
        {"accepted and retryable", [](Json &d) { d["acknowledgements"][0]["retryable"] = true; }},
        {"refused with an empty reason",
         [](Json &d) { d["acknowledgements"][0] = {{"eventId", "e1"}, {"accepted", false}, {"reason", ""}, {"retryable", false}}; }},
        {"refused without retryable",
         [](Json &d) { d["acknowledgements"][0] = {{"eventId", "e1"}, {"accepted", false}, {"reason", "x"}}; }},
        {"accepted as text", [](Json &d) { d["acknowledgements"][0]["accepted"] = "true"; }},
        {"not a list", [](Json &d) { d["acknowledgements"] = Json::object(); }},
        {"an entry that is not an object", [](Json &d) { d["acknowledgements"][1] = "e2"; }},
    };
    for (const Case &c : cases) {
        pet->tamperWriting = [&c](Json &data, const Json &) { c.tamper(data); };
        EXPECT_EQ(failure(drain()), QStringLiteral("码字结果待确认，请重试")) << c.name;
        EXPECT_EQ(storedIds(), QStringList({"e1", "e2", "e3"})) << c.name;
    }
    EXPECT_EQ(pet->uploads.size(), qsizetype(cases.size()));
    EXPECT_TRUE(pet->ledger.size() == 3); // the service took them; the client may not trust it

    // A failed upload deletes nothing either.
    pet->tamperWriting = {};
    pet->writingStatus = 500;
    EXPECT_EQ(failure(drain()), QStringLiteral("写作结果待确认"));
    EXPECT_EQ(storedIds().size(), 3);
    pet->writingStatus = 200;
    EXPECT_TRUE(testenv::await(drain()));
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PetDrain, DevicesOneAfterAnotherAndAnEmptyOutboxSendsNothing)
{
    EXPECT_TRUE(testenv::await(drain()));
    EXPECT_EQ(service->requests().size(), 0);

    append({event(QStringLiteral("a1"), 1000, QStringLiteral("devA")), event(QStringLiteral("b1"), 2000, QStringLiteral("devB")),
            event(QStringLiteral("a2"), 3000, QStringLiteral("devA"))});
    EXPECT_TRUE(testenv::await(drain()));
    ASSERT_EQ(pet->uploads.size(), 2);
    EXPECT_EQ(pet->uploads[0]["deviceId"], "devA");
    EXPECT_EQ(uploadedIds(0), QStringList({"a1", "a2"}));
    EXPECT_EQ(pet->uploads[1]["deviceId"], "devB");
    EXPECT_EQ(uploadedIds(1), QStringList({"b1"}));
    // The request form carries no clock id.
    EXPECT_FALSE(pet->uploads[0]["events"][0].contains("clockId"));
    EXPECT_EQ(pet->uploads[0]["events"][0]["ownerId"], 7);
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(PetDrain, UndatedRowsAreDatedFirstOrWait)
{
    // Rows of an earlier run that no calibration can date are set aside: nothing is sent.
    append({event(QStringLiteral("u1"), 10, QStringLiteral("devA"), 2, QString(), QStringLiteral("earlier")),
            event(QStringLiteral("u2"), 20, QStringLiteral("devA"), 2, QString(), QStringLiteral("earlier"))});
    EXPECT_TRUE(testenv::await(drain()));
    EXPECT_EQ(pet->uploads.size(), 0);
    EXPECT_EQ(pet->requestCount(fake::PetService::kClockPath), 0);
    EXPECT_EQ(storedIds(), QStringList({"u1", "u2"}));
    EXPECT_EQ(testenv::await(TBPetOutbox(WriterSession::capture()).pendingWords(7)), 0);

    // A row of this run waits for a calibration; when the service cannot give one,
    // nothing is sent and the row stays.
    PetWritingEventEntity mine = event(QStringLiteral("m1"), 0, QStringLiteral("devA"), 3, QString(), clock->clockId());
    mine.anchorTime = clock->processStartedAt();
    mine.offsetMillis = clock->monotonic();
    append({mine});
    pet->clockStatus = 503;
    EXPECT_EQ(failure(drain()), QStringLiteral("写作记录已保存，等待联网校时"));
    EXPECT_EQ(pet->uploads.size(), 0);
    EXPECT_FALSE(clock->hasAnchor());

    // A calibration that does not read changes nothing stored either.
    pet->clockStatus = 200;
    for (const Json &bad : {Json{{"anchorId", 5}, {"anchorTime", 1}, {"serverTime", 2}},
                            Json{{"anchorId", "A"}, {"anchorTime", "soon"}, {"serverTime", 2}},
                            Json{{"anchorId", "A"}, {"anchorTime", 1}}}) {
        pet->clockData = bad;
        EXPECT_EQ(failure(drain()), QStringLiteral("写作记录已保存，等待联网校时")) << bad.dump();
        EXPECT_FALSE(clock->hasAnchor());
        EXPECT_TRUE(HiveUtil().keysWithPrefix(QStringLiteral("pet.clock.")).isEmpty());
        EXPECT_EQ(testenv::await(TBPetOutbox(WriterSession::capture()).pendingWords(7)), 3);
    }
    pet->clockData.reset();

    // With the service's clock the row is dated, sent, and the calibration kept.
    pet->anchorId = QStringLiteral("A9");
    pet->anchorTime = 1'767'574'000'000;
    pet->serverTime = 1'767'574'800'000;
    vt->advance(1500);
    EXPECT_TRUE(testenv::await(drain()));
    ASSERT_EQ(pet->uploads.size(), 1);
    const Json sent = pet->uploads[0]["events"][0];
    EXPECT_EQ(sent["anchorId"], "A9");
    // Captured 1.5 s before the anchoring: 800 s after the anchor's time, less 1.5 s.
    EXPECT_EQ(sent["offsetMillis"], 800'000 - 1500);
    EXPECT_TRUE(clock->valid());
    EXPECT_TRUE(HiveUtil().containsKey(QStringLiteral("pet.clock.7.devA.") + clock->clockId()));
    // The clock request named the device.
    EXPECT_EQ(pet->requestsTo(fake::PetService::kClockPath).last().queryValue(QStringLiteral("deviceId")),
              QStringLiteral("devA"));
}

TEST_F(PetDrain, RetryableRowsAreResentAndRefusalsMakeANotice)
{
    append({event(QStringLiteral("a1"), 1000, QStringLiteral("devA")), event(QStringLiteral("a2"), 1100, QStringLiteral("devA")),
            event(QStringLiteral("b1"), 2000, QStringLiteral("devB")), event(QStringLiteral("b2"), 2100, QStringLiteral("devB")),
            event(QStringLiteral("b3"), 2200, QStringLiteral("devB")), event(QStringLiteral("r1"), 2300, QStringLiteral("devB"))});
    using P = fake::PetService::Policy;
    pet->policies = {{"a1", P::refuse}, {"b1", P::refuse}, {"b2", P::refuse}, {"r1", P::retryable}, {"a2", P::progressOnly}};
    pet->reasons = {{"a1", "A"}, {"b1", "B"}, {"b2", "C"}};
    EXPECT_TRUE(testenv::await(drain()));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last(), QStringLiteral("3 笔码字未计入：B。较早的码字已补记写作进度，过去的照料状态保持原样。"));
    EXPECT_EQ(notices.first(), QStringLiteral("1 笔码字未计入：A。较早的码字已补记写作进度，过去的照料状态保持原样。"));
    // Refused rows are gone; the retryable one stays and goes again with the same id.
    EXPECT_EQ(storedIds(), QStringList({"r1"}));
    pet->policies.clear();
    notices.clear();
    EXPECT_TRUE(testenv::await(drain()));
    EXPECT_EQ(pet->receipts.value(QStringLiteral("r1")), 2);
    EXPECT_TRUE(pet->ledger.contains(QStringLiteral("r1")));
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PetDrain, ADrainWhoseSessionEndedStopsAtItsNextCheck)
{
    append({event(QStringLiteral("e1"), 10), event(QStringLiteral("e2"), 20)});
    pet->holdWriting = true;
    bool current = true;
    core::Completer<bool> running = petasync::start(drain([&current] { return current; }), QStringLiteral("test"));
    ASSERT_TRUE(service->waitForRequests(1));
    current = false; // the account switched while the reply was on its way
    const fake::Request held = service->heldReplies().first()->request();
    service->heldReplies().first()->release(pet->writingReply(held));
    ASSERT_TRUE(until([&] { return running.isCompleted(); }));
    EXPECT_FALSE(testenv::await(running.future()));
    EXPECT_EQ(storedIds(), QStringList({"e1", "e2"}));
}

TEST_F(PetDrain, TheUploadIsEncodedOffTheUiThreadAndSentSigned)
{
    append({event(QStringLiteral("e1"), 10), event(QStringLiteral("e2"), 20)});
    QMutex mutex;
    QStringList offThread;
    QStringList onUiThread;
    QThread *const ui = QThread::currentThread();
    core::setWorkerProbe([&](const char *what) {
        const QMutexLocker lock(&mutex);
        (QThread::currentThread() == ui ? onUiThread : offThread) << QString::fromLatin1(what ? what : "");
    });
    const bool drained = testenv::await(drain());
    core::setWorkerProbe(nullptr);
    EXPECT_TRUE(drained);
    EXPECT_TRUE(onUiThread.isEmpty()) << onUiThread.join(u',').toStdString();
    EXPECT_EQ(offThread.count(QStringLiteral("PetWritingTransport.encode")), 1);
    ASSERT_EQ(pet->uploads.size(), 1);
    EXPECT_EQ(uploadedIds(0), QStringList({"e1", "e2"}));
    EXPECT_EQ(pet->uploads[0]["deviceId"], "devA");
    EXPECT_FALSE(pet->uploads[0]["events"][0].contains("clockId"));
    // Signed over the body that went out, as the service checks it.
    const QList<fake::Request> &requests = service->requests();
    const auto upload = std::find_if(requests.begin(), requests.end(),
                                     [](const fake::Request &r) { return r.path == QStringLiteral("/app/pet/writing"); });
    ASSERT_NE(upload, requests.end());
    EXPECT_TRUE(fake::signatureMatches(*upload, HttpSettings::signingSecret()));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(PetDrain, ASignOutWhileTheBatchIsEncodedSendsNothingOfTheOldAccount)
{
    append({event(QStringLiteral("e1"), 10), event(QStringLiteral("e2"), 20)});
    std::atomic<bool> current{true};
    // The account ends just as the worker starts on the body.
    core::setWorkerProbe([&current](const char *what) {
        if (what && QLatin1String(what) == QLatin1String("PetWritingTransport.encode")) current = false;
    });
    const bool drained = testenv::await(drain([&current] { return current.load(); }));
    core::setWorkerProbe(nullptr);
    EXPECT_FALSE(drained);
    EXPECT_TRUE(pet->uploads.isEmpty());
    EXPECT_EQ(service->requests().size(), 0);
    EXPECT_EQ(storedIds(), QStringList({"e1", "e2"}));

    // The next drain of a current account sends them once.
    EXPECT_TRUE(testenv::await(drain()));
    ASSERT_EQ(pet->uploads.size(), 1);
    EXPECT_EQ(uploadedIds(0), QStringList({"e1", "e2"}));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(PetDrain, TheClosingStepGivesUpAfterFiveSecondsAndLeavesTheRows)
{
    append({event(QStringLiteral("e1"), 10)});
    // Nothing for a logged-out account, or once the ending session is no longer current.
    testenv::await(PetWritingTransport::closing(clock, QStringLiteral("devA"), std::nullopt)([] { return true; }));
    testenv::await(PetWritingTransport::closing(clock, QStringLiteral("devA"), 7)([] { return false; }));
    EXPECT_EQ(service->requests().size(), 0);

    pet->holdWriting = true;
    core::Completer<void> closing = petasync::start(
        PetWritingTransport::closing(clock, QStringLiteral("devA"), 7)([] { return true; }), QStringLiteral("test"));
    ASSERT_TRUE(service->waitForRequests(1));
    vt->advance(4999);
    EXPECT_FALSE(closing.isCompleted());
    vt->advance(1);
    ASSERT_TRUE(until([&] { return closing.isCompleted(); }));
    EXPECT_EQ(storedIds(), QStringList({"e1"}));
    EXPECT_EQ(pet->requestCount(fake::PetService::kWritingPath), 1);
}

TEST_F(PetDrain, TheExitFlushWaitsAtMostFiveSeconds)
{
    QStringList steps;
    core::Completer<bool> hanging; // a synchronization that never ends
    auto flush = [&steps]() -> QCoro::Task<> {
        steps << QStringLiteral("flush");
        co_return;
    };
    auto refresh = [&steps]() -> QCoro::Task<> {
        steps << QStringLiteral("refresh");
        co_return;
    };
    core::Completer<void> finishing = petasync::start(
        PetWritingSync::finish([hanging] { return std::optional<core::Completer<bool>>(hanging); }, refresh, flush),
        QStringLiteral("test"));
    vt->advance(4999);
    EXPECT_EQ(steps, QStringList({"flush"}));
    vt->advance(1);
    ASSERT_TRUE(until([&] { return finishing.isCompleted(); }));
    EXPECT_EQ(steps, QStringList({"flush", "flush"}));

    // Without one running: flush, flush, refresh, flush.
    steps.clear();
    testenv::await(PetWritingSync::finish([] { return std::optional<core::Completer<bool>>(); }, refresh, flush));
    EXPECT_EQ(steps, QStringList({"flush", "flush", "refresh", "flush"}));
}

} // namespace pettest
