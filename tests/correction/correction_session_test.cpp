// The correction session against the fake service: a check from quote to suggestions,
// refusals and lost answers, the follow-up of a task, cancellation, suggestions applied
// to the author's text, an account switch and a restart.

#include "correction_fixture.h"

#include "data/correction/correction_edits.h"

namespace correctiontest {
namespace {

// Drives the correction session through attach, start and polling, and reads the outcome from its
// public state, the stored record and the requests the fake service has logged. A typical test
// queues a check, changes the task on the service side, lets a poll fall due and then looks at the
// session. Polls and time-outs fall due when a test advances virtual time, while network replies
// arrive as the real loop spins, so a test has to do both in turn. The shared session and those
// built with create() read the same stored record, which lets one test stand in for several runs
// of the application.
const QString kText = QStringLiteral("今天天气很好我们去公园玩");

// Offsets are half-open character positions in the checked text: 6 to 8 covers 我们 in the 12
// characters of kText, and equal offsets make an insertion, so 12 to 12 appends at the end.
nlohmann::ordered_json edit(const char *id, int start, int end, const char *original, const char *replacement)
{
    return {{"id", id}, {"start", start}, {"end", end}, {"original", original}, {"replacement", replacement}, {"type", "t"}};
}

// Listed out of order on purpose of the sort check: e2 comes before e1, while the session is
// expected to hand them out by start as 0, 6, 12. The originals match kText at their offsets,
// which a result must do to be accepted.
nlohmann::ordered_json threeEdits()
{
    return nlohmann::ordered_json::array({edit("e2", 6, 8, "我们", "咱们"), edit("e1", 0, 2, "今天", "明天"),
                                          edit("e3", 12, 12, "", "。")});
}

// Adds two probes to the fixture: a quote confirmer that logs what the author would have been
// asked, and a listener that remembers passing states. Both are needed because the session's final
// state no longer shows a message that was replaced or a loading flag that went up and down.
class CorrectionSessionTest : public CorrectionFixture {
protected:
    // The base runs first, since the session needs the service address and the restored account in
    // place. With confirmAnswer empty the confirmer says yes, so a test that cares only about the
    // submission need not set it.
    void SetUp() override
    {
        CorrectionFixture::SetUp();
        session().setQuoteConfirmer([this](CorrectionQuoteEntity quote) -> QCoro::Task<bool> {
            // Logged before the answer is worked out, so a declined or expired quote counts as
            // shown too.
            confirmations << quote;
            co_return confirmAnswer ? confirmAnswer() : true;
        });
        listener = session().addListener([this] {
            const QString m = session().message();
            // Keeps the sequence of distinct messages: blanks are skipped, and a message repeated
            // by consecutive notifications is stored once. The emptiness test has to come before
            // last(), which must not be called on an empty list.
            if (!m.isEmpty() && (messages.isEmpty() || messages.last() != m)) messages << m;
            if (session().loadingCatalog()) sawLoadingCatalog = true;
        });
    }
    // The listener writes to members of this fixture, so it comes off before the base teardown
    // runs pending timers and the members are destroyed.
    void TearDown() override
    {
        session().removeListener(listener);
        CorrectionFixture::TearDown();
    }

    // Attaches the chapter and runs a free check to its QUEUED task.
    void queuedCheck(const QString &text = kText)
    {
        // attach() also records the text in chapterText, which startCheck() passes on; calling
        // them in the other order would check the previous text.
        attach(text);
        startCheck();
        // A failing ASSERT leaves only this helper, not the calling test. The session's message is
        // printed because it carries the reason for a refused start.
        ASSERT_TRUE(session().task()) << session().message().toStdString();
        ASSERT_EQ(session().task()->status, QStringLiteral("QUEUED"));
    }

    QList<CorrectionQuoteEntity> confirmations;
    std::function<bool()> confirmAnswer;
    QStringList messages;
    bool sawLoadingCatalog = false;
    quint64 listener = 0;
};

TEST_F(CorrectionSessionTest, AFreeCheckRunsFromQuoteToValidatedSuggestions)
{
    attach(kText);
    EXPECT_EQ(session().selectedTierId(), QStringLiteral("pro")) << "the second tier is the default";
    // The balance read can outlast attach(), so its result is waited for rather than read at once;
    // 100 is what the fixture credited to the user.
    EXPECT_TRUE(until([&] { return session().balance() == 100; }));
    EXPECT_TRUE(session().canStart());
    EXPECT_EQ(session().startButtonText(), QStringLiteral("开始检查"));

    startCheck();
    EXPECT_TRUE(confirmations.isEmpty()) << "a free quote is not shown";
    ASSERT_EQ(correction->countOf(fake::CorrectionService::Call::submit), 1);
    const auto body = correction->requestsOf(fake::CorrectionService::Call::submit).first().json();
    const QString requestId = QString::fromStdString(body["clientRequestId"].get<std::string>());
    EXPECT_EQ(requestId.size(), 36);
    EXPECT_EQ(body["text"], kText.toStdString());
    EXPECT_EQ(body["tierId"], "pro");

    const QString taskId = correction->lastTaskId();
    ASSERT_TRUE(session().pending());
    EXPECT_EQ(session().pending()->taskId, taskId);
    EXPECT_EQ(session().statusText(), QStringLiteral("排队中 · 第 1 位"));
    EXPECT_EQ(session().startButtonText(), QStringLiteral("排队中"));
    EXPECT_FALSE(session().canStart());
    // The stored copy is checked next to the one in memory, because a restart has just the stored
    // one to find the task again by request id, task id and text hash.
    ASSERT_TRUE(storedPending());
    EXPECT_EQ(storedPending()->clientRequestId, requestId);
    EXPECT_EQ(storedPending()->taskId, taskId);
    EXPECT_EQ(storedPending()->originalHash, CorrectionEdits::hash(kText));
    EXPECT_TRUE(session().isPolling());

    correction->setStatus(taskId, QStringLiteral("RUNNING"));
    pollOnce();
    EXPECT_EQ(session().statusText(), QStringLiteral("正在检查…"));
    EXPECT_EQ(session().statusDetail(), QStringLiteral("收起后继续检查。"));

    correction->succeed(taskId, threeEdits());
    pollOnce();
    ASSERT_TRUE(session().resultValid()) << session().message().toStdString();
    ASSERT_EQ(session().edits().size(), 3);
    EXPECT_EQ(session().edits()[0].id, QStringLiteral("e1")) << "sorted by start";
    EXPECT_EQ(session().statusText(), QStringLiteral("发现 3 处建议"));
    EXPECT_FALSE(session().isPolling()) << "polling stops at a terminal status";

    // Accepting one writes exactly once and shifts the rest.
    QString editor = kText;
    int writes = 0;
    // Behaves as an editor does: it changes its text and reports the change back while apply() is
    // still running. The session must recognise this change as its own, or it would treat it as
    // typing and drop the remaining suggestions.
    auto write = [&](const QString &next) {
        ++writes;
        const QString before = editor;
        editor = next;
        session().textChanged(kChapter, before, next);
    };
    session().apply(kChapter, write, session().edits()[0], editor);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(editor, QStringLiteral("明天天气很好我们去公园玩"));
    ASSERT_EQ(session().edits().size(), 2);
    // 今天 and 明天 are both two characters long, so the shift is 2 - 2 = 0 and the next suggestion
    // stays at 6.
    EXPECT_EQ(session().edits()[0].start, 6);
    EXPECT_TRUE(session().resultValid()) << "the session's own write keeps the result";

    // Writing refused by the editor: nothing else changes, the author is told.
    auto refusing = [&](const QString &) { throw std::runtime_error("纠错所属正文已变化"); };
    // nullopt in place of a suggestion means all that remain. The exception from the write
    // callback must not escape apply(); the session answers it with a message, an empty list and a
    // stale result.
    session().apply(kChapter, refusing, std::nullopt, editor);
    EXPECT_EQ(editor, QStringLiteral("明天天气很好我们去公园玩"));
    EXPECT_EQ(session().message(), QStringLiteral("采纳未完成，请核对正文后重新检查"));
    EXPECT_TRUE(session().edits().isEmpty());
    EXPECT_TRUE(session().stale());
}

// Uses three sessions over one stored record, since each way of losing the suggestions ends that
// session's result. The record itself survives, so the next session can load the same result
// again.
TEST_F(CorrectionSessionTest, ApplyingAllAndEditingBehindTheResult)
{
    queuedCheck();
    correction->succeed(correction->lastTaskId(), threeEdits());
    pollOnce();
    ASSERT_EQ(session().edits().size(), 3);

    // The editor holds another text than the result: nothing is written.
    int writes = 0;
    // The text passed in is one character longer than the checked one, so the offsets can no
    // longer be relied on and the comparison has to happen before the callback is called.
    session().apply(kChapter, [&](const QString &) { ++writes; }, std::nullopt, kText + QStringLiteral("!"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(session().message(), QStringLiteral("正文已更新，请重新检查"));
    EXPECT_TRUE(session().edits().isEmpty());

    // A fresh session over the stored record loads the result again, then applies all.
    auto again = CorrectionSession::create(CorrectionSession::applicationDependencies());
    finish(again->attach(kBook, kChapter, kText));
    ASSERT_EQ(again->edits().size(), 3) << again->message().toStdString();
    QString editor = kText;
    // Two replacements of equal length and one insertion at 12 turn the 12 characters into 13. The
    // offsets refer to the checked text, so an earlier replacement must not displace a later one.
    again->apply(kChapter, [&](const QString &next) {
        const QString before = editor;
        editor = next;
        again->textChanged(kChapter, before, next);
    }, std::nullopt, editor);
    EXPECT_EQ(editor, QStringLiteral("明天天气很好咱们去公园玩。"));
    EXPECT_TRUE(again->edits().isEmpty());

    again->hide();

    // Typing drops the suggestions at once.
    auto third = CorrectionSession::create(CorrectionSession::applicationDependencies());
    // Applying the suggestions in the second session did not remove the record: attached with the
    // unchanged kText, a third session gets all three suggestions back.
    finish(third->attach(kBook, kChapter, kText));
    ASSERT_EQ(third->edits().size(), 3);
    third->textChanged(kChapter, kText, kText + QStringLiteral("字"));
    EXPECT_TRUE(third->edits().isEmpty());
    EXPECT_EQ(third->statusText(), QStringLiteral("正文已更新，请重新检查"));
    third->hide();
}

// Walks a priced check through its outcomes in order: declined, confirmed too late, refused for
// not fitting, and finally paid. The submit count staying at 0 until the last step shows that
// nothing is charged earlier.
TEST_F(CorrectionSessionTest, PricedQuotesNeedAYesBeforeTheyExpire)
{
    // In these calls the third argument is the price and the last one the character limit. The
    // default is the second tier, hence the 5 points expected in the quote.
    correction->setTiers(nlohmann::ordered_json::array({fake::CorrectionService::tier("basic", "基础", 2, 0, 20000),
                                                        fake::CorrectionService::tier("pro", "专业", 5, 0, 10000)}));
    attach(kText);

    confirmAnswer = [] { return false; };
    startCheck();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0].gold, 5);
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::submit), 0);
    EXPECT_EQ(storedRecord(), QString());
    EXPECT_EQ(session().phase(), QString());
    EXPECT_EQ(session().message(), QString()) << "declining ends quietly";

    // Moves the clock by the whole validity period while the question is open, so the yes arrives
    // for an expired quote. The session therefore has to check the expiry after the answer and
    // before submitting.
    confirmAnswer = [this] {
        vt->advance(correction->quoteValidityMs);
        return true;
    };
    startCheck();
    EXPECT_EQ(session().message(), QStringLiteral("报价已过期，请重新开始检查"));
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::submit), 0);
    EXPECT_FALSE(session().pending());

    // A quote that does not fit what was asked is refused before anything is shown.
    struct Misfit {
        const char *name;
        std::function<void(nlohmann::ordered_json &)> tamper;
    };
    // Each entry spoils one field of an otherwise genuine quote, so a refusal can be traced to
    // that field. The count case says 11 where kText has 12 characters.
    const QList<Misfit> misfits = {
        {"another text", [](nlohmann::ordered_json &q) { q["originalHash"] = "00"; }},
        {"another tier", [](nlohmann::ordered_json &q) { q["tierId"] = "basic"; }},
        {"another count", [](nlohmann::ordered_json &q) { q["actualChars"] = 11; }},
        {"negative price", [](nlohmann::ordered_json &q) { q["gold"] = -5; }},
    };
    // Back to the default yes: if a misfitting quote did reach the confirmer, it would be accepted
    // and show up in the submit count as well as in confirmations.
    confirmAnswer = {};
    for (const Misfit &m : misfits) {
        correction->tamperQuote = m.tamper;
        const qsizetype asked = confirmations.size();
        startCheck();
        EXPECT_EQ(session().message(), QStringLiteral("报价与正文不匹配，请重试")) << m.name;
        EXPECT_EQ(confirmations.size(), asked) << m.name;
        EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::submit), 0) << m.name;
    }
    correction->tamperQuote = {};

    startCheck();
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::submit), 1);
    // The balance of 100 less the price of 5; the two quotes that were not taken up and the four
    // misfits cost nothing.
    EXPECT_EQ(accounts->gold(kUser), 95);
    EXPECT_TRUE(until([&] { return session().balance() == 95; })) << "a charge re-reads the balance";
}

// A refusal that settles the matter removes the task, the pending record and its stored copy, so
// that the author can start again. The table adds the follow-up each code calls for: a balance
// read when points are short, a catalog load when the text is too long, neither when the queue is
// full.
TEST_F(CorrectionSessionTest, DefinitiveRefusalsForgetTheSubmission)
{
    attach(kText);
    struct Case {
        const char *code;
        int userInfoReads;
        int catalogLoads;
    } cases[] = {{"QUEUE_FULL", 0, 0}, {"INSUFFICIENT_GOLD", 1, 0}, {"TEXT_TOO_LONG", 0, 1}};
    for (const Case &c : cases) {
        // A balance read left over from attach() or the previous case would be counted as this
        // case's, so it has to end before the baselines are taken.
        until([&] { return !session().loadingBalance(); });
        const int reads = userInfoRequests();
        const int loads = correction->countOf(fake::CorrectionService::Call::catalog);
        sawLoadingCatalog = false;
        correction->refuseNext(fake::CorrectionService::Call::submit,
                               {409, QString::fromLatin1(c.code), QStringLiteral("拒绝：") + c.code});
        startCheck();
        // The balance read after a refusal may still be running when startCheck() returns; the
        // counts below are compared once it is over.
        until([&] { return !session().loadingBalance(); });
        EXPECT_EQ(session().message(), QStringLiteral("拒绝：") + c.code) << c.code;
        EXPECT_FALSE(session().pending()) << c.code;
        EXPECT_FALSE(session().task()) << c.code;
        EXPECT_EQ(storedRecord(), QString()) << c.code;
        EXPECT_EQ(userInfoRequests() - reads, c.userInfoReads) << c.code;
        EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::catalog) - loads, c.catalogLoads) << c.code;
        // The load shows up in the service's request count, yet the listener never saw
        // loadingCatalog() set, so the panel does not flicker to a loading state.
        EXPECT_FALSE(sawLoadingCatalog) << "the reload is quiet";
        EXPECT_TRUE(session().canStart()) << c.code;
    }
}

// A refused submission may name the task that already exists. A usable one takes over as the
// pending task; an unusable one must not destroy the request id, the one remaining means of
// finding out what became of the submission.
TEST_F(CorrectionSessionTest, ARefusalCarryingATaskIsAdoptedAndAMismatchingOneIsNot)
{
    attach(kText);
    correction->refuseNext(fake::CorrectionService::Call::submit,
                           {409, QStringLiteral("REQUEST_CONFLICT"), QStringLiteral("请求已提交"), true});
    startCheck();
    ASSERT_TRUE(session().pending());
    EXPECT_EQ(session().pending()->taskId, correction->lastTaskId());
    EXPECT_TRUE(session().pending()->quoteId.isEmpty()) << "rebuilt from the task";
    EXPECT_EQ(storedPending()->taskId, correction->lastTaskId());
    EXPECT_EQ(session().task()->status, QStringLiteral("QUEUED"));

    // A refusal whose task cannot be adopted (no id, or a status the service never
    // uses): the record stored before submitting stays, and nothing is raised.
    for (const nlohmann::ordered_json &bad : {nlohmann::ordered_json{{"taskId", ""}, {"status", "QUEUED"}},
                                              nlohmann::ordered_json{{"taskId", "t-x"}, {"status", "DONE"}}}) {
        // Clears the adopted task and its record between rounds; otherwise attach() would restore
        // it and no new submission could be made.
        finish(session().clearForAccountChange());
        attach(kText);
        ASSERT_FALSE(session().pending());
        fake::CorrectionService::Refusal refusal{409, QStringLiteral("REQUEST_CONFLICT"), QStringLiteral("请求已提交")};
        refusal.task = bad;
        correction->refuseNext(fake::CorrectionService::Call::submit, refusal);
        messages.clear();
        startCheck();
        // Looked up in the collected messages, because the follow-up query has already replaced
        // this one by the time startCheck() returns.
        EXPECT_TRUE(messages.contains(QStringLiteral("任务响应不匹配，请重新查询"))) << messages.join(" | ").toStdString();
        ASSERT_TRUE(session().pending());
        const auto submitted = correction->requestsOf(fake::CorrectionService::Call::submit).last().json();
        EXPECT_EQ(session().pending()->clientRequestId.toStdString(), submitted["clientRequestId"].get<std::string>())
            << "the record stored before submitting is back";
        // With no task id on record the session has to query by request id, which is why the
        // rejected task's id must not leak into it.
        EXPECT_TRUE(session().pending()->taskId.isEmpty());
        EXPECT_EQ(*storedPending(), *session().pending());
        // The next query asks by request id (the service has no such task: kept, retried).
        EXPECT_EQ(session().message(), QStringLiteral("提交状态待确认，正在重试。"));
    }
}

// The service creates the task but its answer never arrives. The session must not submit again,
// which could charge twice; it asks once by request id together with the quote id and adopts the
// task it gets.
TEST_F(CorrectionSessionTest, ALostSubmitAnswerIsFoundByItsRequestId)
{
    attach(kText);
    correction->loseSubmitAnswer = true;
    startCheck();
    EXPECT_TRUE(messages.contains(QStringLiteral("请求尚未确认，请查询任务状态后再试")));
    const auto lookups = correction->requestsOf(fake::CorrectionService::Call::byRequest);
    ASSERT_EQ(lookups.size(), 1);
    const auto quoteId = correction->requestsOf(fake::CorrectionService::Call::submit).last().json()["quoteId"];
    EXPECT_EQ(lookups[0].queryValue(QStringLiteral("quoteId")), QString::fromStdString(quoteId.get<std::string>()));
    ASSERT_TRUE(session().pending());
    EXPECT_EQ(session().pending()->taskId, correction->lastTaskId());
    EXPECT_EQ(correction->taskCount(), 1) << "nothing was submitted twice";
}

TEST_F(CorrectionSessionTest, AnUnconfirmedSubmissionTheServiceDoesNotKnowIsKeptForItsWindow)
{
    // Written straight to the store before attach(), as if the application had ended between
    // storing the record and learning the task id. The service has never heard of this request.
    CorrectionPendingEntity lost;
    lost.userId = kUser;
    lost.clientRequestId = QStringLiteral("lost-request");
    lost.bookId = kBook;
    lost.chapterId = kChapter;
    lost.originalHash = CorrectionEdits::hash(kText);
    testenv::await(HiveUtil().setString(QString::fromLatin1(CorrectionCurrentTaskStore::kKey),
                                        QString::fromStdString(lost.toJson().dump())));
    attach(kText);
    ASSERT_TRUE(session().pending());
    EXPECT_EQ(session().message(), QStringLiteral("提交状态待确认，正在重试。"));
    EXPECT_EQ(session().statusText(), QStringLiteral("正在确认任务…"));
    EXPECT_EQ(session().statusDetail(), QStringLiteral("提交状态待确认，正在重试。"));
    // Polls are 2 s apart, so 37 of them reach 74 s, still inside the window, and one more reaches
    // 76 s and releases the record.
    for (int i = 0; i < 37; ++i) pollOnce(); // 74 s
    ASSERT_TRUE(session().pending()) << "kept within 75 s";
    pollOnce();
    EXPECT_FALSE(session().pending());
    EXPECT_EQ(session().message(), QStringLiteral("任务记录已失效，请重新检查"));
    EXPECT_EQ(storedRecord(), QString());
    EXPECT_FALSE(session().isPolling());
}

// When the service has lost the task or its result, waiting is pointless, so the session lets go
// of the record and stops blocking a new check. That the loop can queue a fresh check on each
// round depends on the previous release.
TEST_F(CorrectionSessionTest, TasksTheServiceNoLongerHasAreReleased)
{
    struct Case {
        const char *name;
        std::function<void(fake::CorrectionService &, const QString &)> gone;
        QString message;
    };
    const QList<Case> cases = {
        {"forgotten task", [](fake::CorrectionService &c, const QString &id) { c.forget(id); },
         QStringLiteral("任务记录已失效，请重新检查")},
        {"expired result",
         [](fake::CorrectionService &c, const QString &id) {
             // The task has to succeed first, since there is no result to expire before that. It
             // gets its own message, as the check did finish.
             c.succeed(id, threeEdits());
             c.expireResult(id);
         },
         QStringLiteral("结果已过期，请重新检查")},
        {"request expired",
         [](fake::CorrectionService &c, const QString &) {
             // Here the task still exists; it is the next task query that is answered with the
             // refusal.
             c.refuseNext(fake::CorrectionService::Call::task,
                          {410, QStringLiteral("REQUEST_EXPIRED"), QStringLiteral("请求已过期")});
         },
         QStringLiteral("任务记录已失效，请重新检查")},
    };
    for (const Case &c : cases) {
        queuedCheck();
        c.gone(*correction, correction->lastTaskId());
        pollOnce();
        EXPECT_FALSE(session().pending()) << c.name;
        EXPECT_EQ(session().message(), c.message) << c.name;
        EXPECT_EQ(storedRecord(), QString()) << c.name;
        EXPECT_TRUE(session().edits().isEmpty()) << c.name;
    }
}

// Replies can arrive late or belong to something else, so a status may only move forward and a
// reply must match the pending record. A refused reply leaves both the task and the record as they
// were.
TEST_F(CorrectionSessionTest, StatusesNeverGoBackAndForeignRepliesAreRefused)
{
    queuedCheck();
    const QString taskId = correction->lastTaskId();
    correction->setStatus(taskId, QStringLiteral("RUNNING"));
    pollOnce();
    correction->setStatus(taskId, QStringLiteral("QUEUED"), {{"queueAhead", 3}});
    pollOnce();
    EXPECT_EQ(session().task()->status, QStringLiteral("RUNNING")) << "QUEUED after RUNNING is ignored";

    // The tampering applies to task replies until it is cleared, and changes just the hash,
    // leaving the task id right.
    correction->tamperTask = [](nlohmann::ordered_json &task) { task["originalHash"] = "0000"; };
    pollOnce();
    EXPECT_EQ(session().message(), QStringLiteral("任务响应不匹配，请重新查询"));
    EXPECT_EQ(session().task()->status, QStringLiteral("RUNNING"));
    EXPECT_TRUE(session().pending()) << "the record stays";

    correction->tamperTask = {};
    correction->setStatus(taskId, QStringLiteral("SUCCEEDED"));
    correction->succeed(taskId, threeEdits());
    pollOnce();
    EXPECT_EQ(session().message(), QString()) << "an accepted reply clears the query's message";
    EXPECT_EQ(session().edits().size(), 3);
    // The service now contradicts the finished task; SUCCEEDED has to stand, or suggestions
    // already on screen would vanish.
    correction->setStatus(taskId, QStringLiteral("FAILED"));
    finish(session().refresh());
    EXPECT_EQ(session().task()->status, QStringLiteral("SUCCEEDED")) << "a terminal task stays as it is";

    // A result for another text is refused whole.
    queuedCheck(QStringLiteral("第二段正文"));
    correction->tamperResult = [](nlohmann::ordered_json &result) { result["chapterId"] = "elsewhere"; };
    // Without edits there is nothing in the list to object to, so the refusal comes from the
    // foreign chapter id.
    correction->succeed(correction->lastTaskId(), nlohmann::ordered_json::array());
    pollOnce();
    EXPECT_EQ(session().message(), QStringLiteral("结果暂未获取，请刷新重试"));
    EXPECT_FALSE(session().resultValid());
    correction->tamperResult = {};
    // The range 0 to 4 lies inside the five characters and the original has the right length, but
    // the text there reads 第二段正. The comparison of contents is what rejects it.
    correction->succeed(correction->lastTaskId(), nlohmann::ordered_json::array({edit("x", 0, 4, "不是这段", "y")}));
    finish(session().refresh());
    EXPECT_EQ(session().message(), QStringLiteral("结果暂未获取，请刷新重试")) << "edits that do not fit are not shown";
    EXPECT_TRUE(session().edits().isEmpty());
}

// A queued task has done no work and can be withdrawn, so hiding the panel or editing the text
// cancels it. A running one is left to finish on the service, merely without being polled while
// hidden.
TEST_F(CorrectionSessionTest, HidingOrEditingCancelsOnlyAQueuedTask)
{
    queuedCheck();
    session().hide();
    EXPECT_TRUE(until([&] { return session().task()->status == QLatin1String("CANCELLED"); }));
    // Several poll intervals pass after the cancellation, giving a second cancel request the
    // chance to appear before the count is checked.
    advance(10'000);
    until([&] { return !session().cancelling(); });
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::cancel), 1);
    EXPECT_EQ(session().statusText(), QStringLiteral("已取消排队"));
    EXPECT_FALSE(session().isPolling());

    queuedCheck();
    correction->setStatus(correction->lastTaskId(), QStringLiteral("RUNNING"));
    pollOnce();
    const int queries = correction->countOf(fake::CorrectionService::Call::task);
    session().hide();
    advance(10'000);
    until([] { return true; });
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::cancel), 1) << "a running task is not cancelled";
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::task), queries) << "no polling while hidden";

    // Ends the running task on the service, so that the check of another text can start.
    correction->setStatus(correction->lastTaskId(), QStringLiteral("SUCCEEDED"));
    queuedCheck(QStringLiteral("另一段正文"));
    session().textChanged(kChapter, chapterText, chapterText + QStringLiteral("改"));
    EXPECT_TRUE(session().stale());
    EXPECT_TRUE(until([&] { return session().task()->status == QLatin1String("CANCELLED"); }));
    EXPECT_EQ(correction->countOf(fake::CorrectionService::Call::cancel), 2);
    // The default tiers are free, so the refund concerns quota and no points are mentioned.
    EXPECT_EQ(session().statusDetail(), QStringLiteral("免费额度已退还。"));
}

// The order matters here: the old user's task, tiers and record must be gone before a request goes
// out under the new token, or the new user could query or inherit them.
TEST_F(CorrectionSessionTest, AnAccountSwitchClearsEverythingBeforeTheNewUserAsks)
{
    queuedCheck();
    accounts->addAccount(QStringLiteral("13800000008"), QStringLiteral("pw"), nlohmann::ordered_json{{"id", 8}});
    const QString token8 = accounts->issueToken(8);
    // Tells the users apart by the Authorization header, as the log holds the requests of both.
    auto requestsOf8 = [&] {
        int n = 0;
        for (const auto &r : service->requests())
            if (r.header("Authorization") == ("Bearer " + token8).toUtf8()) ++n;
        return n;
    };
    // Starts at -1 so that the later comparison with 0 also fails if the hook never ran.
    int requestsOf8AtClear = -1;
    bool clearedAtHook = false;
    // The counts are taken inside the hook, right after clearing. Once saveToken() has returned it
    // would be too late to tell which came first.
    account->hooks().clearCorrectionForAccountChange = [&]() -> QCoro::Task<> {
        QCoro::Task<> clearing = CorrectionSession::instance().clearForAccountChange();
        co_await std::move(clearing);
        requestsOf8AtClear = requestsOf8();
        clearedAtHook = !session().pending() && session().tiers().isEmpty() && storedRecord().isEmpty();
    };
    testenv::await(account->saveToken(token8, account->beginLoginAttempt()));
    EXPECT_TRUE(clearedAtHook);
    EXPECT_EQ(requestsOf8AtClear, 0);
    EXPECT_FALSE(session().visible()) << "the panel must attach again";
    EXPECT_FALSE(session().balance().has_value());
    EXPECT_EQ(session().selectedTierId(), QString());
}

// A record is taken up again if it parses and belongs to the signed-in user. Anything else counts
// as no record: it must neither fail the attach nor keep the author from starting a check.
TEST_F(CorrectionSessionTest, ARestartRestoresOnlyTheSameUsersRecord)
{
    queuedCheck();
    const CorrectionPendingEntity mine = *session().pending();
    session().hide();
    // Hiding cancels the queued task; its request has to end before another session queries the
    // same task.
    until([&] { return !session().cancelling(); });

    auto restarted = CorrectionSession::create(CorrectionSession::applicationDependencies());
    finish(restarted->attach(kBook, kChapter, kText));
    ASSERT_TRUE(restarted->pending());
    EXPECT_EQ(restarted->pending()->clientRequestId, mine.clientRequestId);
    EXPECT_EQ(restarted->task()->taskId, mine.taskId) << "queried again after the restart";
    restarted->hide();

    struct Case {
        const char *name;
        QString stored;
    };
    // Differs from a valid record in the user id alone, so the rejection cannot come from another
    // field.
    CorrectionPendingEntity other = mine;
    other.userId = 8;
    const Case cases[] = {{"another user's", QString::fromStdString(other.toJson().dump())},
                          {"empty map", QStringLiteral("{}")},
                          {"not JSON", QStringLiteral("{oops")}};
    for (const Case &c : cases) {
        testenv::await(HiveUtil().setString(QString::fromLatin1(CorrectionCurrentTaskStore::kKey), c.stored));
        auto fresh = CorrectionSession::create(CorrectionSession::applicationDependencies());
        finish(fresh->attach(kBook, kChapter, kText));
        EXPECT_FALSE(fresh->pending()) << c.name;
        EXPECT_TRUE(fresh->canStart()) << c.name;
        fresh->hide();
    }
}

// The session stays in its loading state until the time-out and then ends the read by itself,
// leaving the balance unknown instead of keeping the earlier figure.
TEST_F(CorrectionSessionTest, ABalanceReadGivesUpAfterEightSeconds)
{
    attach(kText);
    // Lets the read begun by attach() finish, so that the held request below is certainly the one
    // from refreshBalance().
    until([&] { return !session().loadingBalance(); });
    accounts->options.holdUserInfo = true;
    const int reads = userInfoRequests();
    testenv::Running<void> reading(session().refreshBalance());
    // Time may move only after the request has reached the service; otherwise the time-out could
    // strike before the situation under test exists.
    until([&] { return userInfoRequests() > reads; });
    EXPECT_TRUE(session().loadingBalance());
    // One millisecond short of the limit the read is still open, and the next one ends it, which
    // pins the boundary exactly.
    advance(CorrectionSession::kBalanceTimeoutMs - 1);
    EXPECT_TRUE(session().loadingBalance());
    advance(1);
    EXPECT_TRUE(reading.done());
    EXPECT_FALSE(session().loadingBalance());
    EXPECT_FALSE(session().balance().has_value());
    EXPECT_EQ(session().message(), QString()) << "a balance read sets no message";
}

// Covers the choice of tier and the checks made before a quote is requested: the tier's length
// limit and the validity of the characters. These save a request that could not succeed.
TEST_F(CorrectionSessionTest, TierDefaultsAndChoices)
{
    using fake::CorrectionService;
    struct Case {
        const char *name;
        nlohmann::ordered_json tiers;
        QString selected;
    };
    // The second tier is chosen if it is open, otherwise the open first one. With both closed the
    // choice stays on the second, a single tier is taken as it is, and an empty catalog gives an
    // empty id.
    const QList<Case> cases = {
        {"both open", nlohmann::ordered_json::array({CorrectionService::tier("A", "甲", 1, 0, 100),
                                                     CorrectionService::tier("B", "乙", 1, 0, 100)}), "B"},
        {"second closed", nlohmann::ordered_json::array({CorrectionService::tier("A", "甲", 1, 0, 100),
                                                         CorrectionService::tier("B", "乙", 1, 0, 100, false)}), "A"},
        {"both closed", nlohmann::ordered_json::array({CorrectionService::tier("A", "甲", 1, 0, 100, false),
                                                       CorrectionService::tier("B", "乙", 1, 0, 100, false)}), "B"},
        {"one", nlohmann::ordered_json::array({CorrectionService::tier("A", "甲", 1, 0, 100)}), "A"},
        {"none", nlohmann::ordered_json::array(), ""},
    };
    for (const Case &c : cases) {
        correction->setTiers(c.tiers);
        auto fresh = CorrectionSession::create(CorrectionSession::applicationDependencies());
        finish(fresh->attach(kBook, kChapter, kText));
        EXPECT_EQ(fresh->selectedTierId(), c.selected) << c.name;
        fresh->hide();
    }

    // With B closed the default is A, whose limit of 5 is below the 12 characters of kText; the
    // message must give the excess as 12 - 5 = 7.
    correction->setTiers(nlohmann::ordered_json::array({CorrectionService::tier("A", "甲", 1, 0, 5),
                                                        CorrectionService::tier("B", "乙", 1, 0, 100, false)}));
    attach(kText);
    session().selectTier(QStringLiteral("B"));
    EXPECT_EQ(session().selectedTierId(), QStringLiteral("A")) << "a closed tier cannot be chosen";
    startCheck();
    EXPECT_EQ(session().message(),
              QStringLiteral("当前正文 12 字符，超过“甲”单篇 5 字符上限，超出 7 字符。请缩减正文或拆分章节后重试。"));
    EXPECT_EQ(correction->countOf(CorrectionService::Call::quote), 0);

    correction->refuseNext(CorrectionService::Call::catalog, {503, QString(), QStringLiteral("服务繁忙")});
    finish(session().refreshCatalog());
    EXPECT_EQ(session().message(), QStringLiteral("服务繁忙"));
    finish(session().refreshCatalog());
    EXPECT_EQ(session().message(), QString()) << "the next load clears its own message";

    // A lone high surrogate is not valid UTF-16. Two code units stay below the limit of 5, so the
    // length check passes and the character check is the one that answers.
    chapterText = QStringLiteral("a") + QChar(0xD800);
    finish(session().attach(kBook, kChapter, chapterText));
    startCheck();
    EXPECT_EQ(session().message(), QStringLiteral("正文包含无效字符，请检查后重试"));
}

// Feeds made-up task replies directly to the session, which reaches statuses and failure codes
// without steering the service into them.
TEST_F(CorrectionSessionTest, StatusTexts)
{
    queuedCheck();
    const CorrectionPendingEntity pending = *session().pending();
    struct Case {
        const char *name;
        nlohmann::ordered_json fields;
        QString text;
        QString detail;
        QString button;
    };
    // The place shown is queueAhead plus one and is left out when unknown. The refund text needs
    // REFUNDED and then names points, quota or both by the amounts given; a charged cancellation
    // gets no detail.
    const QList<Case> cases = {
        {"queued first", {{"status", "QUEUED"}, {"queueAhead", 0}, {"queueWaitSeconds", 61}},
         "排队中 · 第 1 位", "已等待 1 分 1 秒 · 收起将取消排队。", "排队中"},
        {"queued unknown place", {{"status", "QUEUED"}}, "正在排队…", "收起将取消排队。", "排队中"},
        {"running", {{"status", "RUNNING"}}, "正在检查…", "收起后继续检查。", "检查中"},
        {"refunded both", {{"status", "CANCELLED"}, {"accountingStatus", "REFUNDED"}, {"gold", 5}, {"freeChars", 10}},
         "已取消排队", "积分和免费额度已退还。", "开始检查"},
        {"refunded points", {{"status", "CANCELLED"}, {"accountingStatus", "REFUNDED"}, {"gold", 5}},
         "已取消排队", "积分已退还。", "开始检查"},
        {"refunded quota", {{"status", "CANCELLED"}, {"accountingStatus", "REFUNDED"}, {"freeChars", 5}},
         "已取消排队", "免费额度已退还。", "开始检查"},
        {"charged", {{"status", "CANCELLED"}, {"accountingStatus", "CHARGED"}, {"gold", 5}}, "已取消排队", "",
         "开始检查"},
        {"queue expired", {{"status", "QUEUE_EXPIRED"}}, "排队超时，请重试", "", "开始检查"},
        {"failed queue", {{"status", "FAILED"}, {"failureCode", "QUEUE_EXPIRED"}}, "排队超时，请重试", "", "开始检查"},
        {"failed timeout", {{"status", "FAILED"}, {"failureCode", "EXECUTION_TIMEOUT"}}, "检查超时，请重试", "",
         "开始检查"},
        {"failed restart", {{"status", "FAILED"}, {"failureCode", "CONNECTION_CHANGED"}}, "服务已更新，请重试", "",
         "开始检查"},
        {"failed other", {{"status", "FAILED"}, {"failureCode", "X"}}, "检查未完成，请重试", "", "开始检查"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new task id for each case, s1, s2 and so on, since a finished task would ignore later
        // statuses. The other identifying fields are copied from the pending record, or the reply
        // would be refused as a mismatch.
        nlohmann::ordered_json task{{"taskId", QStringLiteral("s%1").arg(++n).toStdString()},
                                    {"clientRequestId", pending.clientRequestId.toStdString()},
                                    {"bookId", pending.bookId.toStdString()},
                                    {"chapterId", pending.chapterId.toStdString()},
                                    {"originalHash", pending.originalHash.toStdString()}};
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it) task[it.key()] = it.value();
        finish(session()._accept(CorrectionTaskEntity::fromJson(task)));
        EXPECT_EQ(session().statusText(), c.text) << c.name;
        EXPECT_EQ(session().statusDetail(), c.detail) << c.name;
        EXPECT_EQ(session().startButtonText(), c.button) << c.name;
    }

    // The task of another chapter, still queued: hiding this panel would cancel it.
    queuedCheck();
    // The session follows one task at a time, so attaching a second chapter keeps the first
    // chapter's task and words its status as another chapter's.
    finish(session().attach(kBook, QStringLiteral("chapter-2"), QStringLiteral("别的章节")));
    EXPECT_EQ(session().statusText(), QStringLiteral("另一章节正在排队"));
    EXPECT_EQ(session().statusDetail(), QStringLiteral("已等待 0 秒 · 收起将取消排队。"));
    correction->setStatus(correction->lastTaskId(), QStringLiteral("RUNNING"));
    pollOnce();
    EXPECT_EQ(session().statusText(), QStringLiteral("另一章节正在检查"));

    // The units change at 60 and 3600 seconds. Negative waits count as 0, and from one hour on the
    // seconds are dropped: 3661 gives 1 hour 1 minute.
    struct Wait {
        qint64 seconds;
        const char *text;
    } waits[] = {{-5, "0 秒"}, {59, "59 秒"}, {60, "1 分 0 秒"}, {3599, "59 分 59 秒"}, {3600, "1 小时 0 分"},
                 {3661, "1 小时 1 分"}};
    for (const Wait &w : waits) EXPECT_EQ(correctionQueueWait(w.seconds), QString::fromUtf8(w.text)) << w.seconds;
}

} // namespace
} // namespace correctiontest
