// The voice package records, the catalogue cache in the settings store and the speech
// client against the fake service, with user 7 restored as a start-up finds it.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_speech.h"

#include "core/json/json_convert.h"
#include "data/http/http_settings.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_catalog_cache.h"
#include "entity/speech/speech_entities.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

// Checks the speech records, the client and the catalogue cache, from plain JSON up to requests
// over HTTP. The record tests need no set-up. The client tests run against a fake service whose
// address is written to the settings store, with a logged-in account restored before each test;
// the fake then shows what was sent and decides what comes back. The cache tests use the same
// store directly. Store and account are shared by the whole process, so each set-up writes the
// address and restores the account again.
constexpr qint64 kUser = 7;

// Holds only eight of the package's keys; version, engine and others are left out, so writing the
// record back has to fill them with defaults.
core::Json packageJson()
{
    return core::Json{{"id", 3},
                      {"code", "zh-1"},
                      {"name", "中文女声"},
                      {"sha256", std::string(64, 'a')},
                      {"sizeBytes", 1000},
                      {"unpackedBytes", 3000},
                      {"compatible", true},
                      {"voices", core::Json::array({core::Json{{"id", 9}, {"packageId", 3}, {"speakerId", 102}, {"name", "晓"}}})}};
}

TEST(SpeechRecords, ReadMissingKeysAsDefaultsAndStrictLists)
{
    // The single voice is an empty object, which is a valid entry: every field of it then takes
    // its default.
    const SpeechPackageEntity p = SpeechPackageEntity::fromJson(core::Json{{"id", 3}, {"voices", core::Json::array({core::Json::object()})}});
    EXPECT_EQ(p.id, 3);
    EXPECT_FALSE(p.compatible); // missing: false
    ASSERT_EQ(p.voices.size(), 1);
    EXPECT_TRUE(p.voices[0].enabled); // missing: true
    // An explicit null counts as an empty list, unlike the wrong types below, which throw.
    EXPECT_EQ(SpeechPackageEntity::fromJson(core::Json{{"voices", nullptr}}).voices.size(), 0);
    // A mistyped key keeps its default; a list that is not one fails the whole record.
    EXPECT_EQ(SpeechVoiceEntity::fromJson(core::Json{{"speakerId", "x"}, {"enabled", false}}).speakerId, 0);
    // Needed beside the default check above: it shows that a given false is really read and not
    // covered by the default true.
    EXPECT_FALSE(SpeechVoiceEntity::fromJson(core::Json{{"enabled", false}}).enabled);
    // Three ways to be no proper list: a string, an array whose element is not an object, and an
    // object in place of an array.
    EXPECT_THROW(SpeechPackageEntity::fromJson(core::Json{{"voices", "all"}}), core::JsonListError);
    EXPECT_THROW(SpeechPackageEntity::fromJson(core::Json{{"voices", core::Json::array({1})}}), core::JsonListError);
    EXPECT_THROW(SpeechCatalogEntity::fromJson(core::Json{{"packages", core::Json::object()}}), core::JsonListError);
    // Written back with every key, in order; nested lists through the shared converter.
    const SpeechPackageEntity full = SpeechPackageEntity::fromJson(packageJson());
    const core::Json written = full.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    // Fifteen keys come out although eight went in. The comparison is ordered, so it also fails if
    // a key moves.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "name", "version", "engine", "minimumVersion", "platforms",
                                              "sha256", "description", "formatVersion", "sampleRate", "sizeBytes",
                                              "unpackedBytes", "compatible", "voices"}));
    EXPECT_EQ(SpeechPackageEntity::fromJson(written), full);
    const auto converted = core::JsonConvert::convert<SpeechCatalogEntity>(
        core::Json{{"userId", kUser}, {"packages", core::Json::array({packageJson()})}});
    ASSERT_TRUE(converted.has_value());
    // value(0) gives a default record when the list is empty, so a lost nested list shows up as a
    // wrong speakerId and not as an index out of range.
    EXPECT_EQ(converted->packages.value(0).voices.value(0).speakerId, 102);
    EXPECT_EQ(SpeechDownloadEntity::fromJson(core::Json{{"orderNo", "A1"}, {"sizeBytes", 10}}).sizeBytes, 10);
}

// The order of the set-up matters: the store must be open before the address is written, and the
// user must exist before a token is issued for it.
class SpeechApiTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // The package information is one object for the whole process, so only the first test
        // initialises it.
        if (!PackageUtil::instance().isInitialized()) testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        // The fake checks signatures with the same secret the client signs with, so a correctly
        // signed order is accepted.
        service->verifySignaturesWith(HttpSettings::signingSecret());
        // The client takes its base address from this setting; without it the requests would not
        // reach the fake service.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        speech = std::make_unique<fake::SpeechService>(*service);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kUser}, {"nick", "青山"}});
        account = testenv::restoreAccount(kUser, accounts->issueToken(kUser));
    }
    void TearDown() override
    {
        // Turns still queued are run while the service exists. Afterwards the helpers built on the
        // service are released before the service itself.
        vt->runPending();
        account.reset();
        speech.reset();
        accounts.reset();
        service.reset();
    }

    // Returns the message of a StateError, or an empty string when the task succeeds. Any other
    // exception passes through and fails the test, so a raw JsonListError from the client would be
    // noticed.
    template<typename T>
    QString failureOf(QCoro::Task<T> &&task)
    {
        try {
            testenv::await(std::move(task));
        } catch (const StateError &e) {
            return e.message();
        }
        return QString();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::SpeechService> speech;
    std::shared_ptr<Account> account;
    SpeechApi api;
};

TEST_F(SpeechApiTest, TheCatalogueAsksWithThePlatformAndVersionOnly)
{
    speech->catalog = {{"userId", kUser}, {"serverTime", 5}, {"packages", core::Json::array({packageJson()})}};
    const SpeechCatalogEntity catalog = testenv::await(api.catalog());
    EXPECT_EQ(catalog.userId, kUser);
    ASSERT_EQ(catalog.packages.size(), 1);
    EXPECT_EQ(catalog.packages[0].name, QStringLiteral("中文女声"));
    const fake::Request &r = service->lastRequest();
    EXPECT_EQ(r.method, QByteArray("GET"));
    EXPECT_EQ(r.path, QStringLiteral("/app/speech/catalog"));
    // Compares the full list of query keys, so an extra parameter, such as a user id, would fail
    // here.
    EXPECT_EQ(r.queryKeys(), QStringList({"platform", "clientVersion"}));
    EXPECT_EQ(r.queryValue("platform"), QStringLiteral("linux"));
    EXPECT_EQ(r.queryValue("clientVersion"), SpeechApi::clientVersion());
    EXPECT_TRUE(r.body.isEmpty());
    // A list that is not one fails like a malformed reply.
    speech->catalog = {{"userId", kUser}, {"packages", "none"}};
    EXPECT_EQ(failureOf(api.catalog()), QStringLiteral("语音服务返回数据格式错误"));
}

TEST_F(SpeechApiTest, OrdersAreSignedAndReportsCarryOnlyWhatIsGiven)
{
    // The order number holds a space, a plus sign, a percent sign and a Chinese character, which a
    // path or query can garble if they are not encoded properly.
    speech->order = {{"orderNo", "A 1+单%"}, {"sha256", std::string(64, 'a')}, {"sizeBytes", 1000}};
    const core::Json task{{"packageId", 3}, {"requestNo", "r-1"}, {"installationId", "inst-0123456789abcdef"},
                          {"platform", "linux"}, {"clientVersion", "1.0.0"}, {"expectedSha256", std::string(64, 'a')}};
    const SpeechDownloadEntity order = testenv::await(api.create(task));
    EXPECT_EQ(order.orderNo, QStringLiteral("A 1+单%"));
    EXPECT_EQ(speech->unsignedCreates, 0);
    EXPECT_TRUE(service->lastRequest().hasHeader("X-SIGNATURE"));
    // The task goes out exactly as given, without added or dropped keys.
    EXPECT_EQ(service->lastRequest().json(), task);

    // The order number stays one path segment, whatever it holds.
    testenv::await(api.task(order.orderNo, "failure", "inst-0123456789abcdef", QStringLiteral("坏了"), std::nullopt));
    testenv::await(api.task("B2", "complete", "inst-0123456789abcdef", std::nullopt, QString(64, u'a')));
    ASSERT_EQ(speech->reports.size(), 2);
    // The fake has decoded the path again, so equality here proves that the number survived the
    // round trip in one piece.
    EXPECT_EQ(speech->reports[0]["orderNo"], "A 1+单%");
    EXPECT_EQ(speech->reports[0]["action"], "failure");
    EXPECT_EQ(speech->reports[0]["body"], (core::Json{{"installationId", "inst-0123456789abcdef"}, {"error", "坏了"}}));
    EXPECT_EQ(speech->reports[1]["body"],
              (core::Json{{"installationId", "inst-0123456789abcdef"}, {"sha256", std::string(64, 'a')}}));
    EXPECT_FALSE(service->lastRequest().hasHeader("X-SIGNATURE"));
    // Numbers that cannot be one segment never leave the machine.
    const int before = int(service->requests().size());
    // An empty number would leave the segment blank, the dots have a special meaning in paths, and
    // a slash would split the number into two segments.
    for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")})
        EXPECT_EQ(failureOf(api.task(bad, "complete", "inst", std::nullopt, std::nullopt)),
                  QStringLiteral("语音服务返回数据格式错误"));
    EXPECT_EQ(int(service->requests().size()), before);
}

TEST_F(SpeechApiTest, FailuresAndAccountChanges)
{
    // With no message from the service a general text is shown; the 409 below brings its own
    // message, which is passed on unchanged.
    speech->failWith = std::make_pair(500, QString());
    EXPECT_EQ(failureOf(api.catalog()), QStringLiteral("语音服务暂不可用"));
    speech->failWith = std::make_pair(409, QStringLiteral("订单已过期"));
    EXPECT_EQ(failureOf(api.catalog()), QStringLiteral("订单已过期"));
    speech->failWith.reset();

    // A reply that comes after the session changed is not used.
    service->route("GET", QStringLiteral("/app/speech/catalog"), fake::Reply::hold());
    auto pending = api.catalog();
    // The request must have arrived before the account is cleared. Otherwise the client could find
    // nobody logged in and fail with the other message.
    ASSERT_TRUE(testenv::waitUntil([&] { return !service->heldReplies().isEmpty(); }));
    testenv::await(Account::instance().clear());
    // The reply is a success for the same user id, so only the changed session can be the reason
    // for the failure.
    service->heldReplies().last()->release(fake::Reply::envelope(200, "ok", core::Json{{"userId", kUser}}));
    EXPECT_EQ(failureOf(std::move(pending)), QStringLiteral("账号已变更，请重新打开语音朗读"));

    // Logged out: nothing is sent.
    const int before = int(service->requests().size());
    EXPECT_EQ(failureOf(api.catalog()), QStringLiteral("请先登录后使用语音朗读"));
    EXPECT_EQ(int(service->requests().size()), before);
}

TEST_F(SpeechApiTest, TheCacheKeepsEachUsersCatalogue)
{
    SpeechCatalogEntity mine;
    mine.userId = kUser;
    mine.serverTime = 42;
    mine.packages.append(SpeechPackageEntity::fromJson(packageJson()));
    testenv::await(SpeechCatalogCache::save(mine));
    // Comparing whole records covers the nested packages and voices as well as the user and the
    // time.
    EXPECT_EQ(SpeechCatalogCache::read(kUser), mine);
    // The user id is part of the key, which keeps the catalogues of different users on one machine
    // apart.
    EXPECT_EQ(HiveUtil().getString(QStringLiteral("speech_catalog_7")).isEmpty(), false);

    // Another user's record under this key, bad JSON, a list: an empty catalogue of the asked user.
    for (const QString &stored : {QString::fromStdString(core::Json{{"userId", 8}}.dump()), QStringLiteral("{oops"),
                                  QStringLiteral("[1]"), QStringLiteral("{\"userId\":7,\"packages\":5}")}) {
        // Writes past the cache straight into the store, replacing the good record, since save()
        // would not produce such contents.
        testenv::await(HiveUtil().setString(SpeechCatalogCache::key(kUser), stored));
        const SpeechCatalogEntity read = SpeechCatalogCache::read(kUser);
        EXPECT_EQ(read.userId, kUser) << stored.toStdString();
        // The record saved earlier had 42 here, so 0 shows that nothing of it is left. The last
        // row has the right user but a broken list, and it too is dropped as a whole.
        EXPECT_EQ(read.serverTime, 0);
        EXPECT_TRUE(read.packages.isEmpty());
    }
    // Nothing was ever stored for user 99; the empty catalogue still carries the id that was asked
    // for.
    EXPECT_EQ(SpeechCatalogCache::read(99).userId, 99);
}

} // namespace
