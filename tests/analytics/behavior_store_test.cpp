// Behaviour records and their queue: validity, the installation identifier, the queue
// file's limits and pruning, and the signed upload against the fake service.

#include "analytics_fixture.h"

#include "data/analytics/behavior_record.h"
#include "data/analytics/behavior_store.h"
#include "data/analytics/behavior_transport.h"
#include "data/http/http_client.h"
#include "utils/format_error.h"

#include "core/async.h"
#include "core/worker_task.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <mutex>

using analyticstest::AnalyticsFixture;
using Json = nlohmann::ordered_json;

namespace {

// Shared by the tests in this binary and never set back, so a record's id depends on what ran
// before it. Tests read ids from the records and don't spell them out.
int g_next = 0;

// Builds a record that is valid as long as the caller's times and value fit its action. The id is
// the next counter value as 32 lower-case hex digits padded with zeros, so the tenth record ends
// in "a" and no two records share an id. Login state is 0 and the version 1.0.0.
BehaviorRecord rec(QString action, qint64 startedAt, qint64 endedAt, qint64 value, QString feature = {})
{
    // The feature has to suit the action, or the record would be refused when read back: "app"
    // goes with "active", "writing" with "stay_ms", and "memo" with anything else, which here
    // means "visit".
    if (feature.isEmpty())
        feature = action == QLatin1String("active") ? QStringLiteral("app")
                  : action == QLatin1String("stay_ms") ? QStringLiteral("writing")
                                                       : QStringLiteral("memo");
    return BehaviorRecord{QStringLiteral("%1").arg(++g_next, 32, 16, QLatin1Char('0')), feature, action,
                          QStringLiteral("1.0.0"), startedAt, endedAt, 0, value};
}

// The store is opened on this same path, so files put here before open() are what it finds, and
// files read here are what it left.
QString folder()
{
    return QDir(testenv::testRoot()).filePath(QStringLiteral("behavior-v1"));
}

// Replaces the whole file, creating the folder if needed. It returns void because ASSERT_TRUE
// needs that; a failed open ends only this helper, and the calling test carries on. The file is
// closed on return, so a store opened next sees all the bytes.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder());
    QFile f(QDir(folder()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both come back as empty bytes, so comparing with "[]" also
// proves that the file exists.
QByteArray readFile(const QString &name)
{
    QFile f(QDir(folder()).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(BehaviorRecordTest, OnlyRecordsThatKeepEveryRuleAreRead)
{
    // The stay lasts 11000 - 1000 = 10,000 ms and claims 11,000 ms, which is accepted: the value
    // may exceed the elapsed time by up to one second.
    const Json good{{"id", std::string(32, 'a')}, {"feature", "writing"}, {"action", "stay_ms"},
                    {"appVersion", "1.2.3+4"}, {"startedAt", 1000},  {"endedAt", 11000},
                    {"loginState", 1},          {"value", 11000}};
    ASSERT_TRUE(BehaviorRecord::fromStored(good).has_value());
    // ordered_json keeps insertion order, so comparing the dumped text checks the order of the
    // keys on the wire as well as their values.
    EXPECT_EQ(BehaviorRecord::fromStored(good)->toWire().dump(), good.dump());

    struct Case {
        const char *why;
        std::function<void(Json &)> change;
    };
    // Where one change would break a second rule too, the case adjusts the other fields so that
    // only the named rule is at stake. "Ends before it starts" lowers the value to 1, and "an
    // active mark of 2" makes both times equal. The minute case runs from 1000 to 61001, which is
    // 60,001 ms.
    const std::vector<Case> broken{
        {"a 10 s stay of 11,001 ms", [](Json &j) { j["value"] = 11001; }},
        {"an id with upper case", [](Json &j) { j["id"] = std::string(31, 'a') + "A"; }},
        {"an id of 31", [](Json &j) { j["id"] = std::string(31, 'a'); }},
        {"stay_ms for memo", [](Json &j) { j["feature"] = "memo"; }},
        {"an unknown feature", [](Json &j) { j["feature"] = "shop"; }},
        {"a version with a space", [](Json &j) { j["appVersion"] = "1.0 beta"; }},
        {"a version of 41", [](Json &j) { j["appVersion"] = std::string(41, '1'); }},
        {"login state 2", [](Json &j) { j["loginState"] = 2; }},
        {"value 0", [](Json &j) { j["value"] = 0; }},
        {"ends before it starts", [](Json &j) { j["endedAt"] = 500; j["value"] = 1; }},
        {"longer than a minute", [](Json &j) { j["endedAt"] = 61001; }},
        {"a text number", [](Json &j) { j["startedAt"] = "1000"; }},
        {"no value", [](Json &j) { j.erase("value"); }},
        {"an active mark of 2", [](Json &j) { j["feature"] = "app"; j["action"] = "active"; j["value"] = 2; j["endedAt"] = 1000; }},
        {"an active mark with two times", [](Json &j) { j["feature"] = "app"; j["action"] = "active"; j["value"] = 1; }},
        {"a visit to app", [](Json &j) { j["feature"] = "app"; j["action"] = "visit"; j["value"] = 1; j["endedAt"] = 1000; }},
    };
    for (const Case &c : broken) {
        // Each case starts from a fresh copy, so changes don't pile up.
        Json j = good;
        c.change(j);
        EXPECT_FALSE(BehaviorRecord::fromStored(j).has_value()) << c.why;
    }
    Json kept = good;
    // With 11,001 refused above, this fixes the exact edge of the allowance.
    kept["value"] = 11000;
    EXPECT_TRUE(BehaviorRecord::fromStored(kept).has_value());
    // The pair is judged as a whole: "pet" is a known feature, yet it takes "visit" and not
    // "stay".
    EXPECT_TRUE(BehaviorActions::accepts(QStringLiteral("pet"), QStringLiteral("visit")));
    EXPECT_FALSE(BehaviorActions::accepts(QStringLiteral("pet"), QStringLiteral("stay")));
}

TEST_F(AnalyticsFixture, TheStoreKeepsItsIdentifierAndReplacesABadOne)
{
    struct Case {
        const char *why;
        QByteArray content;
        bool kept;
    };
    // 32 lower-case hex digits, the only form of the four below that survives opening.
    const QByteArray id(32, 'c');
    // The line-end case shows that the content isn't trimmed before it is checked: one extra byte
    // is enough to have the identifier replaced.
    for (const Case &c : {Case{"a good one", id, true}, Case{"with a line end", id + '\n', false},
                          Case{"upper case", QByteArray(32, 'C'), false}, Case{"too short", QByteArray(31, 'c'), false}}) {
        writeFile(QStringLiteral("installation.id"), c.content);
        // Stands for a write that was cut short. Opening must remove it and must not take its
        // content for the queue.
        writeFile(QStringLiteral("queue.tmp"), "half");
        BehaviorStore store(folder(), [this] { return vt->nowMs(); });
        testenv::await(store.open());
        // Compares two booleans: the identifier equals the old one exactly when the case says it
        // is kept.
        EXPECT_EQ(store.installationId() == QString::fromLatin1(id), c.kept) << c.why;
        // A replacement has to reach the disk during open(), or the next start would make up yet
        // another identifier.
        EXPECT_EQ(readFile(QStringLiteral("installation.id")), store.installationId().toLatin1()) << c.why;
        EXPECT_EQ(store.installationId().size(), 32);
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("queue.tmp")))) << c.why;
        EXPECT_EQ(readFile(QStringLiteral("queue.json")), QByteArray("[]")) << c.why;
    }
}

TEST_F(AnalyticsFixture, TheQueueFileIsReadWithinItsLimitsAndPrunedStayRecordsFirst)
{
    // Read once and captured by value below, so record ages and the prune limits are measured from
    // the same instant in all three blocks.
    const qint64 now = vt->nowMs();
    // An oversized queue is ignored and overwritten.
    writeFile(QStringLiteral("queue.json"), "[" + QByteArray(600'000, ' ') + "]");
    {
        BehaviorStore store(folder(), [now] { return now; });
        testenv::await(store.open());
        EXPECT_TRUE(store.records().isEmpty());
        // Opening alone rewrites the file, from 600,002 bytes of brackets and spaces down to two.
        EXPECT_EQ(readFile(QStringLiteral("queue.json")), QByteArray("[]"));
    }
    // Invalid entries dropped one by one; a 25-hour-old record goes at the first prune.
    Json list = Json::array();
    // Kept: an active mark has equal times and the value 1. The next two entries each break one of
    // those rules.
    list.push_back(rec(QStringLiteral("active"), now - 1000, now - 1000, 1).toWire());
    list.push_back(rec(QStringLiteral("active"), now - 1000, now - 999, 1).toWire());
    list.push_back(rec(QStringLiteral("active"), now - 1000, now - 1000, 2).toWire());
    // Kept: 10,000 ms plus the one second of allowance. The entry after it is one millisecond over
    // and is dropped.
    list.push_back(rec(QStringLiteral("stay_ms"), now - 20'000, now - 10'000, 11'000).toWire());
    list.push_back(rec(QStringLiteral("stay_ms"), now - 20'000, now - 10'000, 11'001).toWire());
    // Well formed, so it passes the reading rules and is removed for its age alone.
    list.push_back(rec(QStringLiteral("visit"), now - 25 * 3'600'000LL, now - 25 * 3'600'000LL, 1).toWire());
    writeFile(QStringLiteral("queue.json"), QByteArray::fromStdString(list.dump()));
    {
        BehaviorStore store(folder(), [now] { return now; });
        testenv::await(store.open());
        ASSERT_EQ(store.records().size(), 2);
        // The stay started 20 s ago and the active mark 1 s ago, so their order is the reverse of
        // that in the file.
        EXPECT_EQ(store.records().at(0).action, QStringLiteral("stay_ms")); // oldest first
        EXPECT_EQ(store.records().at(1).action, QStringLiteral("active"));
    }

    // 1600 records, 50 of them writing time: those go first, then the 50 oldest marks.
    {
        // Clears what the block above left behind; its two records would upset the counts below.
        QDir(folder()).removeRecursively();
        BehaviorStore store(folder(), [now] { return now; });
        testenv::await(store.open());
        QList<BehaviorRecord> many;
        for (int i = 0; i < 1600; ++i) {
            // One record per second, starting an hour ago. The last begins at now - 2,001,000 ms,
            // so none is near the age limit and only the count limit can remove anything.
            const qint64 t = now - 3'600'000 + i * 1000;
            many.append(i % 32 == 0 ? rec(QStringLiteral("stay_ms"), t, t + 500, 400)
                                    : rec(QStringLiteral("visit"), t, t, 1));
        }
        // Multiples of 32 below 1600 number exactly 50. The index worked out below rests on this
        // figure.
        ASSERT_EQ(std::count_if(many.begin(), many.end(), [](const auto &r) { return r.action == QLatin1String("stay_ms"); }), 50);
        // All 50 stays go, then the 50 oldest marks (1–31 and 33–51).
        const qint64 firstKept = many.at(52).startedAt;
        // All 1600 arrive in one call, so a single prune must remove 100 records in the right
        // order.
        testenv::await(store.append(many));
        ASSERT_EQ(store.records().size(), 1500);
        for (const auto &r : store.records()) EXPECT_NE(r.action, QStringLiteral("stay_ms"));
        EXPECT_EQ(store.records().first().startedAt, firstKept);
        // The file must hold the pruned queue, not the 1600 records handed in.
        EXPECT_EQ(Json::parse(readFile(QStringLiteral("queue.json")).toStdString()).size(), 1500u);
        // A batch is capped at 100, and taking it removes nothing: records leave the queue only
        // through acknowledge().
        const QList<BehaviorRecord> batch = testenv::await(store.batch());
        EXPECT_EQ(batch.size(), 100);
        // Acknowledged ones leave; unknown ids change nothing.
        QSet<QString> ids;
        for (const auto &r : batch) ids.insert(r.id);
        // The counter behind rec() never gets this far, so the id is certain to be unknown. Of the
        // 101 ids passed, 100 match, and 1500 - 100 = 1400.
        ids.insert(QString(32, QLatin1Char('f')));
        testenv::await(store.acknowledge(ids));
        EXPECT_EQ(store.records().size(), 1400);
    }
}

// The queue is flushed to the disk off the UI thread; changes that overlap while a write
// is under way leave the newest queue on the disk, never an older one.
TEST_F(AnalyticsFixture, TheQueueIsWrittenOnAWorkerAndOverlappingChangesKeepTheNewest)
{
    const qint64 now = vt->nowMs();
    QList<Qt::HANDLE> writers;
    // The probe may be called from a worker thread while the test's own thread is running, so the
    // list needs a lock.
    std::mutex seen;
    core::setWorkerProbe([&](const char *what) {
        // The probe also hears of other worker tasks; only the queue's writes count here.
        if (what && QByteArray(what) == "analytics.queue") {
            const std::lock_guard<std::mutex> lock(seen);
            writers << QThread::currentThreadId();
        }
    });
    BehaviorStore store(folder(), [now] { return now; });
    testenv::await(store.open());
    bool firstDone = false;
    bool secondDone = false;
    // The lambda captures nothing because a coroutine can outlive its closure. The records are
    // passed by value and live in the coroutine frame; the store and the flag are references to
    // locals, so both runs must finish before the test ends.
    const auto run = [](BehaviorStore &s, QList<BehaviorRecord> records, bool &done) -> QCoro::Task<> {
        co_await s.append(std::move(records));
        done = true;
    };
    // Started without waiting, so the second append below can begin while the first is still
    // writing.
    core::spawnDetached(run(store, {rec(QStringLiteral("visit"), now - 10, now - 10, 1)}, firstDone),
                        QStringLiteral("test"));
    core::spawnDetached(run(store, {rec(QStringLiteral("visit"), now - 5, now - 5, 1)}, secondDone),
                        QStringLiteral("test"));
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return firstDone && secondDone; }));
    // The probe refers to locals of this test and must be gone before they are.
    core::setWorkerProbe({});
    // If the first append's write landed last, the file would hold one record instead of two.
    EXPECT_EQ(Json::parse(readFile(QStringLiteral("queue.json")).toStdString()).size(), 2u);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("queue.tmp"))));
    // Without this the loop below would pass even if no write had been seen.
    ASSERT_FALSE(writers.isEmpty());
    for (Qt::HANDLE thread : writers) EXPECT_NE(thread, QThread::currentThreadId()) << "not on the UI thread";
}

TEST_F(AnalyticsFixture, TheTransportSignsItsBodyAndAcknowledgesOnlyWhatItSent)
{
    const qint64 now = vt->nowMs();
    BehaviorTransport transport;
    QList<BehaviorRecord> batch{rec(QStringLiteral("active"), now, now, 1), rec(QStringLiteral("visit"), now, now, 1)};
    // The service discards the second record. It still counts as settled, because sending it again
    // would change nothing.
    analytics->discardIds.insert(batch.at(1).id);
    // The reply also names an id that was never sent and repeats one that was. The result must be
    // cut down to the ids in the batch.
    analytics->extraAcknowledged = {QString(32, QLatin1Char('e')), batch.at(0).id};
    const QSet<QString> done = testenv::await(transport.send(QString(32, QLatin1Char('d')), 3, batch));
    EXPECT_EQ(done, (QSet<QString>{batch.at(0).id, batch.at(1).id}));
    ASSERT_EQ(analytics->behaviorBatches().size(), 1);
    EXPECT_TRUE(analytics->behaviorBatches().first().signatureValid);
    const Json body = analytics->behaviorBatches().first().body;
    // 37 characters up to the opening quote, 32 for the identifier and 2 for the closing quote and
    // comma make 71. The text is compared because the order of the keys matters here.
    EXPECT_EQ(body.dump().substr(0, 71),
              std::string(R"({"schemaVersion":1,"installationId":")") + std::string(32, 'd') + "\",");
    EXPECT_EQ(body["platform"], 3);
    // Behaviour uploads carry no account token; the signature alone vouches for the body.
    EXPECT_EQ(service->lastRequest().header("Authorization"), std::nullopt);

    // A wrong key is refused by the service: the send fails and nothing is settled.
    testenv::await(HiveUtil().setString(QStringLiteral("behaviorSigningKey"), QStringLiteral("another-key")));
    EXPECT_THROW(testenv::await(transport.send(QString(32, QLatin1Char('d')), 3, batch)), HttpClientException);
    // The fake service records the batch before refusing it, so last() is the one signed with the
    // wrong key.
    EXPECT_FALSE(analytics->behaviorBatches().last().signatureValid);
    // Put back, or the sends below would fail on the signature before their replies were looked
    // at.
    testenv::await(HiveUtil().setString(QStringLiteral("behaviorSigningKey"), QString::fromLatin1(analyticstest::kBehaviorKey)));

    // Replies not as agreed, and a body over 64 KiB.
    struct Case {
        Json reply;
        const char *message;
    };
    // The first two replies fail as an envelope, by status or by missing data. The third has a
    // sound envelope but only the acknowledged list inside, so it gets as far as the
    // acknowledgement check and gives the other message.
    for (const Case &c : {Case{Json{{"status", 500}, {"data", Json::object()}}, "behavior response"},
                          Case{Json{{"status", 200}}, "behavior response"},
                          Case{Json{{"status", 200}, {"data", {{"acknowledged", Json::array()}}}}, "behavior acknowledgement"}}) {
        analytics->behaviorReply = c.reply;
        try {
            testenv::await(transport.send(QString(32, QLatin1Char('d')), 3, batch));
            // Reached only if send() returns normally. It marks the failure without ending the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.message;
        } catch (const FormatError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    analytics->behaviorReply.reset();
    QList<BehaviorRecord> big;
    // 500 records are five times what the store hands out in a batch, so the transport is given
    // them directly to reach its own limit.
    for (int i = 0; i < 500; ++i) big.append(rec(QStringLiteral("visit"), now, now, 1));
    const qsizetype requests = service->requests().size();
    try {
        testenv::await(transport.send(QString(32, QLatin1Char('d')), 3, big));
        ADD_FAILURE() << "a 70 kB body was sent";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("behavior batch size"));
    }
    // The same count as before proves that the size is checked before any request is made.
    EXPECT_EQ(service->requests().size(), requests);
}
