// The journal's pages against the fake service: the query of each listing, keeping each
// memory and day once, paging, the 64-bit snapshot, malformed replies and refusals, the
// races (a section switch, an account switch) and the read cursor.

#include "pet_journal_fixture.h"

#include "core/async.h"

#include <limits>

namespace {

using pettest::PetJournalFixture;
using Json = nlohmann::ordered_json;
using J = fake::PetJournalService;
using Query = fake::PetJournalService::Query;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PetJournalLogicTest : public PetJournalFixture {};

} // namespace

TEST_F(PetJournalLogicTest, EachListingSendsItsKindChapterCursorAndSnapshot)
{
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 40, "m2", true));
    // Scripted under the cursor "m2", so this page is served when the logic sends back the cursor
    // it got from the first reply.
    journal->page("memories", "m2", J::data({J::memory(2, "散步")}, 40, "", false));
    make();
    testenv::await(logic->load());
    EXPECT_TRUE(logic->error().isEmpty()) << logic->error().toStdString();
    // The very first request has no position yet, which is sent as an empty cursor and snapshot 0,
    // not by leaving the keys out.
    EXPECT_EQ(lastQuery(), (Query{{"kind", "memories"}, {"cursor", ""}, {"snapshot", "0"}}));
    EXPECT_EQ(coordinator.refreshes, 1);
    testenv::await(logic->load(true));
    // The next page passes the cursor and the snapshot back; it does not refresh the home.
    EXPECT_EQ(lastQuery(), (Query{{"kind", "memories"}, {"cursor", "m2"}, {"snapshot", "40"}}));
    EXPECT_EQ(coordinator.refreshes, 1);
    EXPECT_EQ(titles(), (QStringList{"1初见", "2散步"}));

    testenv::await(logic->select(QStringLiteral("stories"), QStringLiteral("spring")));
    // A new listing starts from the beginning: the cursor and the snapshot of 40 from the memories
    // must not leak into it.
    EXPECT_EQ(lastQuery(), (Query{{"kind", "stories"}, {"chapter", "spring"}, {"cursor", ""}, {"snapshot", "0"}}));
    EXPECT_EQ(logic->chapter(), QStringLiteral("spring"));
    // The kind is unchanged, but dropping the chapter makes it another listing, so a request does
    // go out.
    testenv::await(logic->select(QStringLiteral("stories")));
    EXPECT_EQ(lastQuery(), (Query{{"kind", "stories"}, {"cursor", ""}, {"snapshot", "0"}}));
    // A chapter given for another kind is not sent.
    testenv::await(logic->select(QStringLiteral("daily"), QStringLiteral("spring")));
    EXPECT_EQ(lastQuery(), (Query{{"kind", "daily"}, {"cursor", ""}, {"snapshot", "0"}}));
    EXPECT_TRUE(logic->chapter().isEmpty());

    // The same listing again, or an unknown kind: nothing is asked.
    const qsizetype asked = journal->queries.size();
    testenv::await(logic->select(QStringLiteral("daily")));
    testenv::await(logic->select(QStringLiteral("photos")));
    EXPECT_EQ(journal->queries.size(), asked);
    // The unknown kind was ignored altogether and did not become the current one.
    EXPECT_EQ(logic->kind(), QStringLiteral("daily"));
}

TEST_F(PetJournalLogicTest, RepeatedIdsAndDaysAddOnlyNewEntriesInServiceOrder)
{
    // Memory 5 comes twice within one reply, and memory 3 comes back on the next page, so both
    // ways of repeating are covered.
    journal->page("memories", "", J::data({J::memory(5, "甲"), J::memory(3, "乙"), J::memory(5, "甲二")}, 9, "n", true));
    journal->page("memories", "n", J::data({J::memory(3, "乙二"), J::memory(8, "丙"), J::memory(1, "丁")}, 9));
    journal->page("daily", "", J::data({J::day("2026-01-05", 10), J::day("2026-01-04", 0), J::day("2026-01-05", 99)}, 4, "d", true));
    journal->page("daily", "d", J::data({J::day("2026-01-04", 7), J::day("2026-01-03", 3)}, 4));
    make();
    testenv::await(logic->load());
    // The friends list lets later data replace a row; here the first version stays and "甲二" is
    // dropped.
    EXPECT_EQ(titles(), (QStringList{"5甲", "3乙"}));
    testenv::await(logic->load(true));
    // The first occurrence wins, also against an earlier entry of the same reply.
    EXPECT_EQ(titles(), (QStringList{"5甲", "3乙", "8丙", "1丁"}));
    EXPECT_FALSE(logic->hasMore());

    testenv::await(logic->select(QStringLiteral("daily")));
    testenv::await(logic->load(true));
    EXPECT_EQ(dayKeys(), (QStringList{"2026-01-05", "2026-01-04", "2026-01-03"}));
    // 10 and not 99: the repeated day in the same reply did not overwrite the first.
    EXPECT_EQ(logic->days()[0].words, 10);
    // A day with 0 words counts as present, so the 7 from the second page does not fill it in.
    EXPECT_EQ(logic->days()[1].words, 0);
    // Switching the kind emptied the list of the other section.
    EXPECT_TRUE(logic->memories().isEmpty());
}

TEST_F(PetJournalLogicTest, MoreLoadsOnlyAfterAPageThatHasMore)
{
    struct Row {
        const char *name;
        Json hasMore;
        bool asksNext;
    };
    // Only a JSON true counts. The text "true" and the number 1 are not converted, and a missing
    // key means no more pages. A null in this table stands for the missing key.
    const Row rows[] = {{"true", true, true}, {"false", false, false}, {"text", "true", false}, {"one", 1, false},
                        {"missing", Json(), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The reply carries the cursor "next" in every case, so a cursor alone is not enough to
        // load more.
        Json first = J::data({J::memory(1, "初见")}, 5, "next");
        if (row.hasMore.is_null()) first.erase("hasMore");
        else first["hasMore"] = row.hasMore;
        journal->page("memories", "", first);
        // The record of queries belongs to the fixture and outlives each logic, so the requests of
        // the previous case are cleared before counting.
        journal->queries.clear();
        make();
        // Before the first page nothing is asked.
        testenv::await(logic->load(true));
        EXPECT_TRUE(journal->queries.isEmpty());
        testenv::await(logic->load());
        EXPECT_EQ(logic->hasMore(), row.asksNext);
        testenv::await(logic->load(true));
        // Nothing is scripted for the cursor "next", which does not matter here: the request is
        // counted whatever its reply.
        EXPECT_EQ(journal->queries.size(), row.asksNext ? 2 : 1);
        logic->dispose();
    }
}

TEST_F(PetJournalLogicTest, TheSnapshotIsASixtyFourBitIntegerAsSent)
{
    struct Row {
        const char *name;
        Json snapshot;
        std::optional<qint64> read;
    };
    // 9007199254740993 is 2^53 + 1; read through a double it would become 9007199254740992. The
    // fraction 41.9 is cut to 41, not rounded. Text and null are refused instead of being read as
    // 0.
    const Row rows[] = {{"beyond a double", Json(qint64(9007199254740993LL)), 9007199254740993LL},
                        {"largest", Json(std::numeric_limits<qint64>::max()), std::numeric_limits<qint64>::max()},
                        {"fraction", Json(41.9), 41},
                        {"text", Json("12"), std::nullopt},
                        {"null", Json(), std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        journal->page("memories", "", J::data({J::memory(1, "初见")}, row.snapshot, "c", true));
        journal->page("memories", "c", J::data({J::memory(2, "再见")}, row.snapshot));
        make();
        testenv::await(logic->load());
        if (row.read) {
            EXPECT_EQ(logic->snapshot(), *row.read);
            EXPECT_TRUE(logic->error().isEmpty());
            testenv::await(logic->load(true));
            // Sent back exactly, digit for digit.
            EXPECT_EQ(lastQuery().last().second, QString::number(*row.read));
        } else {
            // A snapshot that cannot be read fails the whole first page, although its memory is
            // well formed.
            EXPECT_EQ(logic->error(), QStringLiteral("日记暂未更新"));
            EXPECT_FALSE(logic->loaded());
        }
        logic->dispose();
    }
}

TEST_F(PetJournalLogicTest, AMalformedReplyLeavesTheListsAsTheyWere)
{
    journal->page("memories", "", J::data({J::memory(1, "初见"), J::memory(2, "散步")}, 30, "n", true));
    make();
    testenv::await(logic->load());
    ASSERT_EQ(titles(), (QStringList{"1初见", "2散步"}));

    struct Row {
        const char *name;
        // Each function spoils one thing in a reply that is otherwise good, so a failure points to
        // that one check.
        std::function<void(Json &)> damage;
    };
    const Row rows[] = {
        {"no snapshot", [](Json &d) { d.erase("snapshot"); }},
        {"snapshot as text", [](Json &d) { d["snapshot"] = "31"; }},
        {"no list", [](Json &d) { d.erase("list"); }},
        {"list as object", [](Json &d) { d["list"] = Json::object(); }},
        {"no progress", [](Json &d) { d.erase("progress"); }},
        {"progress as list", [](Json &d) { d["progress"] = Json::array(); }},
        {"an entry not an object", [](Json &d) { d["list"].push_back("x"); }},
        {"data not an object", [](Json &d) { d = Json::array(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Undamaged, this reply would add memory 3 and move the snapshot to 31 and the cursor to
        // "m". Anything applied before the reply is fully checked would therefore show below.
        Json data = J::data({J::memory(3, "新的")}, 31, "m", true);
        row.damage(data);
        journal->page("memories", "n", data);
        testenv::await(logic->load(true));
        EXPECT_EQ(logic->error(), QStringLiteral("日记暂未更新"));
        EXPECT_EQ(titles(), (QStringList{"1初见", "2散步"}));
        EXPECT_EQ(logic->snapshot(), 30);
        // The cursor must stay at "n": the next case runs on the same logic and relies on asking
        // for this page again.
        EXPECT_EQ(logic->nextCursor(), QStringLiteral("n"));
        EXPECT_FALSE(logic->loading());
        // Were hasMore lost after a failure, the next load would ask for nothing and the user
        // could not try again.
        EXPECT_TRUE(logic->hasMore());
    }
    // A first page that cannot be read does not empty the listing either.
    Json broken = J::data({J::memory(9, "x")}, 50);
    broken.erase("snapshot");
    journal->page("memories", "", broken);
    // The old entries may be replaced once the new reply has been read, not when the request
    // starts.
    testenv::await(logic->load());
    EXPECT_EQ(titles(), (QStringList{"1初见", "2散步"}));
}

TEST_F(PetJournalLogicTest, RefusalsAndDroppedConnectionsSayTheJournalWasNotUpdated)
{
    struct Row {
        const char *name;
        fake::Reply reply;
    };
    // The first case is a refusal inside the service's envelope, the second an HTTP error with a
    // body that is not JSON, the third has no reply at all. All give the same text: unlike the
    // friends list, the journal does not show the service's own message.
    const Row rows[] = {{"500", fake::Reply::envelope(500, QStringLiteral("服务繁忙"))},
                        {"http 502", fake::Reply::text(502, QStringLiteral("bad gateway"))},
                        {"dropped", fake::Reply::closeConnection()}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        journal->reply("daily", "", row.reply);
        make();
        // Selecting a section also loads its first page, so no separate load is needed.
        testenv::await(logic->select(QStringLiteral("daily")));
        EXPECT_EQ(logic->error(), QStringLiteral("日记暂未更新"));
        EXPECT_FALSE(logic->loading());
        EXPECT_FALSE(logic->loaded());
        logic->dispose();
    }
    // Once the service answers, loading again clears the error.
    journal->page("daily", "", J::data({J::day("2026-01-05", 3)}, 1));
    make();
    testenv::await(logic->select(QStringLiteral("daily")));
    EXPECT_TRUE(logic->error().isEmpty());
    EXPECT_EQ(dayKeys(), QStringList{"2026-01-05"});
}

TEST_F(PetJournalLogicTest, AFirstPageDuringAPetActionAsksToRetryOnline)
{
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 3));
    coordinator.refreshResult = false; // the coordinator refuses to refresh while it acts
    make();
    // The home is refreshed before the journal is asked, so a refused refresh ends the load early,
    // with a text different from that of a failed page.
    testenv::await(logic->load());
    EXPECT_EQ(logic->error(), QStringLiteral("请联网后重试"));
    // Nothing was asked of the journal.
    EXPECT_TRUE(journal->queries.isEmpty());
    coordinator.refreshResult = true;
    testenv::await(logic->load());
    EXPECT_TRUE(logic->error().isEmpty());
    EXPECT_EQ(titles(), QStringList{"1初见"});
}

TEST_F(PetJournalLogicTest, ASectionSwitchMidRequestDropsTheOldReply)
{
    // The reply is held back until the test releases it, which keeps the first load running across
    // the switch.
    journal->reply("memories", "", fake::Reply::hold());
    journal->page("daily", "", J::data({J::day("2026-01-05", 3)}, 2));
    make();
    // Runs the load without waiting for it; awaiting it here would block, as its reply is released
    // further down.
    testenv::Running<void> first(logic->load());
    ASSERT_TRUE(service->waitForRequests(1));
    // A request that has arrived may not be in the held list yet, and first() below needs an entry
    // there.
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 5000));
    EXPECT_TRUE(logic->loading());
    // A second load while one runs does nothing.
    testenv::await(logic->load());
    EXPECT_EQ(journal->queries.size(), 1);

    // Unlike a second load, a switch does not wait for the running request or give way to it; it
    // starts its own.
    testenv::await(logic->select(QStringLiteral("daily")));
    EXPECT_EQ(dayKeys(), QStringList{"2026-01-05"});
    service->heldReplies().first()->release(
        fake::Reply::envelope(200, QStringLiteral("ok"), J::data({J::memory(1, "旧的")}, 99)));
    // The old load has to end before the checks, or they would pass simply because its reply was
    // still on the way.
    ASSERT_TRUE(first.waitDone());
    EXPECT_TRUE(logic->memories().isEmpty());
    // 2 comes from the diary page; the 99 of the late memories reply was not taken over.
    EXPECT_EQ(logic->snapshot(), 2);
    EXPECT_EQ(logic->kind(), QStringLiteral("daily"));
    EXPECT_FALSE(logic->loading());
    EXPECT_TRUE(logic->error().isEmpty());
}

TEST_F(PetJournalLogicTest, AnAccountSwitchMidRequestEmptiesTheJournalForGood)
{
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 3, "n", true));
    // The second page is the one held, so the journal already has content to lose when the account
    // changes.
    journal->reply("memories", "n", fake::Reply::hold());
    make();
    testenv::await(logic->load());
    int notices = 0;
    auto subscription = logic->listen([&] { ++notices; });
    testenv::Running<void> more(logic->load(true));
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }, 5000));
    generation = 2;
    // Assigning generation alone goes unnoticed until the logic compares it with the one it
    // started with; this call makes it do so at once, while the request is still held.
    logic->syncSession();
    EXPECT_TRUE(logic->closed());
    EXPECT_TRUE(logic->memories().isEmpty());
    // The progress belongs to the old account as much as the entries do, so it is reset with them.
    EXPECT_FALSE(logic->progress().has_value());
    EXPECT_FALSE(logic->loading());
    EXPECT_GE(notices, 2);
    service->heldReplies().first()->release(
        fake::Reply::envelope(200, QStringLiteral("ok"), J::data({J::memory(2, "旧账号")}, 9)));
    ASSERT_TRUE(more.waitDone());
    EXPECT_TRUE(logic->memories().isEmpty());
    // A reply dropped because of the switch is no failure and leaves no error text.
    EXPECT_TRUE(logic->error().isEmpty());
    // Closed for good: even back on the old generation nothing loads any more.
    generation = 1;
    const qsizetype asked = journal->queries.size();
    testenv::await(logic->load());
    testenv::await(logic->select(QStringLiteral("daily")));
    // Neither loading nor selecting sends anything: closing is not undone when the generation
    // matches again.
    EXPECT_EQ(journal->queries.size(), asked);
}

TEST_F(PetJournalLogicTest, TheReadCursorIsReportedForMemoriesOncePerLargerSnapshot)
{
    // Both memories pages carry snapshot 40 and the diary 77, so a report of 77 could only come
    // from the diary.
    journal->page("memories", "", J::data({J::memory(1, "初见")}, 40, "n", true));
    journal->page("memories", "n", J::data({J::memory(2, "散步")}, 40));
    journal->page("daily", "", J::data({J::day("2026-01-05", 3)}, 77));
    make();
    // Before a page nothing is observed.
    logic->viewed();
    EXPECT_TRUE(coordinator.observed.isEmpty());
    testenv::await(logic->load());
    logic->viewed();
    logic->viewed();
    // Two views, one report: the second finds 40 already reported. The observation is passed on
    // each time.
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});
    EXPECT_EQ(coordinator.observed, (QStringList{"diary", "diary"}));
    EXPECT_EQ(logic->readCursor(), 40);
    // The next page at the same snapshot: no second report.
    testenv::await(logic->load(true));
    logic->viewed();
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});

    // The diary is observed, but its snapshot is never reported.
    testenv::await(logic->select(QStringLiteral("daily")));
    logic->viewed();
    // 77 is larger than the 40 reported before, so it is the kind of listing and not the size that
    // holds it back.
    EXPECT_EQ(coordinator.journalCursors, QList<qint64>{40});
    // Two views after the first page, one after the next and one of the diary make 4; the view
    // before any page was not counted.
    EXPECT_EQ(coordinator.observed.size(), 4);

    // Back to the memories: reported again, and once more when the service moved on.
    testenv::await(logic->select(QStringLiteral("memories")));
    logic->viewed();
    // Switching sections forgets what was reported, so the same 40 goes out a second time.
    EXPECT_EQ(coordinator.journalCursors, (QList<qint64>{40, 40}));
    journal->page("memories", "", J::data({J::memory(3, "新的")}, 41));
    testenv::await(logic->load());
    logic->viewed();
    // This time the listing was reloaded without a switch, and 41 is sent because it is larger
    // than 40.
    EXPECT_EQ(coordinator.journalCursors, (QList<qint64>{40, 40, 41}));
}
