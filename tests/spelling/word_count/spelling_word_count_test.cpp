// Word counts reported exactly once: one table of scenarios against the fake service,
// each row a protocol, a fault, the words typed and the member's count the service must
// end with (the words typed while writing) and what the stored outbox then holds.

#include "spelling_word_count_fixture.h"

#include "utils/hive_util.h"

namespace spellingtest {
namespace {

using Mode = fake::RoomService::ReplyMode;

// Plays word-count scenarios against the fake room service: dropped connections, restarts, and
// replies that are lost, held, doubled or refused. A row's play function acts and returns the
// count the service must reach; the shared test body prepares the room and the store, runs it,
// waits for that count, flushes the outbox and only then runs the row's check. Protocol 1 rows
// look at applied differences, protocol 2 rows at numbered reports that carry a cumulative target.
// The tests at the end cover the cap on the confirmed count and a reply that overtakes a stored
// resend.
struct WordCountRow {
    // Becomes the last part of the test's name, so it must be unique and hold only letters and
    // digits.
    const char *name;
    int protocol;
    const char *mode;
    // Part of the count that play returns: the row that starts at 5 and types 2 words expects 7.
    qint64 startCount; // the member's count on the service before writing here
    // Plays the scenario; answers the service count it must end with.
    std::function<qint64(class WordCountTable &)> play;
    // What the stored outbox holds afterwards.
    std::function<void(class WordCountTable &)> check;
};

// The row's name stands for it in test listings.
void PrintTo(const WordCountRow &row, std::ostream *os)
{
    *os << row.name;
}

// The rows are lambdas outside the class and cannot reach protected members, so the fixture's
// helpers are made public here and its services are handed out through accessors.
class WordCountTable : public WordCountFixture, public ::testing::WithParamInterface<WordCountRow> {
public:
    using WordCountFixture::dropConnection;
    using WordCountFixture::reconnect;
    using WordCountFixture::restart;
    using WordCountFixture::remakeController;
    using WordCountFixture::settlesAt;
    using WordCountFixture::stored;
    using WordCountFixture::type;
    using WordCountFixture::until;
    using WordCountFixture::advance;
    using WordCountFixture::reports;
    using WordCountFixture::serviceCount;
    using WordCountFixture::startWriting;
    using WordCountFixture::spin;
    using WordCountFixture::useProtocol;
    fake::RoomService &service() { return *rooms; }
    fake::RoomChannels &channel() { return *channels; }
    SpellingLogic &controller() { return *logic; }
    QStringList &shownToasts() { return toasts; }
    // Looked at on every write, so a row can turn the failure on and off in the middle of its
    // scenario.
    bool failWrites = false;
    bool skipStart = false;
    std::function<void(WordCountTable &)> beforeStart;
};

TEST_P(WordCountTable, EndsWithTheWordsTypedWhileWriting)
{
    const WordCountRow &row = GetParam();
    runningRoom(row.protocol, row.mode, row.startCount);
    // A store that fails while the row says so.
    RoomWordCountOutboxStore store = RoomWordCountOutboxStore::settings();
    // A copy of the real writer, taken before store.write is replaced; the wrapper forwards to it.
    const auto write = store.write;
    store.write = [this, write](QString key, QString text) -> QCoro::Task<> {
        // Thrown inside a coroutine, so the failure reaches the caller when it awaits the task,
        // not at the call itself.
        if (failWrites) throw std::runtime_error("设置存储写入失败");
        QCoro::Task<> writing = write(key, text);
        co_await std::move(writing);
    };
    // Set before remakeController, so that the controller under test is made with the wrapped
    // store in place.
    SpellingLogic::hooks().outboxStore = store;
    remakeController();
    const qint64 expected = row.play(*this);
    EXPECT_TRUE(settlesAt(expected)) << "service " << serviceCount() << ", expected " << expected;
    EXPECT_EQ(serviceCount(), expected);
    // Writes to the store are asynchronous; without the flush, check could read the record from
    // before the last change.
    testenv::await(logic->flushWordCountOutbox());
    if (row.check) row.check(*this);
    EXPECT_TRUE(channels->formatFaults().isEmpty()) << channels->formatFaults().join('\n').toStdString();
}

// Starts the writing as well as typing, so a row uses it once and types its later words with
// type().
qint64 write(WordCountTable &t, int words)
{
    t.startWriting();
    t.type(words);
    return words;
}

const std::vector<WordCountRow> &wordCountRows()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid. A
    // row with nullptr as its last entry has no check of its own.
    static const std::vector<WordCountRow> rows = {
        {"P1DisconnectWhileTyping", 1, "1", 0,
         [](WordCountTable &t) {
             write(t, 3);
             EXPECT_TRUE(t.settlesAt(3));
             t.dropConnection();
             // The service still has 3 here, while the record holds the whole total: 3 + 4 = 7.
             t.type(4); // while disconnected: the stored target rises
             testenv::await(t.controller().flushWordCountOutbox());
             EXPECT_EQ(t.stored()->targetWordCount, 7);
             t.reconnect();
             return qint64(7);
         },
         [](WordCountTable &t) {
             EXPECT_EQ(t.stored()->targetWordCount, 7);
             EXPECT_FALSE(t.stored()->reportSessionId);
             // At least one difference before the drop and one after it; how the words are grouped
             // into requests is left open.
             EXPECT_EQ(t.service().appliedChanges.size() >= 2, true);
         }},
        {"P2DisconnectWhileTyping", 2, "1", 0,
         [](WordCountTable &t) {
             write(t, 3);
             EXPECT_TRUE(t.settlesAt(3));
             t.dropConnection();
             t.type(4);
             EXPECT_TRUE(t.reports().size() >= 1);
             t.reconnect();
             return qint64(7);
         },
         [](WordCountTable &t) {
             const auto outbox = t.stored();
             EXPECT_EQ(outbox->targetWordCount, 7);
             // The dropped connection does not end the report session: the first one is still in
             // use after the reconnect.
             EXPECT_EQ(outbox->reportSessionId, QStringLiteral("rs-1"));
             EXPECT_FALSE(outbox->inFlightSequence);
             // The last number issued is also the last one acknowledged, so no report is left
             // open.
             EXPECT_EQ(outbox->lastAckedSequence, outbox->lastIssuedSequence);
         }},
        {"P2QuitWithAReportUnanswered", 2, "1", 0,
         [](WordCountTable &t) {
             write(t, 3);
             EXPECT_TRUE(t.settlesAt(3));
             t.service().wordCounts.replyMode = Mode::drop; // applied, never answered
             const qsizetype applied = t.service().appliedReports.size();
             t.type(2);
             // Waits until the service has applied the report, not merely until it was sent. The
             // two words are then already counted, and the resend after the restart must not add
             // them again: 3 + 2 = 5.
             EXPECT_TRUE(t.until([&] { return t.service().appliedReports.size() == applied + 1; }));
             EXPECT_TRUE(t.stored()->inFlightSequence);
             t.service().wordCounts.replyMode = Mode::answer;
             // Taken just before the restart, so sent[before] is the first report after it and
             // sent[before - 1] the last one before it.
             const qsizetype before = t.reports().size();
             t.restart();
             EXPECT_TRUE(t.until([&] { return t.reports().size() > before; }));
             // The same report again after the restart.
             const QList<fake::WirePacket> sent = t.reports();
             const Json again = sent[before].fields;
             const Json last = sent[before - 1].fields;
             // Session, number and target must all be unchanged; a new number would make the
             // repeat look like a new report.
             EXPECT_EQ(again["reportSessionId"], last["reportSessionId"]);
             EXPECT_EQ(again["sequence"], last["sequence"]);
             EXPECT_EQ(again["targetWordCount"], last["targetWordCount"]);
             return qint64(5);
         },
         [](WordCountTable &t) {
             EXPECT_EQ(t.stored()->targetWordCount, 5);
             EXPECT_FALSE(t.stored()->inFlightSequence);
         }},
        {"P1ReplyLostThenReconciled", 1, "1", 0,
         [](WordCountTable &t) {
             t.service().wordCounts.replyMode = Mode::applyThenDropConnection;
             t.startWriting();
             t.type(1);
             EXPECT_TRUE(t.until([&] { return !Socket::instance().isReady(); }));
             // The word was counted but the client saw only the drop. It cannot tell whether the
             // difference arrived, and sending it again blindly could count it twice, so it is
             // marked uncertain.
             EXPECT_TRUE(t.controller().wordCountAccumulator().inFlightUncertain());
             t.service().wordCounts.replyMode = Mode::answer;
             t.type(2); // typed while the fate of the first word is open
             t.reconnect();
             return qint64(3);
         },
         [](WordCountTable &t) {
             EXPECT_GE(t.service().requestCount(QStringLiteral("/app/room/info")), 1);
             // Three words were typed and the service already had 1, so 2 remain to be sent.
             // Repeating the first difference would show up here as another entry or a larger one.
             EXPECT_EQ(t.service().appliedChanges, (QList<qint64>{1, 2})); // only the excess after reconciling
         }},
        {"P2DuplicateAndStaleRepliesIgnored", 2, "1", 0,
         [](WordCountTable &t) {
             t.service().wordCounts.replyMode = Mode::duplicate;
             write(t, 3);
             EXPECT_TRUE(t.settlesAt(3));
             t.service().wordCounts.replyMode = Mode::answer;
             const auto channel = t.channel().latest();
             // Two replies that must change nothing: one for a number long answered, one from a
             // session that is not ours. Taking over either would make the confirmed count 99.
             t.channel().send(channel, 1011, Json{{"reportSessionId", "rs-1"}, {"sequence", 1}, {"success", true},
                                                  {"serverWordCount", 99}, {"acceptedSequence", 1}});
             t.channel().send(channel, 1011, Json{{"reportSessionId", "rs-other"}, {"sequence", 4}, {"success", true},
                                                  {"serverWordCount", 99}, {"acceptedSequence", 4}});
             t.spin();
             EXPECT_EQ(t.controller().confirmedWordCount(), 3);
             t.type(1);
             return qint64(4);
         },
         [](WordCountTable &t) {
             EXPECT_EQ(t.stored()->targetWordCount, 4);
             EXPECT_EQ(t.controller().confirmedWordCount(), 4);
         }},
        {"P2WordsTypedDuringAnUnansweredReport", 2, "1", 0,
         [](WordCountTable &t) {
             t.service().wordCounts.replyMode = Mode::hold;
             write(t, 1);
             EXPECT_TRUE(t.until([&] { return t.reports().size() == 1; }));
             // Each word once the resend of the one before has left (a word typed while
             // the report is still being stored rides on that resend).
             for (int sent = 2; sent <= 5; ++sent) {
                 // Ends with five reports on the wire, the first and four resends, while the four
                 // new words stay local.
                 t.type(1);
                 EXPECT_TRUE(t.until([&] { return t.reports().size() == sent; }));
             }
             for (const auto &report : t.reports()) { // each word sends the same report again
                 EXPECT_EQ(report.fields["sequence"], 1);
                 EXPECT_EQ(report.fields["targetWordCount"], 1);
             }
             t.service().wordCounts.replyMode = Mode::answer;
             t.service().releaseWordCountReplies();
             return qint64(5);
         },
         [](WordCountTable &t) {
             // After the reply: the service's count plus the words typed meanwhile, as a new report.
             EXPECT_EQ(t.reports().last().fields["sequence"], 2);
             EXPECT_EQ(t.reports().last().fields["targetWordCount"], 5);
             EXPECT_EQ(t.stored()->targetWordCount, 5);
         }},
        {"P2EachWordWhileUnansweredRestartsTheTimer", 2, "1", 0,
         [](WordCountTable &t) {
             t.service().wordCounts.replyMode = Mode::drop;
             write(t, 1);
             EXPECT_TRUE(t.until([&] { return t.reports().size() == 1; }));
             t.advance(10'000);
             t.type(1); // the same report, the 15 s start again
             EXPECT_TRUE(t.until([&] { return t.reports().size() == 2; }));
             // The first report is now 24.999 s old but the resend only 14.999 s. A timer left
             // running from the first report would have fired 5 s into this step and made a third
             // report.
             t.advance(14'999);
             t.spin();
             EXPECT_EQ(t.reports().size(), 2);
             t.advance(1);
             EXPECT_TRUE(t.until([&] { return t.reports().size() == 3; }));
             EXPECT_EQ(t.reports()[2].fields["sequence"], 1);
             t.service().wordCounts.replyMode = Mode::answer;
             // The next timed resend is answered, which lets the second word follow in a report of
             // its own.
             t.advance(15'000);
             return qint64(2);
         },
         nullptr},
        {"P2SessionExpired", 2, "1", 0,
         [](WordCountTable &t) {
             write(t, 2);
             EXPECT_TRUE(t.settlesAt(2));
             t.service().expireSessions();
             t.type(3);
             return qint64(5);
         },
         [](WordCountTable &t) {
             // The expired session and the one opened to replace it; the new session goes on from
             // the old count, 2 + 3 = 5.
             EXPECT_EQ(t.service().sessions().size(), 2);
             EXPECT_EQ(t.stored()->reportSessionId, QStringLiteral("rs-2"));
         }},
        {"P2NotEnabledThenProtocolOneUntilTheNextLogin", 2, "1", 0,
         [](WordCountTable &t) {
             write(t, 2);
             EXPECT_TRUE(t.settlesAt(2));
             // The error is queued for one report only, so just the next one is refused.
             t.service().wordCounts.nextReportErrors.push_back({QStringLiteral("NOT_ENABLED"), false, QString()});
             t.type(3);
             EXPECT_TRUE(t.settlesAt(5));
             EXPECT_FALSE(Socket::instance().supportsWordCountV2());
             const qsizetype v2 = t.reports().size();
             t.type(1);
             EXPECT_TRUE(t.settlesAt(6));
             EXPECT_EQ(t.reports().size(), v2); // protocol 1 on this connection
             qint64 differences = 0;
             for (qint64 change : t.service().appliedChanges) differences += change;
             // 3 + 1: the first two words went out as a protocol 2 report and so are not among the
             // differences.
             EXPECT_EQ(differences, 4); // the refused report's words and the next word, as differences
             t.dropConnection();
             t.reconnect();
             // The fallback belongs to the connection, so a new login offers protocol 2 again.
             EXPECT_TRUE(Socket::instance().supportsWordCountV2());
             t.type(1);
             EXPECT_TRUE(t.until([&] { return t.reports().size() > v2; }));
             return qint64(7);
         },
         nullptr},
        {"P2ParticipantFinishedInAChallengeRoom", 2, "3", 0,
         [](WordCountTable &t) {
             write(t, 2);
             EXPECT_TRUE(t.settlesAt(2));
             t.service().wordCounts.nextReportErrors.push_back({QStringLiteral("PARTICIPANT_FINISHED"), false, QString()});
             t.type(1);
             EXPECT_TRUE(t.until([&] { return !t.controller().canReportWordCount(); }));
             const qsizetype sent = t.reports().size();
             t.type(2); // the personal challenge is over: nothing more is reported
             // One full retry period, to show that no timer brings the refused report back.
             t.advance(15'000);
             t.spin();
             EXPECT_EQ(t.reports().size(), sent);
             // Neither the refused word nor the two typed after it are counted.
             return qint64(2);
         },
         [](WordCountTable &t) {
             // The record is gone from the store as well as from memory, so a restart would find
             // nothing to send.
             EXPECT_FALSE(t.stored());
             EXPECT_FALSE(t.controller().wordCountOutbox());
             EXPECT_EQ(t.controller().finishedChallengeRoomId(), 17);
             EXPECT_EQ(t.controller().personalChallengeStatus(), QStringLiteral("2"));
         }},
        {"P2ParticipantFinishedInAWordRaceOnlyStopsTheTimer", 2, "1", 0,
         [](WordCountTable &t) {
             // Queued before the first word, so the very first report is refused. Unlike in the
             // challenge room above, the report stays in flight and reporting stays possible.
             t.service().wordCounts.nextReportErrors.push_back({QStringLiteral("PARTICIPANT_FINISHED"), false, QString()});
             write(t, 1);
             EXPECT_TRUE(t.until([&] { return t.reports().size() == 1; }));
             t.spin();
             EXPECT_TRUE(t.controller().canReportWordCount());
             EXPECT_TRUE(t.controller().wordCountOutbox()->inFlightSequence); // still in flight
             // Twice the 15 s retry period.
             t.advance(30'000);
             t.spin();
             EXPECT_EQ(t.reports().size(), 1); // no timer
             // The queued error is used up, so this resend is accepted and the second word can
             // follow: 2 in all.
             t.type(1);                        // the next word sends it again
             return qint64(2);
         },
         nullptr},
        {"AnOlderRecordIsTakenOverWithTheServiceCount", 2, "1", 5,
         [](WordCountTable &t) {
             // Put in place before the writing starts, so that the controller finds it then. It
             // has no cumulativeInput entry, which marks it as the older kind, and it claims a
             // report in flight with a target of 3.
             testenv::await(HiveUtil().setString(QStringLiteral("roomWordCountOutboxV2:7"),
                 QStringLiteral(R"({"schemaVersion":1,"userId":7,"roomId":17,"deviceUuid":"dev-A","targetWordCount":3,)"
                                R"("reportSessionId":"old","lastIssuedSequence":2,"lastAckedSequence":1,)"
                                R"("inFlightSequence":2,"inFlightTargetWordCount":3,"updatedAt":1})")));
             t.startWriting();
             t.spin();
             const auto migrated = t.controller().wordCountOutbox();
             EXPECT_TRUE(migrated && migrated->cumulativeInput);
             // The service's 5 replaces the stored 3, and the old session and its open report are
             // dropped with it.
             EXPECT_EQ(migrated->targetWordCount, 5);
             EXPECT_FALSE(migrated->reportSessionId);
             EXPECT_TRUE(t.reports().isEmpty()); // nothing above the service's count
             t.type(2);
             return qint64(7);
         },
         [](WordCountTable &t) { EXPECT_EQ(t.stored()->targetWordCount, 7); }},
        {"ARecordOfAnotherRoomOrDeviceIsDeleted", 2, "1", 0,
         [](WordCountTable &t) {
             // The record names room 99 while the user writes in room 17; its 30 words must not be
             // credited here.
             testenv::await(HiveUtil().setString(QStringLiteral("roomWordCountOutboxV2:7"),
                 QStringLiteral(R"({"schemaVersion":1,"userId":7,"roomId":99,"deviceUuid":"dev-A","targetWordCount":30,)"
                                R"("cumulativeInput":true})")));
             t.startWriting();
             testenv::await(t.controller().flushWordCountOutbox());
             EXPECT_FALSE(t.stored());
             t.restart(); // and one of another device
             // Written between two restarts, so that the second one finds it. Here the room
             // matches and only the device differs.
             testenv::await(HiveUtil().setString(QStringLiteral("roomWordCountOutboxV2:7"),
                 QStringLiteral(R"({"schemaVersion":1,"userId":7,"roomId":17,"deviceUuid":"dev-B","targetWordCount":30,)"
                                R"("cumulativeInput":true})")));
             t.restart();
             testenv::await(t.controller().flushWordCountOutbox());
             EXPECT_FALSE(t.stored());
             EXPECT_TRUE(t.reports().isEmpty());
             return qint64(0);
         },
         nullptr},
        {"ASettingsStoreFailureSendsNothingUntilTheRetrySucceeds", 2, "1", 0,
         [](WordCountTable &t) {
             // Set before the first word, so that no write succeeds before the failure is lifted.
             t.failWrites = true;
             testenv::LogCapture log;
             write(t, 2);
             // Lets the retry run once while the store still fails, so a report slipping out on
             // the retry would be seen too.
             t.advance(15'000);
             t.spin();
             EXPECT_TRUE(t.reports().isEmpty()); // never before the target is on disk
             EXPECT_TRUE(log.contains(QStringLiteral("保存拼字房字数补报缓存失败: ")));
             t.failWrites = false;
             // The next retry stores the target first and then sends it; no further typing is
             // needed.
             t.advance(15'000);
             return qint64(2);
         },
         [](WordCountTable &t) { EXPECT_EQ(t.stored()->targetWordCount, 2); }},
        {"P1RefusedWordsLeaveTheTotal", 1, "1", 0,
         [](WordCountTable &t) {
             t.service().wordCounts.refusal = QStringLiteral("本轮字数异常");
             write(t, 1);
             EXPECT_TRUE(t.until([&] { return t.shownToasts().contains(QStringLiteral("本轮字数异常")); }));
             return qint64(0);
         },
         [](WordCountTable &t) {
             // The refused word leaves both the running total and the stored target. If either
             // kept it, a later reconciliation would find one word too many and send it again.
             EXPECT_EQ(t.controller().wordCountAccumulator().cumulativeWordCount(), 0);
             EXPECT_EQ(t.stored()->targetWordCount, 0);
         }},
    };
    return rows;
}

// Names each case after its row, as in
// Rows/WordCountTable.EndsWithTheWordsTypedWhileWriting/P2SessionExpired, so a single scenario can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rows, WordCountTable, ::testing::ValuesIn(wordCountRows()),
                         [](const ::testing::TestParamInfo<WordCountRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace spellingtest

namespace spellingtest {
namespace {

TEST_F(WordCountFixture, TheConfirmedDifferenceNeverExceedsTwoToTheThirtyOne)
{
    runningRoom(1);
    startWriting();
    logic->syncChangedLength(3'000'000'000LL); // held in 64 bits on the way
    // Both conditions are needed: before the report leaves, there is no difference in flight
    // either.
    ASSERT_TRUE(until([&] { return !logic->wordCountAccumulator().inFlightDelta() && serviceCount() > 0; }));
    EXPECT_EQ(serviceCount(), 3'000'000'000LL);
    // Only the client's confirmed count is capped; the service keeps the full 3,000,000,000.
    EXPECT_EQ(logic->confirmedWordCount(), SpellingLogic::kMaxConfirmedWordCount);
    EXPECT_EQ(SpellingLogic::kMaxConfirmedWordCount, 2'147'483'648LL);
}


// Writes to the settings store wait while the gate is shut.
struct OutboxWriteGate {
    // Read once when a write begins: a write that starts with the gate open does not wait, even if
    // the gate shuts later.
    bool shut = false;
    core::Completer<void> opened;
};

// A free function taking everything by value, so that the gate, the writer and the texts live in
// the coroutine's frame while it waits. The captures of a lambda coroutine would live in the
// lambda object instead.
QCoro::Task<> gatedOutboxWrite(std::shared_ptr<OutboxWriteGate> gate,
                               std::function<QCoro::Task<>(QString, QString)> write, QString key, QString text)
{
    if (gate->shut) {
        const core::Completer<void> opened = gate->opened;
        co_await opened;
    }
    QCoro::Task<> writing = write(key, text);
    co_await std::move(writing);
}

// A reply to the report in flight arrives while the resend of that report is still being
// stored: what leaves afterwards is the report the outbox then holds, never an emptied one.
// The reply accepts the report, or says the session expired.
class ReplyWhileTheReportIsStored : public WordCountFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplyWhileTheReportIsStored, SendsTheCurrentReport)
{
    const bool expire = GetParam();
    runningRoom(2);
    auto gate = std::make_shared<OutboxWriteGate>();
    RoomWordCountOutboxStore store = RoomWordCountOutboxStore::settings();
    // The capture copies the real writer before the assignment replaces it.
    store.write = [gate, write = store.write](QString key, QString text) {
        return gatedOutboxWrite(gate, write, key, text);
    };
    SpellingLogic::hooks().outboxStore = store;
    // Removes the gated store from the shared hooks on every way out, including a failed ASSERT.
    const auto plainStore = qScopeGuard([] { SpellingLogic::hooks().outboxStore.reset(); });
    remakeController();
    startWriting();
    // The gate is still open here, so the first report is stored and sent, and then stays
    // unanswered.
    rooms->wordCounts.replyMode = fake::RoomService::ReplyMode::hold;
    type(1);
    ASSERT_TRUE(until([&] { return reports().size() == 1; }));

    // Shut only after the first report has left, so that the resend alone is caught between being
    // stored and being sent.
    gate->shut = true;
    type(1); // the same report again, waiting for the store
    rooms->wordCounts.replyMode = fake::RoomService::ReplyMode::answer;
    if (expire) {
        rooms->expireSessions();
        // Refuses the report by hand while its resend waits; the reply held by the service is not
        // released in this case.
        channels->send(channels->latest(), 1011,
                       Json{{"reportSessionId", "rs-1"}, {"sequence", 1}, {"success", false},
                            {"errorCode", "SESSION_EXPIRED"}});
        // Waits for the session id to be cleared. This is the state in which a resend prepared
        // earlier would have nothing valid to carry.
        ASSERT_TRUE(until([&] { return logic->wordCountOutbox() && !logic->wordCountOutbox()->reportSessionId; }));
    } else {
        rooms->releaseWordCountReplies();
        // The held reply has confirmed the first word, so the waiting resend is out of date and
        // only the second word is still to be reported.
        ASSERT_TRUE(until([&] { return logic->confirmedWordCount() == 1; }));
    }
    // Cleared before the waiting write is released, so that writes starting from here on go
    // straight through.
    gate->shut = false;
    gate->opened.complete();

    EXPECT_TRUE(settlesAt(2)) << "service " << serviceCount();
    for (const fake::WirePacket &report : reports()) {
        // A missing field reads as 0 or as an empty text, so an emptied report fails these checks
        // just as a wrong one does.
        EXPECT_GE(report.fields.value("sequence", 0), 1) << report.fields.dump();
        EXPECT_GE(report.fields.value("targetWordCount", 0), 1) << report.fields.dump();
        EXPECT_FALSE(report.fields.value("reportSessionId", std::string()).empty()) << report.fields.dump();
    }
    EXPECT_TRUE(channels->formatFaults().isEmpty()) << channels->formatFaults().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyWhileTheReportIsStored, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "SessionExpired" : "Accepted");
                         });

} // namespace
} // namespace spellingtest
