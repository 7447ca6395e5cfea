// The correction records' JSON forms, the service client's calls and refusals as the
// fake service sees them, the balance read and the store of the in-flight submission.

#include "correction_fixture.h"

#include "data/correction/correction_api.h"

namespace correctiontest {
namespace {

// Checks the correction records, the service client and the store that holds the one in-flight
// submission. The plain tests turn JSON or a canned reply into records and errors without any
// network. The fixture tests pass each client coroutine to `call`, which drives it to its end and
// hands back either the value or the error's code and message; many then read the fake service's
// last request to see what was sent. That request is replaced by the next one, so it has to be
// read before another call is made. The store test uses in-memory callbacks and simulated time
// instead of the service.
TEST(CorrectionRecords, ReadAbsentAndMistypedKeysAsDefaults)
{
    // The number sent as the string "500" is still read as 500, while the missing `available`
    // falls back to false.
    const auto tier = CorrectionTierEntity::fromJson(core::Json{{"tierId", "a"}, {"maxChars", "500"}});
    EXPECT_FALSE(tier.available) << "a tier without `available` is not available";
    EXPECT_EQ(tier.maxChars, 500);

    const auto task = CorrectionTaskEntity::fromJson(core::Json{{"taskId", "t"}, {"status", "QUEUED"}});
    EXPECT_FALSE(task.queueAhead.has_value()) << "no queueAhead stays none, not 0";
    EXPECT_FALSE(task.failureCode.has_value());
    EXPECT_EQ(task.toJson()["queueAhead"], nullptr);
    EXPECT_FALSE(task.isTerminal());
    for (const char *status : {"SUCCEEDED", "FAILED", "CANCELLED", "QUEUE_EXPIRED"})
        EXPECT_TRUE(CorrectionTaskEntity::fromJson(core::Json{{"status", status}}).isTerminal()) << status;

    // A result whose edits are not a list, or hold something that is no edit, raises.
    EXPECT_THROW(CorrectionResultEntity::fromJson(core::Json{{"edits", "x"}}), core::JsonListError);
    EXPECT_THROW(CorrectionResultEntity::fromJson(core::Json{{"edits", core::Json::array({1})}}), core::JsonListError);
    EXPECT_TRUE(CorrectionResultEntity::fromJson(core::Json{{"edits", nullptr}}).edits.isEmpty());

    // The round trip also covers the fields left at their defaults, since the whole entities are
    // compared.
    CorrectionPendingEntity pending;
    pending.userId = 7;
    pending.clientRequestId = QStringLiteral("r");
    pending.cancelRequested = true;
    EXPECT_EQ(CorrectionPendingEntity::fromJson(pending.toJson()), pending);
    // The text must start with userId and then clientRequestId, so the keys keep the order they
    // were written in.
    EXPECT_TRUE(QString::fromStdString(pending.toJson().dump()).startsWith(QStringLiteral("{\"userId\":7,\"clientRequestId\"")));
}

// Each row turns one reply into an error: the message comes from the reply itself, while code,
// retry time and task come from its data when that has the right shape.
TEST(CorrectionRecords, RefusalsBecomeErrors)
{
    struct Case {
        const char *name;
        ResponseEntity reply;
        QString code;
        qint64 retry;
        bool task;
    };
    // A missing or unusable retryForSeconds gives 75. The string "30" counts as unusable here,
    // unlike the tier's maxChars, where "500" is read as a number. A missing code, or data that is
    // no map, gives UNKNOWN.
    const Case cases[] = {
        {"service code and retry", ResponseEntity(409, "满了", core::Json{{"code", "QUEUE_FULL"}, {"retryForSeconds", 30}}),
         QStringLiteral("QUEUE_FULL"), 30, false},
        {"data not a map", ResponseEntity(500, "服务繁忙", "oops"), QStringLiteral("UNKNOWN"), 75, false},
        {"transport failure", ResponseEntity(-1, "网络连接失败", nullptr, HttpFailureKind::connection),
         QStringLiteral("UNKNOWN"), 75, false},
        {"task inside", ResponseEntity(409, "已提交", core::Json{{"code", "REQUEST_CONFLICT"}, {"task", {{"taskId", "t9"}}}}),
         QStringLiteral("REQUEST_CONFLICT"), 75, true},
        {"retry not an integer", ResponseEntity(409, "x", core::Json{{"code", "A"}, {"retryForSeconds", "30"}}),
         QStringLiteral("A"), 75, false},
    };
    for (const Case &c : cases) {
        const auto error = CorrectionApiError::fromResponse(c.reply);
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.message, c.reply.message) << c.name;
        EXPECT_EQ(error.retryForSeconds, c.retry) << c.name;
        EXPECT_EQ(error.task.has_value(), c.task) << c.name;
        if (c.task) {
            EXPECT_EQ(error.task->taskId, QStringLiteral("t9"));
        }
        // The transport flag follows the failure kind and not the status, so the 500 reply is
        // still an answer from the service.
        EXPECT_EQ(error.transport, c.reply.failureKind != HttpFailureKind::none) << c.name;
    }
}

class CorrectionApiTest : public CorrectionFixture {
protected:
    // Runs one client coroutine to its end and returns its value, or nothing when it raised one of
    // the two correction errors. An exception of another type passes through both coroutines,
    // leaves `done` false and so cannot look like an ordinary refusal.
    template<typename T>
    std::optional<T> call(QCoro::Task<T> &&task, QString *errorCode = nullptr, QString *errorMessage = nullptr)
    {
        auto out = std::make_shared<std::optional<T>>();
        auto code = std::make_shared<QString>();
        auto message = std::make_shared<QString>();
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // keeps its parameters in its own frame, while captures would live in the lambda object
        // and end with it.
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into, std::shared_ptr<QString> code,
                         std::shared_ptr<QString> message) -> QCoro::Task<> {
            // A format error is caught without reading a code from it, so it is reported under the
            // label FORMAT, which the tests below compare with.
            try {
                *into = co_await std::move(t);
            } catch (const CorrectionApiError &e) {
                *code = e.code;
                *message = e.message;
            } catch (const CorrectionFormatError &e) {
                *code = QStringLiteral("FORMAT");
                *message = e.message();
            }
        };
        bool done = false;
        // The flag is set only after the runner has ended, so value, code and message are all in
        // place once `done` is true.
        auto finished = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        core::spawnDetached(finished(runner(std::move(task), out, code, message), &done), QStringLiteral("api test"));
        EXPECT_TRUE(until([&] { return done; }));
        // Both outputs are overwritten on every call that passes them, with empty text after a
        // success, so a code from an earlier call cannot linger.
        if (errorCode) *errorCode = *code;
        if (errorMessage) *errorMessage = *message;
        return *out;
    }

    CorrectionApi api;
};

TEST_F(CorrectionApiTest, CallsTheServiceWithItsPathsMethodsAndBodies)
{
    const auto tiers = call(api.catalog());
    ASSERT_TRUE(tiers);
    ASSERT_EQ(tiers->size(), 2);
    EXPECT_EQ(tiers->at(1).tierId, QStringLiteral("pro"));

    const auto quote = call(api.quote(QStringLiteral("basic"), QStringLiteral("正文")));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->actualChars, 2);
    EXPECT_EQ(quote->gold, 0);
    const auto quoteRequest = service->lastRequest();
    EXPECT_EQ(quoteRequest.method, "POST");
    EXPECT_EQ(quoteRequest.target, "/app/correction/v2/quotes");
    EXPECT_EQ(quoteRequest.header("Content-Type"), QByteArray("application/json;charset=UTF-8"));
    EXPECT_FALSE(quoteRequest.hasHeader("X-SIGNATURE"));

    // The submission carries the id of the quote just received, so the quote has to be fetched
    // first.
    CorrectionSubmitBody body{QStringLiteral("req-1"), quote->quoteId, QStringLiteral("basic"), QStringLiteral("正文"),
                              kBook, kChapter};
    const auto task = call(api.submit(body));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->status, QStringLiteral("QUEUED"));
    // The body is parsed as ordered JSON so that the keys come out as they were sent; plain
    // nlohmann::json would sort them by name and hide a changed order.
    QStringList keys;
    const nlohmann::ordered_json sent = service->lastRequest().json();
    for (auto it = sent.begin(); it != sent.end(); ++it) keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"clientRequestId", "quoteId", "tierId", "text", "bookId", "chapterId"}));

    EXPECT_EQ(call(api.task(task->taskId))->taskId, task->taskId);
    EXPECT_EQ(service->lastRequest().method, "GET");
    EXPECT_TRUE(service->lastRequest().body.isEmpty());

    const auto cancelled = call(api.cancel(task->taskId));
    EXPECT_EQ(cancelled->status, QStringLiteral("CANCELLED"));
    EXPECT_EQ(service->lastRequest().target, QByteArray("/app/correction/v2/tasks/") + task->taskId.toUtf8() + "/cancel");
    // A cancel still sends a body, the empty object, unlike the GET above, which sends none.
    EXPECT_EQ(service->lastRequest().json(), nlohmann::ordered_json::object());

    // The fake is told to finish the task, although it was just cancelled, so that there is a
    // result to fetch.
    correction->succeed(task->taskId, nlohmann::ordered_json::array());
    const auto result = call(api.result(task->taskId));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->offsetEncoding, QStringLiteral("UTF16"));
}

TEST_F(CorrectionApiTest, IdentifiersStayOneSegmentAndRefusedOnesSendNothing)
{
    QString code;
    // This identifier is accepted and sent with its space as %20; the refusal is about the unknown
    // task. The empty quote id leaves out the query altogether.
    call(api.byRequest(QStringLiteral("req 1"), QString()), &code);
    EXPECT_EQ(code, QStringLiteral("TASK_NOT_FOUND"));
    EXPECT_EQ(service->lastRequest().target, "/app/correction/v2/tasks/by-request/req%201") << "no query";

    // A slash is allowed in the quote id because it travels as a query value, encoded as %2F.
    call(api.byRequest(QStringLiteral("req-2"), QStringLiteral("q/1")), &code);
    EXPECT_EQ(service->lastRequest().target, "/app/correction/v2/tasks/by-request/req-2?quoteId=q%2F1");

    const qsizetype sent = service->requests().size();
    // As a path segment, "a/b" would become two, "." and ".." have a special meaning in URL paths,
    // and an empty one would leave nothing between the slashes.
    for (const QString &bad : {QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("."), QString()}) {
        QString message;
        call(api.task(bad), &code, &message);
        EXPECT_EQ(message, QStringLiteral("路径参数无效")) << bad.toStdString();
        call(api.cancel(bad), &code, &message);
        EXPECT_EQ(message, QStringLiteral("路径参数无效")) << bad.toStdString();
    }
    EXPECT_EQ(service->requests().size(), sent) << "a refused identifier sends nothing";
}

// The replies here succeed as HTTP but hold data of the wrong shape. `call` reports FORMAT only
// for a CorrectionFormatError, so these checks also fix the type of error the client raises.
TEST_F(CorrectionApiTest, MalformedSuccessRepliesAreFormatErrors)
{
    QString code;
    correction->setTiers(core::Json{{"not", "a list"}});
    EXPECT_FALSE(call(api.catalog(), &code));
    EXPECT_EQ(code, QStringLiteral("FORMAT"));
    // This time the data is a list, but its elements are numbers and not tiers.
    correction->setTiers(core::Json::array({1, 2}));
    EXPECT_FALSE(call(api.catalog(), &code));
    EXPECT_EQ(code, QStringLiteral("FORMAT"));

    // A valid tier is put back before quoting, since the steps up to the result must succeed for
    // the bad edit list to be reached.
    correction->setTiers(core::Json::array({fake::CorrectionService::tier("basic", "基础", 1, 100, 100)}));
    const auto quote = call(api.quote(QStringLiteral("basic"), QStringLiteral("正文")));
    ASSERT_TRUE(quote);
    const auto task = call(api.submit({QStringLiteral("r"), quote->quoteId, QStringLiteral("basic"),
                                       QStringLiteral("正文"), kBook, kChapter}));
    ASSERT_TRUE(task);
    correction->succeed(task->taskId, core::Json::array({core::Json{{"id", "e"}}, "not an edit"}));
    EXPECT_FALSE(call(api.result(task->taskId), &code));
    EXPECT_EQ(code, QStringLiteral("FORMAT"));
}

TEST_F(CorrectionApiTest, BalanceIsTheIntegerGoldOfTheUserRecord)
{
    EXPECT_EQ(call(api.balance()), 100);
    EXPECT_FALSE(account->user()->gold.has_value()) << "the cached user record is left alone";

    QString code, message;
    // None of these is coerced: "100" is not parsed, 1.5 is not cut to 1 and null is not taken as
    // 0.
    for (const nlohmann::ordered_json &bad : {nlohmann::ordered_json("100"), nlohmann::ordered_json(1.5),
                                              nlohmann::ordered_json(nullptr)}) {
        accounts->setUserField(kUser, "gold", bad);
        EXPECT_FALSE(call(api.balance(), &code, &message)) << bad.dump();
        EXPECT_EQ(code, QStringLiteral("BALANCE_UNAVAILABLE"));
        EXPECT_EQ(message, QStringLiteral("积分余额暂未获取"));
    }
}

TEST_F(CorrectionApiTest, StoreWritesInIssueOrderAndReadsBadValuesAsNone)
{
    QStringList written;
    bool failNext = true;
    // The store reads through the first callback and writes through the second. The reader returns
    // the last text written, or the empty text before any write.
    CorrectionCurrentTaskStore store([&] { return written.isEmpty() ? QString() : written.last(); },
                                     [&](QString text) -> QCoro::Task<> {
                                         // The failing write is the slow one: the next must wait for it.
                                         const bool fail = std::exchange(failNext, false);
                                         // The exchange gives true to the first write only, so
                                         // that one takes 50 and fails, while each later one takes
                                         // 1.
                                         QCoro::Task<> waiting = core::Scheduler::instance().delay(fail ? 50 : 1);
                                         co_await std::move(waiting);
                                         // The throw comes before the append, so `written` holds
                                         // successful writes only.
                                         if (fail) throw std::runtime_error("disk full");
                                         written << text;
                                     });
    CorrectionPendingEntity a;
    a.clientRequestId = QStringLiteral("a");
    CorrectionPendingEntity b;
    b.clientRequestId = QStringLiteral("b");
    // All three saves are started before time moves, so they are pending together; run one after
    // another they need 50 + 1 + 1 = 52, which the advance of 100 covers.
    testenv::Running<void> first(store.save(a));
    testenv::Running<void> second(store.save(b));
    testenv::Running<void> third(store.save(std::nullopt));
    advance(100);
    ASSERT_TRUE(first.done() && second.done() && third.done());
    EXPECT_TRUE(first.failed()) << "the first write's failure is its own";
    EXPECT_FALSE(second.failed());
    EXPECT_FALSE(third.failed());
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].contains(QStringLiteral("\"b\""))) << "the later write waited for the failed one";
    EXPECT_EQ(written[1], QString()) << "none is stored as the empty text";
    EXPECT_FALSE(store.read());

    // The first is no JSON at all; the other two parse, but are not objects. All read as none
    // without raising.
    for (const QString &bad : {QStringLiteral("{"), QStringLiteral("[1]"), QStringLiteral("\"x\"")}) {
        written = {bad};
        EXPECT_FALSE(store.read()) << bad.toStdString();
    }
    // An empty object is still a record, with its fields at their defaults, so it must not be
    // taken for none.
    written = {QStringLiteral("{}")};
    ASSERT_TRUE(store.read());
    EXPECT_TRUE(store.read()->clientRequestId.isEmpty());

    // The settings-bound store: a value of another type reads as none.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(CorrectionCurrentTaskStore::kKey), 5));
    EXPECT_FALSE(CorrectionCurrentTaskStore::forSettings().read());
}

} // namespace
} // namespace correctiontest
