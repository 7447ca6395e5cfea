// The endpoint catalogue: the whole table, descriptor identity and the path builders.

#include "http_test_support.h"

#include <QRegularExpression>
#include <QSet>

using httptest::HttpTest;

TEST_F(HttpTest, TheCatalogueHoldsEveryEndpointOnce)
{
    const auto rows = API::catalogue();
    EXPECT_EQ(rows.size(), 224);
    QSet<QString> names;
    QSet<QString> routes;
    int signedRows = 0, gzipRows = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_FALSE(names.contains(row.name));
        names.insert(row.name);
        const QString route = row.method + QLatin1Char(' ') + row.path;
        EXPECT_FALSE(routes.contains(route)) << "two endpoints on one method and path";
        routes.insert(route);
        EXPECT_TRUE(row.path.startsWith(QLatin1String("/app/")));
        EXPECT_TRUE(QStringList({"get", "post", "put", "delete", "given"}).contains(row.method));
        signedRows += row.marks == QLatin1String("signed");
        gzipRows += row.marks == QLatin1String("gzip");
    }
    EXPECT_EQ(signedRows, 110);
    EXPECT_EQ(gzipRows, 4);

    const API &push = API::pushUpdateChapter();
    EXPECT_EQ(push.url, service->baseUrl() + QStringLiteral("/app/sync/push/updateChapter"));
    EXPECT_EQ(push.method, QStringLiteral("post"));
    EXPECT_EQ(push.contentType, QStringLiteral("application/json;charset=UTF-8"));
    EXPECT_EQ(push.contentEncoding, QStringLiteral("gzip"));
    EXPECT_FALSE(push.sign);
    EXPECT_EQ(API::getUserInfo().contentEncoding, std::nullopt);
}

TEST_F(HttpTest, FixedDescriptorsAreMadeOnceAndBuiltOnesAnew)
{
    EXPECT_EQ(&API::getUserInfo(), &API::getUserInfo());
    const API a = API::getCirclePostDetail(42);
    const API b = API::getCirclePostDetail(42);
    EXPECT_EQ(a, b);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.url, service->baseUrl() + QStringLiteral("/app/circle/post/42"));

    // One path, two methods.
    EXPECT_EQ(API::getUserInfo().url, API::updateUserInfo().url);
    EXPECT_EQ(API::getUserInfo().method, QStringLiteral("get"));
    EXPECT_EQ(API::updateUserInfo().method, QStringLiteral("post"));
    EXPECT_FALSE(API::getUserInfo().sign);
    EXPECT_TRUE(API::updateUserInfo().sign);
    EXPECT_EQ(API::followYouthVenue(3).url, API::unfollowYouthVenue(3).url);
    EXPECT_EQ(API::followYouthVenue(3).method, QStringLiteral("put"));
    EXPECT_EQ(API::unfollowYouthVenue(3).method, QStringLiteral("delete"));
}

TEST_F(HttpTest, PathArgumentsStayInsideTheirSegment)
{
    const QString base = service->baseUrl();
    struct Case {
        const char *name;
        API api;
        QString url; // empty: refused
    };
    const std::vector<Case> cases = {
        {"id 0", API::getCircleTopicDetail(0), base + "/app/circle/topic/0"},
        {"a large id", API::petSocialVisit(qint64(9007199254740993)), base + "/app/pet/social/visit/9007199254740993"},
        {"a negative id", API::getYouthVenue(-5), base + "/app/youth-home/venues/-5"},
        {"a text key", API::getLearningSectionBookPreview(QStringLiteral("hot-2024_a.b~c")),
         base + "/app/learning/sections/hot-2024_a.b~c/books/preview"},
        {"a key with reserved characters",
         API::getLearningSectionBookPreview(QStringLiteral("a b?c#d%e&f")),
         base + "/app/learning/sections/a%20b%3Fc%23d%25e%26f/books/preview"},
        {"a Chinese key", API::getLearningSectionBookPreview(QStringLiteral("推荐")),
         base + "/app/learning/sections/%E6%8E%A8%E8%8D%90/books/preview"},
        {"an upload session", API::abandonCircleCommentUploadSession(QStringLiteral("s-1")),
         base + "/app/circle/comment/upload-session/s-1"},
        {"a text id", API::getCircleUserProfile(QStringLiteral("u_9")), base + "/app/circle/user/u_9/profile"},
        {"a slash", API::getLearningSectionBookPreview(QStringLiteral("a/b")), {}},
        {"dot dot", API::getCirclePostDetail(QStringLiteral("..")), {}},
        {"dot", API::getCirclePostDetail(QStringLiteral(".")), {}},
        {"empty", API::abandonCircleCommentUploadSession(QString()), {}},
        {"a correction path", API::correctionV2(QStringLiteral("tasks/7/result"), QStringLiteral("GET")),
         base + "/app/correction/v2/tasks/7/result"},
        {"a correction path with spaces", API::correctionV2(QStringLiteral("tasks/a b"), QStringLiteral("post")),
         base + "/app/correction/v2/tasks/a%20b"},
        {"a correction path climbing out", API::correctionV2(QStringLiteral("tasks/../../user/delete"), QStringLiteral("post")), {}},
        {"a correction path with an empty segment", API::correctionV2(QStringLiteral("/tasks"), QStringLiteral("post")), {}},
        {"a correction with an unknown method", API::correctionV2(QStringLiteral("tasks"), QStringLiteral("patch")), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.url.isEmpty()) {
            EXPECT_TRUE(c.api.isRefused());
        } else {
            EXPECT_FALSE(c.api.isRefused()) << c.api.refusal.toStdString();
            EXPECT_EQ(c.api.url, c.url);
        }
    }
    EXPECT_EQ(API::correctionV2(QStringLiteral("tasks"), QStringLiteral("GET")).method, QStringLiteral("get"));
}

TEST_F(HttpTest, ABuiltIdentifierReachesTheServiceAsOneSegment)
{
    service->route("GET", "/app/learning/sections/a b?c/books/preview", fake::Reply::envelope(200, QStringLiteral("found")));
    const ResponseEntity e = send(API::getLearningSectionBookPreview(QStringLiteral("a b?c")));
    EXPECT_EQ(e.message, QStringLiteral("found"));
    EXPECT_EQ(service->lastRequest().target, QByteArray("/app/learning/sections/a%20b%3Fc/books/preview"));
    EXPECT_TRUE(service->lastRequest().query.isEmpty());
}

TEST_F(HttpTest, TheBaseUrlIsASettingWithABuildDefault)
{
    EXPECT_TRUE(HttpSettings::defaultApiBaseUrl().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{32}$")).match(HttpSettings::defaultSigningSecret()).hasMatch());
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), QStringLiteral(" https://api.example.test// "));
    EXPECT_EQ(API::baseUrl(), QStringLiteral("https://api.example.test"));
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), QString());
    EXPECT_EQ(API::baseUrl(), HttpSettings::defaultApiBaseUrl());
}
