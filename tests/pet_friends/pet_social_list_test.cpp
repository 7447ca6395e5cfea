// The friends list and the visitor records against the fake service: paging and
// `hasMore`, keeping each friend or record once, the query of each tab, the read cursor,
// malformed pages and refusals, and the races: a newer first page, a session change.

#include "fake_pet_coordinator.h"
#include "pet_writing/pet_writing_fixture.h"

#include "core/async.h"
#include "pages/pet/friends/pet_social_list_logic.h"

#include <QUrlQuery>

namespace {

using Json = nlohmann::ordered_json;

// Every row gets the same avatar and petName, so tests tell rows apart by userId and nick. open is
// left to the caller because a later page may change it for a friend already listed.
Json friendRow(qint64 userId, const char *nick, bool open = true)
{
    return Json{{"userId", userId}, {"nick", nick}, {"avatar", ""}, {"open", open}, {"petName", "小墨"}};
}

// Ids run on from firstId, so friendsPage(21, 20, 45) holds 21 to 40. The total is independent of
// count; pages meant to add up must not overlap, or merging by id would leave fewer rows than the
// counts suggest.
Json friendsPage(qint64 firstId, int count, qint64 total)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back(friendRow(firstId + i, "友"));
    return Json{{"list", list}, {"total", total}};
}

class PetSocialListTest : public pettest::PetWritingFixture {
protected:
    void SetUp() override
    {
        PetWritingFixture::SetUp();
        // Both routes share one handler, which looks the reply up when the request arrives, so a
        // test may script or replace a page between two loads. A page with no script gets an empty
        // list with total 0 and not an error.
        for (const char *path : {"/app/pet/social/friends", "/app/pet/social/history"}) {
            const QString route = QString::fromLatin1(path);
            service->route("GET", route, [this, route](const fake::Request &request) {
                // Recorded before the lookup, so a request for an unscripted page is counted too.
                queries.append({route, request.query});
                const int page = request.queryValue(QStringLiteral("page")).value_or(QString()).toInt();
                const auto found = replies.find(route + QLatin1Char('#') + QString::number(page));
                if (found != replies.end()) return found.value();
                return fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"list", Json::array()}, {"total", 0}});
            });
        }
        coordinator.homeValue = FakePetCoordinator::hatched(10);
    }
    void TearDown() override
    {
        // The logic holds a pointer to the coordinator and a closure over this fixture, so it is
        // disposed and released while both still exist, ahead of the base teardown. In a test that
        // made none the pointer is null.
        if (logic) logic->dispose();
        logic.reset();
        PetWritingFixture::TearDown();
    }
    void script(const char *path, int page, const fake::Reply &reply)
    {
        // The key is the path and the page, such as "/app/pet/social/friends#2". Scripting the
        // same page again replaces the earlier reply.
        replies.insert(QString::fromLatin1(path) + QLatin1Char('#') + QString::number(page), reply);
    }
    void scriptFriends(int page, const Json &data)
    {
        script("/app/pet/social/friends", page, fake::Reply::envelope(200, QStringLiteral("ok"), data));
    }
    // Without an argument the requests reach the fake service's routes; a test that must decide
    // when each reply arrives passes its own fetch. The session closure reads generation at each
    // call, so assigning the field is enough to change the session the logic sees.
    void make(PetSocialListLogic::Fetch fetch = {})
    {
        PetSocialListLogic::Services s;
        s.coordinator = &coordinator;
        s.session = [this] { return generation; };
        s.fetch = std::move(fetch);
        logic = PetSocialListLogic::create(s);
    }
    // Joins id and nick, as in "1甲", so that one comparison covers order, duplicates and which
    // version of a row was kept.
    QStringList nicks() const
    {
        QStringList out;
        for (const PetFriendEntity &f : logic->friends()) out << QString::number(f.userId) + f.nick;
        return out;
    }

    FakePetCoordinator coordinator;
    qint64 generation = 1;
    std::shared_ptr<PetSocialListLogic> logic;
    QHash<QString, fake::Reply> replies;
    QList<QPair<QString, QList<QPair<QString, QString>>>> queries;
};

} // namespace

TEST_F(PetSocialListTest, PagesAddUpUntilTheTotalOrAnEmptyPage)
{
    // The sizes are 20 + 20 + 5 = 45: after page 2 the 40 rows are still short of the total, after
    // page 3 nothing is left.
    scriptFriends(1, friendsPage(1, 20, 45));
    scriptFriends(2, friendsPage(21, 20, 45));
    scriptFriends(3, friendsPage(41, 5, 45));
    make();
    testenv::await(logic->load());
    EXPECT_EQ(logic->friends().size(), 20);
    EXPECT_TRUE(logic->hasMore());
    EXPECT_FALSE(logic->loading());
    testenv::await(logic->load(true));
    EXPECT_TRUE(logic->hasMore());
    testenv::await(logic->load(true));
    EXPECT_EQ(logic->friends().size(), 45);
    EXPECT_EQ(logic->page(), 3);
    EXPECT_FALSE(logic->hasMore());
    // No more pages: a next-page load asks for nothing.
    const qsizetype asked = queries.size();
    testenv::await(logic->load(true));
    EXPECT_EQ(queries.size(), asked);

    // An empty page ends the paging whatever the total says.
    scriptFriends(1, Json{{"list", Json::array()}, {"total", 45}});
    // A load without the flag starts again at page 1, so the 45 rows are replaced. Comparing 0
    // rows with a total of 45 would leave hasMore true and the list asking without end.
    testenv::await(logic->load());
    EXPECT_TRUE(logic->friends().isEmpty());
    EXPECT_FALSE(logic->hasMore());
}

TEST_F(PetSocialListTest, AFriendOnTwoPagesStaysInPlaceWithTheLaterData)
{
    // The total of 60 is far above the rows sent, which keeps hasMore true so that the second load
    // really asks for page 2.
    scriptFriends(1, Json{{"list", {friendRow(1, "甲"), friendRow(2, "乙"), friendRow(3, "丙")}}, {"total", 60}});
    scriptFriends(2, Json{{"list", {friendRow(4, "丁"), friendRow(2, "乙改", false)}}, {"total", 60}});
    make();
    testenv::await(logic->load());
    testenv::await(logic->load(true));
    // Five rows arrive for four friends. Friend 2 keeps index 1 but takes the nick and the closed
    // state from page 2; friend 4 is appended.
    EXPECT_EQ(nicks(), (QStringList{"1甲", "2乙改", "3丙", "4丁"}));
    EXPECT_FALSE(logic->friends()[1].open);
}

TEST_F(PetSocialListTest, EachTabSendsItsOwnQueryAndTheHistoryReportsItsReadCursor)
{
    make();
    // Pasted into the address unencoded, the & and = would arrive as a second pair, x with value
    // 1.
    testenv::await(logic->load(false, QStringLiteral("  青 山&x=1 ")));
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries[0].first, QStringLiteral("/app/pet/social/friends"));
    // The keyword is trimmed and stays one query value, whatever it holds.
    EXPECT_EQ(queries[0].second, (QList<QPair<QString, QString>>{{"page", "1"}, {"keyword", "青 山&x=1"}}));
    // An empty keyword is a value of its own: it replaces the previous one and is still sent, as
    // an empty parameter.
    testenv::await(logic->load(false, QString()));
    EXPECT_EQ(queries[1].second, (QList<QPair<QString, QString>>{{"page", "1"}, {"keyword", ""}}));

    struct Row {
        Json cursor;
        QList<qint64> reported;
    };
    // A null cursor here means the key is left out of the reply. A missing cursor, zero and the
    // text "9" report nothing; the number 9 is passed on. Text is not converted.
    const Row rows[] = {{Json(), {}}, {Json(0), {}}, {Json(9), {9}}, {Json("9"), {}}};
    for (const Row &row : rows) {
        coordinator.socialCursors.clear();
        Json data{{"list", {Json{{"id", 5}, {"userId", 8}, {"kind", "feed"}}}}, {"total", 1}};
        if (!row.cursor.is_null()) data["readCursor"] = row.cursor;
        script("/app/pet/social/history", 1, fake::Reply::envelope(200, QStringLiteral("ok"), data));
        testenv::await(logic->load(false, std::nullopt, true));
        // Queued work runs first, so a report made after the load is counted and an empty list
        // means that none was made.
        vt->runPending();
        EXPECT_EQ(coordinator.socialCursors, row.reported) << row.cursor.dump();
        ASSERT_EQ(logic->records().size(), 1);
        EXPECT_EQ(logic->records()[0].id, 5);
        // No keyword on the history tab.
        EXPECT_EQ(queries.last().second, (QList<QPair<QString, QString>>{{"page", "1"}}));
    }
}

TEST_F(PetSocialListTest, AFailedPageKeepsTheRowsShownAndSaysWhy)
{
    struct Row {
        const char *name;
        fake::Reply reply;
        QString error;
    };
    // The refusal's own message is shown as sent, while malformed replies and a dropped connection
    // give the general text. The unreadable row follows a good one, friend 30, so a size of 20
    // afterwards shows that a page is taken whole or not at all.
    const Row rows[] = {
        {"list not a list", fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"list", "x"}, {"total", 40}}),
         QString::fromUtf8(PetSocialListLogic::kFailed)},
        {"unreadable row", fake::Reply::envelope(200, QStringLiteral("ok"), Json{{"list", {friendRow(30, "戊"), 7}}, {"total", 40}}),
         QString::fromUtf8(PetSocialListLogic::kFailed)},
        {"data not an object", fake::Reply::envelope(200, QStringLiteral("ok"), Json::array()),
         QString::fromUtf8(PetSocialListLogic::kFailed)},
        {"refused", fake::Reply::envelope(500, QStringLiteral("好友服务维护中")), QStringLiteral("好友服务维护中")},
        {"dropped", fake::Reply::closeConnection(), QString::fromUtf8(PetSocialListLogic::kFailed)},
    };
    for (const Row &row : rows) {
        replies.clear();
        scriptFriends(1, friendsPage(1, 20, 40));
        script("/app/pet/social/friends", 2, row.reply);
        // One logic serves all the cases. Each starts with a first page, which brings the 40 rows
        // of the case before back to 20.
        if (!logic) make();
        testenv::await(logic->load());
        testenv::await(logic->load(true));
        EXPECT_EQ(logic->error(), row.error) << row.name;
        EXPECT_EQ(logic->friends().size(), 20) << row.name;
        // The page number moves on success alone; had it advanced here, the retry would ask for
        // page 3 and skip 21 to 40.
        EXPECT_EQ(logic->page(), 1) << row.name;
        EXPECT_FALSE(logic->loading()) << row.name;
        // Trying again loads the next page.
        scriptFriends(2, friendsPage(21, 20, 40));
        testenv::await(logic->load(true));
        EXPECT_TRUE(logic->error().isEmpty()) << row.name;
        EXPECT_EQ(logic->friends().size(), 40) << row.name;
    }
}

TEST_F(PetSocialListTest, ANewerFirstPageOrAnEndedSessionDropsTheOlderReply)
{
    QList<core::Completer<core::Json>> pending;
    QStringList asked;
    // Each call stores its completer before it suspends, so pending.size() counts the requests
    // made so far, and completing the stored copy resumes that call.
    make([&](bool, int page, QString keyword, std::shared_ptr<CancelToken>) -> QCoro::Task<core::Json> {
        asked << QString::number(page) + keyword;
        core::Completer<core::Json> waiting;
        pending.append(waiting);
        core::Json data = co_await waiting;
        co_return data;
    });
    // Started without awaiting, since neither can finish before its completer is completed below.
    // The second is not held back by the first.
    core::spawnDetached(logic->load(false, QStringLiteral("a")), QStringLiteral("test"));
    core::spawnDetached(logic->load(false, QStringLiteral("ab")), QStringLiteral("test"));
    ASSERT_EQ(pending.size(), 2);
    // The newer request is answered first and the older one last; if replies were applied as they
    // arrive, friend 1 would end up on screen.
    pending[1].complete(Json{{"list", {friendRow(2, "乙")}}, {"total", 1}});
    pending[0].complete(Json{{"list", {friendRow(1, "甲")}}, {"total", 1}});
    vt->runPending();
    EXPECT_EQ(nicks(), QStringList{"2乙"});
    EXPECT_FALSE(logic->loading());

    // The session ends mid-request: the panel empties at once, the reply changes nothing.
    int notices = 0;
    auto subscription = logic->listen([&] { ++notices; });
    core::spawnDetached(logic->load(), QStringLiteral("test"));
    ASSERT_EQ(pending.size(), 3);
    generation = 2;
    // Assigning generation tells nobody; the logic learns of it through the coordinator's notice.
    // The checks follow with no pending work run in between, so the closing has to happen within
    // notify itself.
    coordinator.notify();
    EXPECT_TRUE(logic->closed());
    EXPECT_TRUE(logic->friends().isEmpty());
    EXPECT_FALSE(logic->loading());
    EXPECT_GE(notices, 2);
    pending[2].complete(Json{{"list", {friendRow(3, "丙")}}, {"total", 1}});
    vt->runPending();
    EXPECT_TRUE(logic->friends().isEmpty());
    // Closed for good: nothing loads any more.
    testenv::await(logic->load());
    // The count stays at 3 and the awaited load returns, so a closed logic ends the call without
    // fetching.
    EXPECT_EQ(pending.size(), 3);
}
