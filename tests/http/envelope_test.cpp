// The reply envelope, the page envelope and the classification of transport failures.

#include "data/http/http.h"
#include "entity/http/page_entity.h"
#include "entity/http/response_entity.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;

TEST(ResponseEntity, FromJsonReadsStatusMessageAndDataLeniently)
{
    struct Case {
        const char *name;
        Json json;
        int status;
        QString message;
        Json data;
    };
    const std::vector<Case> cases = {
        {"a plain envelope", Json::parse(R"({"status":200,"message":"ok","data":{"b":1,"a":2}})"), 200, "ok",
         Json::parse(R"({"b":1,"a":2})")},
        {"no status", Json::parse(R"({"message":"m"})"), -1, "m", nullptr},
        {"status as text", Json::parse(R"({"status":"200"})"), 200, "", nullptr},
        {"status as text with spaces", Json::parse(R"({"status":" 401 "})"), 401, "", nullptr},
        {"status as a real number text, truncated", Json::parse(R"({"status":"12.9"})"), 12, "", nullptr},
        {"status as a negative real text", Json::parse(R"({"status":"-3.5"})"), -3, "", nullptr},
        {"status text that is no number", Json::parse(R"({"status":"abc"})"), -1, "", nullptr},
        {"status as a real number", Json::parse(R"({"status":200.0})"), 200, "", nullptr},
        {"status as a flag", Json::parse(R"({"status":true})"), -1, "", nullptr},
        {"status beyond an int", Json::parse(R"({"status":4294967296})"), -1, "", nullptr},
        {"message as a number", Json::parse(R"({"status":1,"message":12})"), 1, "12", nullptr},
        {"message null", Json::parse(R"({"status":1,"message":null})"), 1, "", nullptr},
        {"message as a map", Json::parse(R"({"status":1,"message":{"z":1,"a":[true]}})"), 1, R"({"z":1,"a":[true]})",
         nullptr},
        {"data as a list", Json::parse(R"({"status":200,"data":[1,"x"]})"), 200, "", Json::parse(R"([1,"x"])")},
        {"data as text", Json::parse(R"({"status":200,"data":"t"})"), 200, "", "t"},
        {"data as a number", Json::parse(R"({"status":200,"data":3.25})"), 200, "", 3.25},
        {"not a map", Json::array({1}), -1, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ResponseEntity e = ResponseEntity::fromJson(c.json);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.data, c.data);
        EXPECT_EQ(e.data.dump(), c.data.dump()); // key order kept
        EXPECT_EQ(e.failureKind, HttpFailureKind::none);
    }
}

TEST(ResponseEntity, ToJsonAndToStringLeaveNothingOut)
{
    const ResponseEntity offline(600, QStringLiteral("无网络连接"), nullptr, HttpFailureKind::noNetwork);
    EXPECT_EQ(offline.toJson().dump(), R"({"status":600,"message":"无网络连接","data":null})");
    EXPECT_EQ(offline.toString(),
              QStringLiteral("ResponseEntity{status: 600, message: 无网络连接, data: null, failureKind: HttpFailureKind.noNetwork}"));
    const ResponseEntity ok(200, QStringLiteral("ok"), Json{{"id", 1}});
    EXPECT_EQ(ok.toJson().dump(), R"({"status":200,"message":"ok","data":{"id":1}})");
    EXPECT_EQ(ResponseEntity::fromJson(ok.toJson()), ok);
    EXPECT_EQ(ResponseEntity().status, -1);
    EXPECT_EQ(toString(HttpFailureKind::serverUnavailable), QStringLiteral("HttpFailureKind.serverUnavailable"));
    EXPECT_EQ(httpFailureKindName(HttpFailureKind::outcomeUnknown), QStringLiteral("outcomeUnknown"));
    EXPECT_EQ(toString(HttpFailureKind::outcomeUnknown), QStringLiteral("HttpFailureKind.outcomeUnknown"));
}

TEST(ResponseEntity, HasDataOnlyWithAValueThatIsNotEmpty)
{
    struct Case {
        const char *name;
        const char *json;
        bool hasData;
    };
    const Case cases[] = {
        {"a map", R"({"status":200,"data":{"id":1}})", true},
        {"a list", R"({"status":200,"data":[0]})", true},
        {"a text, also an empty one", R"({"status":200,"data":""})", true},
        {"a number", R"({"status":200,"data":0})", true},
        {"false", R"({"status":200,"data":false})", true},
        {"no data", R"({"status":200})", false},
        {"null", R"({"status":200,"data":null})", false},
        {"an empty map", R"({"status":200,"data":{}})", false},
        {"an empty list", R"({"status":200,"data":[]})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResponseEntity::fromJson(Json::parse(c.json)).hasData(), c.hasData);
    }
    EXPECT_FALSE(ResponseEntity(-1, QStringLiteral("x"), nullptr, HttpFailureKind::outcomeUnknown).hasData());
}

TEST(PageEntity, AllFiveKeysAreRequiredAndTyped)
{
    const Json page = Json::parse(R"({"currentPage":2,"pageSize":20,"totalPage":5,"totalCount":91,"list":[{"id":1}]})");
    const PageEntity parsed = PageEntity::fromJson(page);
    EXPECT_EQ(parsed, PageEntity(2, 20, 5, 91, Json::parse(R"([{"id":1}])")));
    EXPECT_EQ(parsed.toJson(), page);

    const PageEntity defaults;
    EXPECT_EQ(defaults.currentPage, 1);
    EXPECT_EQ(defaults.pageSize, 0);
    EXPECT_EQ(defaults.totalPage, 1);
    EXPECT_EQ(defaults.totalCount, 0);
    EXPECT_TRUE(defaults.list.is_array() && defaults.list.empty());

    for (const char *key : {"currentPage", "pageSize", "totalPage", "totalCount", "list"}) {
        SCOPED_TRACE(key);
        Json missing = page;
        missing.erase(key);
        EXPECT_THROW(PageEntity::fromJson(missing), PageEntityTypeError);
        Json mistyped = page;
        mistyped[key] = std::string(key) == "list" ? Json("[]") : Json("2");
        EXPECT_THROW(PageEntity::fromJson(mistyped), PageEntityTypeError);
    }
    EXPECT_THROW(PageEntity::fromJson(Json::array()), PageEntityTypeError);
    EXPECT_THROW(PageEntity::fromJson(Json::parse(R"({"currentPage":1.5,"pageSize":1,"totalPage":1,"totalCount":1,"list":[]})")),
                 PageEntityTypeError);
}

TEST(FailureClassification, EveryRowOfTheTable)
{
    const auto reply = [](int status, Json body) {
        HttpClientResponse r;
        r.statusCode = status;
        r.isJson = true;
        r.json = std::move(body);
        return r;
    };
    const auto textReply = [](int status, QString text) {
        HttpClientResponse r;
        r.statusCode = status;
        r.text = std::move(text);
        return r;
    };
    using T = HttpClientErrorType;
    using U = HttpUnderlyingError;
    struct Case {
        const char *name;
        HttpClientException failure;
        HttpFailureKind kind;
        QString message;
    };
    const std::vector<Case> cases = {
        {"connect time-out", {T::connectionTimeout, {}}, HttpFailureKind::timeout, "请求超时，请稍后再试"},
        {"send time-out", {T::sendTimeout, {}}, HttpFailureKind::timeout, "请求超时，请稍后再试"},
        {"receive time-out", {T::receiveTimeout, {}}, HttpFailureKind::timeout, "请求超时，请稍后再试"},
        {"certificate", {T::badCertificate, {}}, HttpFailureKind::certificate, "安全证书异常，请检查系统时间或网络证书"},
        {"HTTP 502", {T::badResponse, {}, U::none, {}, reply(502, nullptr)}, HttpFailureKind::serverUnavailable,
         "服务暂时不可用，请稍后再试"},
        {"HTTP 504 with a message", {T::badResponse, {}, U::none, {}, reply(504, Json{{"message", "x"}})},
         HttpFailureKind::serverUnavailable, "服务暂时不可用，请稍后再试"},
        {"HTTP 418 with a message", {T::badResponse, {}, U::none, {}, reply(418, Json{{"message", " 茶壶 "}})},
         HttpFailureKind::unknown, "茶壶"},
        {"HTTP 418 with a blank message", {T::badResponse, {}, U::none, {}, reply(418, Json{{"message", "  "}})},
         HttpFailureKind::unknown, "服务器响应异常"},
        {"HTTP 418 with a list", {T::badResponse, {}, U::none, {}, reply(418, Json::array({"m"}))},
         HttpFailureKind::unknown, "服务器响应异常"},
        {"HTTP 400 with JSON text", {T::badResponse, {}, U::none, {}, textReply(400, R"( {"message":"参数错误"})")},
         HttpFailureKind::unknown, "参数错误"},
        {"HTTP 400 with other text", {T::badResponse, {}, U::none, {}, textReply(400, "message: x")},
         HttpFailureKind::unknown, "服务器响应异常"},
        {"cancelled", {T::cancel, {}}, HttpFailureKind::canceled, "请求取消"},
        {"connection error", {T::connectionError, {}}, HttpFailureKind::connection, "暂时无法连接服务，请稍后再试"},
        {"socket error", {T::unknown, {}, U::socket}, HttpFailureKind::connection, "暂时无法连接服务，请稍后再试"},
        {"handshake error", {T::unknown, {}, U::handshake}, HttpFailureKind::certificate,
         "安全连接失败，请检查系统时间或网络证书"},
        {"format error", {T::unknown, {}, U::format}, HttpFailureKind::invalidResponse, "服务器响应格式异常"},
        {"anything else", {T::unknown, {}, U::other}, HttpFailureKind::unknown, "网络请求失败，请稍后重试"},
    };
    // A change sent once whose answer never came, whatever the road's failure looked like.
    const auto unknownOutcome = [](HttpClientException failure) {
        failure.setOutcomeUnknown(true);
        return failure;
    };
    const std::vector<Case> unclear = {
        {"receive time-out", unknownOutcome({T::receiveTimeout, {}}), HttpFailureKind::outcomeUnknown,
         "请求结果未知，请刷新后确认"},
        {"socket error", unknownOutcome({T::unknown, {}, U::socket, "RemoteHostClosedError"}),
         HttpFailureKind::outcomeUnknown, "请求结果未知，请刷新后确认"},
        {"no resend", unknownOutcome({T::unknown, {}, U::other, "ContentReSendError"}), HttpFailureKind::outcomeUnknown,
         "请求结果未知，请刷新后确认"},
    };
    for (const auto &c : unclear) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Http::failureKind(c.failure), c.kind);
        EXPECT_EQ(Http::getFailureMessage(c.failure), c.message);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Http::failureKind(c.failure), c.kind);
        EXPECT_EQ(Http::getFailureMessage(c.failure), c.message);
    }
    EXPECT_EQ(Http::getServerMessage(std::nullopt), QString());
}
