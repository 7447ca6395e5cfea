// The youth repository against the fake service: what a failure throws (and whether a
// request number must be kept), the bodies it sends, and how lenient its readers are.

#include "youth_fixture.h"

#include "data/http/http.h"
#include "pages/account/login_dialog.h"
#include "pages/youth/data/youth_values.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/registration/youth_request_guard.h"

using fake::YouthService;
using youthtest::YouthFixture;

namespace {

using Json = nlohmann::ordered_json;

class YouthRepositoryTest : public YouthFixture {};

// Lists the keys in the order the body holds them. The ordered JSON type keeps insertion order
// where the default one sorts by name, so comparing with a list checks order as well as presence.
QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

// A route that must carry a record: a success without one is a malformed reply, never
// an all-default home (no banners, venue types or tab names) or an empty item.
TEST_F(YouthRepositoryTest, ASuccessWithoutItsRecordIsAMalformedReply)
{
    // An unset data means the reply has no data key at all, which is a different case from a data
    // key holding null.
    struct Shape {
        const char *what;
        std::optional<Json> data;
    };
    const Shape shapes[] = {{"no data", std::nullopt}, {"null", Json()}, {"empty object", Json::object()},
                            {"a list", Json::array({1})}, {"a text", Json("home")}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        // The first shape is written out by hand with only status and message; the other four put
        // their value into the envelope.
        const fake::Reply reply = shape.data ? fake::Reply::envelope(200, QStringLiteral("ok"), *shape.data)
                                             : fake::Reply::json(200, Json{{"status", 200}, {"message", "ok"}});
        service->route("GET", QStringLiteral("/app/youth-home/home"), reply);
        const auto home = finish(repo().getHome());
        EXPECT_FALSE(home.value);
        ASSERT_TRUE(home.youthError);
        EXPECT_EQ(home.youthError->message, QStringLiteral("服务器响应格式异常"));
        // The service did answer, with status 200, so a malformed reply is not reported as a
        // network error.
        EXPECT_FALSE(home.youthError->isNetworkError);
    }
    // The record itself still reads an empty map as all defaults.
    const YouthHomeEntity defaults = YouthHomeEntity::fromJson(Json::object());
    // These defaults are what a home without its record would have shown, which is why the
    // repository has to refuse the shapes above before this reader sees them.
    EXPECT_EQ(defaults.title, QStringLiteral("青年之家"));
    EXPECT_EQ(defaults.slogan, QStringLiteral("凝聚青年 服务青年"));
    EXPECT_TRUE(defaults.banners.isEmpty());
    EXPECT_TRUE(defaults.contentTabs.isEmpty());
}

// Each way a request can fail, with the message and whether the outcome is uncertain.
// Only a reply the service surely gave counts as a refusal; gateway errors, unreadable
// replies and lost connections may have been acted on.
TEST_F(YouthRepositoryTest, FailuresTellARefusalFromAnUncertainOutcome)
{
    // One row of input and expectation. The refusal fields matter for the refusal fault; an unset
    // fault leaves the fake's ordinary handling in place, which the expired row then replaces with
    // a 401 reply.
    struct Case {
        const char *name;
        std::optional<YouthService::Fault> fault;
        int refusalStatus;
        QString refusalMessage;
        bool offline;
        bool expired;
        QString message; // empty: any
        // The expected isNetworkError. True stands for an uncertain outcome, which includes
        // replies that did arrive but could not be relied on, such as a bad gateway.
        bool network;
    };
    // A 500 alone does not decide the result: inside an envelope it is a refusal with its own
    // message, while a 500 that is not JSON is uncertain. The offline row uses the same reset
    // fault as the row before it, so only the connection state accounts for its different message.
    // A refusal text is trimmed, and one that is blank after trimming gives way to the fallback
    // message.
    const QList<Case> cases = {
        {"refusal trimmed", YouthService::Fault::refusal, 400, QStringLiteral(" 提示 "), false, false, QStringLiteral("提示"), false},
        {"blank refusal", YouthService::Fault::refusal, 400, QStringLiteral("   "), false, false,
         QString::fromUtf8(YouthApiException::kFallbackMessage), false},
        {"business 500 in an envelope", YouthService::Fault::refusal, 500, QStringLiteral("库存不足"), false, false,
         QStringLiteral("库存不足"), false},
        {"no status", YouthService::Fault::noStatus, 0, {}, false, false, {}, true},
        {"bad gateway", YouthService::Fault::badGateway, 0, {}, false, false, {}, true},
        {"not JSON", YouthService::Fault::nonJson500, 0, {}, false, false, {}, true},
        {"reset", YouthService::Fault::reset, 0, {}, false, false, {}, true},
        {"offline", YouthService::Fault::reset, 0, {}, true, false, QStringLiteral("无网络连接"), true},
        {"expired login", std::nullopt, 0, {}, false, true, QStringLiteral("登录过期，请重新登录"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps its faults between rows, so each round starts by dropping the previous
        // one. The connection state is likewise set again every time.
        youth->faults.clear();
        if (c.fault) youth->faults[QStringLiteral("contents")] = *c.fault;
        youth->refusalStatus = c.refusalStatus;
        youth->refusalMessage = c.refusalMessage;
        setOnline(!c.offline);
        // Nothing in the loop takes this route back, so the expired row stands last, where it
        // cannot affect another case.
        if (c.expired) {
            service->route("POST", QStringLiteral("/app/youth-home/contents/list"),
                           fake::Reply::envelope(401, QStringLiteral("token expired")));
        }
        const auto outcome = finish(repo().getContents(QStringLiteral("service"), std::nullopt, 1, QStringLiteral("CN"),
                                                       QStringLiteral("comprehensive"), std::nullopt));
        ASSERT_TRUE(outcome.youthError);
        if (!c.message.isEmpty()) EXPECT_EQ(outcome.youthError->message, c.message);
        // Holds for every row, including those that leave the exact message open: the user must
        // always have something to read.
        EXPECT_FALSE(outcome.youthError->message.isEmpty());
        EXPECT_EQ(outcome.youthError->toString(), outcome.youthError->message);
        EXPECT_EQ(outcome.youthError->isNetworkError, c.network);
    }
}

TEST_F(YouthRepositoryTest, AHeldReplyTimesOutAsUncertain)
{
    // The fake receives the claim but does not answer, so the caller cannot know whether it was
    // carried out.
    youth->faults[QStringLiteral("claim")] = YouthService::Fault::hold;
    auto outcome = start(repo().claim(7, QStringLiteral("app-1")));
    // Wait until the request has reached the fake before moving the clock; otherwise the time
    // could pass before there is a reply to wait for.
    ASSERT_TRUE(until([&] { return youth->hits.value(QStringLiteral("claim")) == 1; }));
    // One second beyond the receive limit, so the timeout has surely fallen due.
    advance(Http::kReceiveTimeoutMs + 1000);
    ASSERT_TRUE(until([&] { return outcome->finished; }));
    ASSERT_TRUE(outcome->youthError);
    EXPECT_TRUE(outcome->youthError->isNetworkError);
}

TEST_F(YouthRepositoryTest, AReplyThatDoesNotConvertIsAnOrdinaryError)
{
    // Banners should be a list. The record is there, so this is not the malformed reply case; the
    // conversion itself fails, and its error reaches the caller as something other than a youth
    // error.
    youth->home["banners"] = Json::object();
    const auto outcome = finish(repo().getHome());
    EXPECT_FALSE(outcome.youthError);
    EXPECT_TRUE(outcome.otherError);
}

TEST_F(YouthRepositoryTest, BodiesCarryOnlyTheKeysGiven)
{
    // Both optional arguments are unset here, and their keys are left out of the body entirely,
    // not sent as null. The page size is filled in by the repository.
    finish(repo().getContents(QStringLiteral("voucher"), std::nullopt, 2, QStringLiteral("CN"), QStringLiteral("hot"),
                              std::nullopt));
    const Json contents = youth->bodies.value(QStringLiteral("contents")).last();
    EXPECT_EQ(keysOf(contents), (QStringList{"contentType", "page", "pageSize", "regionCode", "sortType"}));
    EXPECT_EQ(contents["pageSize"], 10);

    // With both given, districtCode follows regionCode and venueTypeId comes just before sortType.
    finish(repo().getContents(QStringLiteral("service"), QStringLiteral("440106"), 1, QStringLiteral("4401"),
                              QStringLiteral("latest"), 2));
    EXPECT_EQ(keysOf(youth->bodies.value(QStringLiteral("contents")).last()),
              (QStringList{"contentType", "page", "pageSize", "regionCode", "districtCode", "venueTypeId", "sortType"}));

    // The unset last argument adds no key, and sortType is sent although the caller names none.
    finish(repo().getVenues(true, 1, QStringLiteral("4401"), std::nullopt));
    const Json venues = youth->bodies.value(QStringLiteral("venues")).last();
    EXPECT_EQ(keysOf(venues), (QStringList{"page", "pageSize", "regionCode", "openOnly", "sortType"}));
    EXPECT_EQ(venues["sortType"], "comprehensive");

    finish(repo().getRights(std::nullopt, 3, QStringLiteral("unused")));
    // Comparing the whole body catches an extra key as well as a wrong value. Rights and follows
    // ask for 8 per page, contents for 10.
    EXPECT_EQ(youth->bodies.value(QStringLiteral("rights")).last(), (Json{{"page", 3}, {"pageSize", 8}, {"status", "unused"}}));
    finish(repo().getFollows(1));
    EXPECT_EQ(youth->bodies.value(QStringLiteral("follows")).last(), (Json{{"page", 1}, {"pageSize", 8}}));
    finish(repo().search(QStringLiteral("观影"), 1, QStringLiteral("CN")));
    EXPECT_EQ(keysOf(youth->bodies.value(QStringLiteral("search")).last()),
              (QStringList{"keyword", "regionCode", "page", "pageSize"}));
}

TEST_F(YouthRepositoryTest, RegistrationAnswersKeepTheirOrderAndSignedCallsPassTheCheck)
{
    signIn();
    Json answers = Json::object();
    // The keys go in as name, age, topics. Sorted by name they would be age, name, topics, so the
    // expected list below can tell kept order from sorted order.
    answers["name"] = "林青";
    answers["age"] = "19";
    answers["topics"] = Json::array({"读书", "运动"});
    const auto registered = finish(repo().registerActivity(9, QStringLiteral("app-r1"), answers));
    ASSERT_TRUE(registered.value) << (registered.youthError ? registered.youthError->message.toStdString() : "");
    const Json body = youth->bodies.value(QStringLiteral("register")).last();
    EXPECT_EQ(keysOf(body), (QStringList{"requestNo", "answers"}));
    // The answers object becomes a list of fieldId and value pairs. Values keep their kind: the
    // age stays the text "19" and the topics stay a list.
    EXPECT_EQ(body["answers"], (Json::array({{{"fieldId", "name"}, {"value", "林青"}},
                                              {{"fieldId", "age"}, {"value", "19"}},
                                              {{"fieldId", "topics"}, {"value", Json::array({"读书", "运动"})}}})));

    // A second request number makes this a separate registration. No answers must still send an
    // empty list, not null or a missing key.
    finish(repo().registerActivity(9, QStringLiteral("app-r2"), Json::object()));
    EXPECT_EQ(youth->bodies.value(QStringLiteral("register")).last()["answers"], Json::array());
}

TEST_F(YouthRepositoryTest, FollowAndUnfollowUseTheirMethods)
{
    signIn();
    // The returned value is the follow state after the call, so a successful unfollow gives false.
    // That is a result, not a failure.
    EXPECT_EQ(finish(repo().setFollow(5, true)).value, true);
    EXPECT_TRUE(youth->isFollowed(5));
    EXPECT_EQ(finish(repo().setFollow(5, false)).value, false);
    EXPECT_FALSE(youth->isFollowed(5));
    EXPECT_EQ(youth->followMethods, (QList<QByteArray>{"PUT", "DELETE"}));
}

// The follow state and the mark-all count as the service may send them.
TEST_F(YouthRepositoryTest, LenientReadersOfFlagsAndCounts)
{
    // The requested flag is both the argument of the call and the fallback when the reply cannot
    // be read.
    struct FlagCase {
        Json data;
        bool requested;
        bool expected;
    };
    // A readable reply wins over the request: "1" gives true though false was asked, and "FALSE"
    // gives false though true was asked, whatever the case of the letters. Any number but 0 counts
    // as true, as 2 shows. The unreadable "x" returns whatever was requested, hence its two rows.
    for (const FlagCase &c : QList<FlagCase>{{"1", false, true},
                                             {"x", false, false},
                                             {"x", true, true},
                                             {nullptr, false, false},
                                             {"FALSE", true, false},
                                             {0, true, false},
                                             {2, false, true}}) {
        SCOPED_TRACE(c.data.dump());
        // The route has to match the method setFollow will use, or the prepared reply would not be
        // the one it reads.
        const QByteArray method = c.requested ? "PUT" : "DELETE";
        service->route(method, QStringLiteral("/app/youth-home/venues/5/follow"), fake::Reply::envelope(200, "ok", c.data));
        EXPECT_EQ(finish(repo().setFollow(5, c.requested)).value, c.expected);
    }
    struct CountCase {
        Json data;
        qint64 expected;
    };
    // Numeric text is read as a number, and fractions are cut towards zero: 2.9 gives 2 and -2.9
    // gives -2, where rounding down would give -3. Null and other text count as 0.
    for (const CountCase &c : QList<CountCase>{{"3", 3}, {2.9, 2}, {-2.9, -2}, {nullptr, 0}, {"x", 0}, {7, 7}}) {
        SCOPED_TRACE(c.data.dump());
        service->route("PUT", QStringLiteral("/app/youth-home/notifications/read-all"),
                       fake::Reply::envelope(200, "ok", c.data));
        EXPECT_EQ(finish(repo().markAllNotificationsRead()).value, c.expected);
    }
    // 1e30 does not fit an int, so the reader returns the given default, 4, instead of converting
    // it.
    EXPECT_EQ(youth_values::intValue(Json(1e30), 4), 4);
    // A value of the wrong kind is replaced by one of the kind asked for, so callers can go on to
    // look up keys or loop without checking first.
    EXPECT_TRUE(youth_values::mapValue(Json::array({1})).is_object());
    EXPECT_TRUE(youth_values::listValue(Json::object()).is_array());
}

TEST_F(YouthRepositoryTest, PagesReadWhatTheyCanAndKeepEveryElement)
{
    // An unset unread expects the page to report no count, which differs from a count of 0.
    struct Case {
        const char *name;
        Json data;
        int items;
        int totalPage;
        std::optional<int> unread;
    };
    // An unreadable or missing total page becomes 1, while the text "2" is read as 2. A missing
    // unreadCount stays unset, but one that is present and unreadable becomes 0. Null data gives
    // an empty page here, unlike the home route, where it is an error.
    const QList<Case> cases = {
        {"text total page", {{"list", Json::array()}, {"totalPage", "x"}}, 0, 1, std::nullopt},
        {"list as object", {{"list", Json::object()}, {"totalPage", 3}}, 0, 3, std::nullopt},
        {"non-object item", {{"list", Json::array({7, {{"id", 4}, {"title", "书法课"}}})}, {"totalPage", "2"}}, 2, 2, std::nullopt},
        {"unread without number", {{"list", Json::array()}, {"unreadCount", "x"}}, 0, 1, 0},
        {"no data", nullptr, 0, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("POST", QStringLiteral("/app/youth-home/notifications/list"), fake::Reply::envelope(200, "ok", c.data));
        const auto outcome = finish(repo().getNotifications(1, 8, false));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->list.size(), c.items);
        EXPECT_EQ(outcome.value->totalPage, c.totalPage);
        EXPECT_EQ(outcome.value->unreadCount, c.unread);
        if (c.items == 2) {
            // The number 7 is no notification, yet it keeps its place as an all-default entry. The
            // count stays 2 and the readable item is still second.
            EXPECT_EQ(outcome.value->list[0], YouthNotificationEntity{});
            EXPECT_EQ(outcome.value->list[1].title, QStringLiteral("书法课"));
        }
    }
}

TEST_F(YouthRepositoryTest, AClaimRepeatedWithItsNumberIsDeductedOnce)
{
    signIn();
    youth->addContent({{"id", 7}, {"contentType", "voucher"}, {"title", "观影券"}, {"pointsValue", 20}});
    const auto first = finish(repo().claim(7, QStringLiteral("app-same")));
    ASSERT_TRUE(first.value);
    // The same request number marks this as a retry of the first claim, as after an uncertain
    // outcome. It succeeds with the same right and is flagged as a duplicate.
    const auto again = finish(repo().claim(7, QStringLiteral("app-same")));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->rightId, first.value->rightId);
    EXPECT_TRUE(again.value->duplicateRequest);
    // One deduction of 20 leaves 80; charging the retry as well would leave 60.
    EXPECT_EQ(youth->pointsBalance, 80);
    EXPECT_EQ(youth->deductions(), 1);
}

TEST(YouthRequestGuardTest, TokensGoStaleOnCancel)
{
    YouthRequestGuard guard;
    EXPECT_EQ(guard.tryBegin(), 1);
    // A second begin is turned away while token 1 is still pending.
    EXPECT_EQ(guard.tryBegin(), std::nullopt);
    // Cancelling frees the guard and also uses up a number: the counter goes from 1 to 2, so the
    // late completion of 1 no longer matches and the next token is 3.
    guard.cancel();
    EXPECT_FALSE(guard.complete(1));
    EXPECT_EQ(guard.tryBegin(), 3);
    // A token completes once. Completing does not move the counter, even when repeated, so the
    // next token is 4.
    EXPECT_TRUE(guard.complete(3));
    EXPECT_FALSE(guard.complete(3));
    EXPECT_EQ(guard.tryBegin(), 4);
}

TEST_F(YouthRepositoryTest, TheLoginGateAsksOnlyWhenLoggedOut)
{
    const QString tag = QString::fromLatin1(youth_login_tags::kRights);
    // Started without waiting for its end, because the gate stays pending until the login dialog
    // is closed.
    auto declined = start(requireYouthLogin(tag));
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(tag); }));
    EXPECT_FALSE(declined->finished);
    DialogLayer::find(tag).close();
    // The clock is moved inside the condition, so each poll lets more of the closing run until the
    // gate answers. Closing without a login gives false, not an error.
    ASSERT_TRUE(until([&] { advance(300); return declined->finished; }));
    EXPECT_EQ(declined->value, false);

    signIn();
    // Already signed in, the gate can be awaited directly, since no dialog needs an answer.
    const auto granted = finish(requireYouthLogin(tag));
    EXPECT_EQ(granted.value, true);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
}
