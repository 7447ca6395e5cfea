// Which article embeds play in the application and their playable addresses, against a
// second fake service standing in for the video site.

#include "learning/learning_fixture.h"

#include "pages/learning/video/learning_article_video_source_resolver.h"
#include "pages/learning/kit/learning_links.h"

namespace learningtest {
namespace {

// Sends the resolver to a local service and logs what it asks. The handlers read `pages` and
// `playurl` when a request comes in, so a test can change the reply between two calls without
// setting up the routes again.
class LearningVideoSourceTest : public LearningFixture {
protected:
    void SetUp() override
    {
        LearningFixture::SetUp();
        site = std::make_unique<fake::Service>();
        // The resolver finds the player host, the API and the public pages through these stored
        // settings. Each write is awaited, so all of them are in place before a test resolves its
        // first address. Only the API address points at the fake service; the other two are
        // compared as text and not contacted.
        testenv::await(HiveUtil().setString(QString::fromLatin1(LearningLinks::kVideoPlayerHostKey),
                                            QStringLiteral("player.video.test")));
        testenv::await(HiveUtil().setString(QString::fromLatin1(LearningLinks::kVideoApiBaseUrlKey), site->baseUrl()));
        testenv::await(HiveUtil().setString(QString::fromLatin1(LearningLinks::kVideoPageBaseUrlKey),
                                            QStringLiteral("https://www.video.test")));
        site->route("GET", QStringLiteral("/x/player/pagelist"), [this](const fake::Request &request) {
            requests.append(request);
            return fake::Reply::json(200, {{"code", 0}, {"data", pages}});
        });
        site->route("GET", QStringLiteral("/x/player/playurl"), [this](const fake::Request &request) {
            requests.append(request);
            return playurl;
        });
    }

    void TearDown() override
    {
        // The handlers use this fixture's fields, so the service goes before the base class takes
        // the rest down.
        site.reset();
        LearningFixture::TearDown();
    }

    // Keeps three results apart: a source, no source without an error (the video cannot play
    // here), and an error text (the lookup failed).
    struct Outcome {
        std::optional<LearningArticleVideoSource> source;
        QString error; // empty when it did not fail
    };
    // Runs the coroutine to its end and hands back what came of it. The coroutine is detached and
    // could outlive this call if the wait gives up, so it takes its arguments by value, captures
    // nothing and writes into shared memory instead of a local variable.
    Outcome resolve(LearningVideoSourceTest *, LearningArticleEmbedKind kind, const QString &url)
    {
        LearningArticleEmbedData embed;
        embed.kind = kind;
        embed.title = QStringLiteral("视频");
        embed.url = url;
        auto outcome = std::make_shared<std::optional<Outcome>>();
        auto runner = [](LearningArticleEmbedData e, std::shared_ptr<std::optional<Outcome>> into) -> QCoro::Task<> {
            Outcome o;
            try {
                QCoro::Task<std::optional<LearningArticleVideoSource>> resolving = resolveLearningArticleVideoSource(e);
                o.source = co_await std::move(resolving);
            } catch (const std::exception &error) {
                o.error = QString::fromUtf8(error.what());
                // An exception without a message would otherwise look like the plain "no source"
                // result.
                if (o.error.isEmpty()) o.error = QStringLiteral("error");
            }
            *into = o;
        };
        core::spawnDetached(runner(embed, outcome), QStringLiteral("video source test"));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a wait that gave up, the empty Outcome below stands in.
        EXPECT_TRUE(until([&] { return outcome->has_value(); }));
        return outcome->value_or(Outcome{});
    }
    Outcome resolve(LearningArticleEmbedKind kind, const QString &url) { return resolve(this, kind, url); }

    // Builds a successful playurl answer with the streams numbered from 1 in the order given: the
    // array's size is read before the new entry is added.
    static core::Json streams(std::initializer_list<const char *> urls)
    {
        core::Json durl = core::Json::array();
        for (const char *u : urls) durl.push_back({{"order", durl.size() + 1}, {"url", u}});
        return {{"code", 0}, {"data", {{"durl", durl}}}};
    }

    std::unique_ptr<fake::Service> site;
    QList<fake::Request> requests;
    // Two pages with different cids, so that the cid in the next request tells which page was
    // chosen.
    core::Json pages = core::Json::array({{{"cid", 111}, {"page", 1}}, {{"cid", 222}, {"page", 2}}});
    fake::Reply playurl = fake::Reply::json(200, streams({"https://cdn.video.test/a.flv"}));
};

using Kind = LearningArticleEmbedKind;

TEST_F(LearningVideoSourceTest, WhatPlaysHereIsADirectVideoOrAPlayerPage)
{
    struct Case {
        const char *name;
        Kind kind;
        QString url;
        bool supported;
    };
    // A video embed is taken at its word with any http or https address. Frames and audio need an
    // address whose extension says video, or the player page on the configured host with the right
    // path. Scheme and extension are matched without regard to case, and an empty extension after
    // a final dot counts as none.
    const QList<Case> cases = {
        {"video without extension", Kind::video, QStringLiteral("https://cdn.example.com/stream"), true},
        {"frame without extension", Kind::external, QStringLiteral("https://cdn.example.com/stream"), false},
        {"frame of an M3U8 stream", Kind::external, QStringLiteral("https://cdn.example.com/live/INDEX.M3U8"), true},
        {"audio as mp4", Kind::audio, QStringLiteral("https://cdn.example.com/a.mp4"), true},
        {"audio as mp3", Kind::audio, QStringLiteral("https://cdn.example.com/a.mp3"), false},
        {"player page", Kind::external, QStringLiteral("https://player.video.test/player.html?bvid=BV1xx"), true},
        {"player host without player path", Kind::external, QStringLiteral("https://player.video.test/embed?bvid=BV1"), false},
        {"capital scheme", Kind::video, QStringLiteral("HTTPS://cdn.example.com/a"), true},
        {"not the web", Kind::video, QStringLiteral("file:///tmp/a.mp4"), false},
        {"ftp", Kind::video, QStringLiteral("ftp://cdn.example.com/a.mp4"), false},
        {"no address", Kind::video, QString(), false},
        {"a dot at the end", Kind::external, QStringLiteral("https://cdn.example.com/a."), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LearningArticleVideoSourceResolver::supports({c.kind, QStringLiteral("t"), c.url}), c.supported) << c.name;

    // Direct addresses play as one segment without headers and open as themselves.
    Outcome direct = resolve(Kind::external, QStringLiteral(" https://cdn.example.com/live/INDEX.M3U8 "));
    ASSERT_TRUE(direct.source);
    ASSERT_EQ(direct.source->segments.size(), 1);
    EXPECT_EQ(direct.source->segments.first().url, QStringLiteral("https://cdn.example.com/live/INDEX.M3U8"));
    EXPECT_TRUE(direct.source->segments.first().headers.isEmpty());
    EXPECT_EQ(direct.source->externalUrl, QStringLiteral("https://cdn.example.com/live/INDEX.M3U8"));
    EXPECT_TRUE(resolve(Kind::video, QStringLiteral("https://cdn.example.com/stream")).source);
    // The address has no video extension and the embed is a frame, so the resolver gives no
    // source, in agreement with supports().
    EXPECT_FALSE(resolve(Kind::external, QStringLiteral("https://cdn.example.com/page")).source);
    // Direct addresses and refused ones are settled without asking the site.
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(LearningVideoSourceTest, APlayerPageAsksTheSiteWithItsOwnHeadersOnly)
{
    // The unusable stream sits in the middle, so the checks below show that it is skipped and that
    // the one after it is still taken.
    playurl = fake::Reply::json(200, streams({"https://cdn.video.test/1.flv", "ftp://cdn.video.test/x.flv",
                                              "https://cdn.video.test/2.flv"}));
    Outcome out = resolve(Kind::external, QStringLiteral("https://player.video.test/player.html?bvid=BV1ab&cid=777"));
    ASSERT_TRUE(out.source) << out.error.toStdString();
    // The address brings its own cid, so the page list is not needed and one request is enough.
    ASSERT_EQ(requests.size(), 1);
    const fake::Request &request = requests.first();
    EXPECT_EQ(request.path, QStringLiteral("/x/player/playurl"));
    // A list rather than a map: the order of the parameters is compared as well as their values.
    const QList<QPair<QString, QString>> query = {{"bvid", "BV1ab"}, {"cid", "777"}, {"qn", "64"}, {"fnval", "0"},
                                                  {"fnver", "0"}, {"fourk", "0"}, {"platform", "html5"},
                                                  {"high_quality", "1"}};
    EXPECT_EQ(request.query, query);
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json, text/plain, */*"));
    EXPECT_EQ(request.header("Referer"), QByteArray("https://www.video.test/video/BV1ab"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray(LearningArticleVideoSourceResolver::kBrowserIdentity));
    // Nothing of the application's own requests goes to the video site.
    for (const QByteArray &name : request.headerNames()) {
        // Header names do not depend on case, so they are lowered before comparing. This catches a
        // sign-in header or an "x-" header added by a shared HTTP client.
        const QByteArray lower = name.toLower();
        EXPECT_NE(lower, "authorization");
        EXPECT_FALSE(lower.startsWith("x-")) << name.toStdString();
    }

    // Two usable streams in the answer's order, each with the media headers; ftp skipped.
    ASSERT_EQ(out.source->segments.size(), 2);
    EXPECT_EQ(out.source->segments.at(0).url, QStringLiteral("https://cdn.video.test/1.flv"));
    EXPECT_EQ(out.source->segments.at(1).url, QStringLiteral("https://cdn.video.test/2.flv"));
    // The media headers differ from those of the API request: any type is accepted, and the open
    // range asks for everything from the first byte. The Referer is again the video's page.
    const LearningVideoHeaders media = {{"Accept", "*/*"},
                                        {"Range", "bytes=0-"},
                                        {"Referer", "https://www.video.test/video/BV1ab"},
                                        {"User-Agent", LearningArticleVideoSourceResolver::kBrowserIdentity}};
    EXPECT_EQ(out.source->segments.at(0).headers, media);
    EXPECT_EQ(out.source->externalUrl, QStringLiteral("https://www.video.test/video/BV1ab"));
}

TEST_F(LearningVideoSourceTest, WithoutCidThePageListIsAskedAndThePageHeldInRange)
{
    struct Case {
        const char *name;
        QString query;
        QString cid;
        QList<QPair<QString, QString>> listQuery;
    };
    const QList<Case> cases = {
        {"default page", QStringLiteral("bvid=BV9"), QStringLiteral("111"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"second page", QStringLiteral("bvid=BV9&p=2"), QStringLiteral("222"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"past the last", QStringLiteral("bvid=BV9&p=9"), QStringLiteral("222"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"zero", QStringLiteral("bvid=BV9&p=0"), QStringLiteral("111"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"negative", QStringLiteral("bvid=BV9&p=-3"), QStringLiteral("111"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"not a number", QStringLiteral("bvid=BV9&p=x"), QStringLiteral("111"), {{"bvid", "BV9"}, {"jsonp", "jsonp"}}},
        {"by aid", QStringLiteral("aid=42&p=2"), QStringLiteral("222"), {{"aid", "42"}, {"jsonp", "jsonp"}}},
    };
    // The page number is held between 1 and the number of pages, here 2: p=9 becomes 2 and gives
    // cid 222, while p=0 and p=-3 become 1 and give 111. A missing number or one that does not
    // parse also means page 1.
    for (const Case &c : cases) {
        requests.clear();
        Outcome out = resolve(Kind::external, QStringLiteral("https://player.video.test/player.html?") + c.query);
        ASSERT_TRUE(out.source) << c.name << out.error.toStdString();
        // The page list first, then the stream request with the cid found there.
        ASSERT_EQ(requests.size(), 2) << c.name;
        EXPECT_EQ(requests.at(0).path, QStringLiteral("/x/player/pagelist")) << c.name;
        EXPECT_EQ(requests.at(0).query, c.listQuery) << c.name;
        // The page list is asked for with the site's root as Referer; the video's own page is used
        // for the stream request.
        EXPECT_EQ(requests.at(0).header("Referer"), QByteArray("https://www.video.test/")) << c.name;
        EXPECT_EQ(requests.at(1).queryValue(QStringLiteral("cid")), c.cid) << c.name;
    }
    // By aid, the playurl names it "avid" and the page is the av page.
    EXPECT_EQ(requests.at(1).query.first(), (QPair<QString, QString>("avid", "42")));
    EXPECT_EQ(requests.at(1).header("Referer"), QByteArray("https://www.video.test/video/av42"));
}

TEST_F(LearningVideoSourceTest, IdentifiersOfAnotherShapeSendNothing)
{
    // The values are checked after percent-decoding: %0D%0A turns into a line break and %2C into a
    // comma. They would end up in the query and in the Referer header, so one bad identifier stops
    // the lookup, even next to a good one as in bvid=BV1&cid=1%2C2. A bare p=2 names no video at
    // all.
    for (const QString &query : {QStringLiteral("p=2"), QStringLiteral("bvid=../x"), QStringLiteral("bvid=BV1%0D%0AX:1"),
                                 QStringLiteral("bvid=BV1,evil"), QStringLiteral("aid=12a"), QStringLiteral("aid=../1"),
                                 QStringLiteral("bvid=BV1&cid=1%2C2"), QStringLiteral("bvid=") + QString(33, QLatin1Char('a'))}) {
        requests.clear();
        Outcome out = resolve(Kind::external, QStringLiteral("https://player.video.test/player.html?") + query);
        EXPECT_FALSE(out.source) << query.toStdString();
        // A malformed identifier counts as "cannot play here", not as a failure that would invite
        // a retry.
        EXPECT_TRUE(out.error.isEmpty()) << query.toStdString();
        EXPECT_TRUE(requests.isEmpty()) << query.toStdString();
    }
}

TEST_F(LearningVideoSourceTest, TheSitesNoIsNoneAndItsFailuresAreErrors)
{
    const QString player = QStringLiteral("https://player.video.test/player.html?bvid=BV1&cid=5");
    // A "code" written as text counts.
    playurl = fake::Reply::json(200, {{"code", "0"}, {"data", {{"durl", {{{"url", "https://cdn.video.test/a.flv"}}}}}}});
    EXPECT_TRUE(resolve(Kind::external, player).source);

    struct Case {
        const char *name;
        fake::Reply reply;
    };
    // Each of these is a well-formed JSON answer with status 200 but without anything to play. The
    // reader should see that the video is unsupported, so the error must stay empty.
    const QList<Case> nos = {
        {"code not 0", fake::Reply::json(200, {{"code", -404}, {"data", nullptr}})},
        {"no data", fake::Reply::json(200, {{"code", 0}})},
        {"durl not a list", fake::Reply::json(200, {{"code", 0}, {"data", {{"durl", "x"}}}})},
        {"no usable stream", fake::Reply::json(200, streams({"ftp://cdn.video.test/a.flv"}))},
    };
    for (const Case &c : nos) {
        playurl = c.reply;
        const Outcome out = resolve(Kind::external, player);
        EXPECT_FALSE(out.source) << c.name;
        EXPECT_TRUE(out.error.isEmpty()) << c.name << out.error.toStdString();
    }

    // A failed status is an error even though its body is valid JSON.
    playurl = fake::Reply::json(404, {{"message", "not found"}});
    EXPECT_FALSE(resolve(Kind::external, player).error.isEmpty());
    // Status 200 with a body that is not JSON, as when a page is served in place of the API. It
    // must give the resolver's own message, not the parser's.
    playurl = fake::Reply::text(200, QStringLiteral("<html>blocked</html>"));
    EXPECT_EQ(resolve(Kind::external, player).error, QString::fromLatin1(LearningArticleVideoSourceResolver::kInvalidResponse));

    // A reply that never comes fails after the receive time-out (virtual time).
    playurl = fake::Reply::hold();
    // resolve() would wait for the end of the lookup, but this test has to look at it halfway, so
    // it starts its own runner.
    LearningArticleEmbedData embed{Kind::external, QStringLiteral("视频"), player};
    // Unset while the lookup is pending, empty on success, and not empty on failure. The blank
    // added to the message keeps a failure without text from looking like a success.
    auto error = std::make_shared<std::optional<QString>>();
    auto runner = [](LearningArticleEmbedData e, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
        try {
            QCoro::Task<std::optional<LearningArticleVideoSource>> resolving = resolveLearningArticleVideoSource(e);
            co_await std::move(resolving);
            *into = QString();
        } catch (const std::exception &failure) {
            *into = QString::fromUtf8(failure.what()) + QStringLiteral(" ");
        }
    };
    core::spawnDetached(runner(embed, error), QStringLiteral("video source hold"));
    // The request must have reached the service before the clock moves, or the time-out being
    // measured would not have started.
    ASSERT_TRUE(until([&] { return site->heldReplies().size() == 1; }));
    // Still pending after 11 s and failed by 12.5 s, which places the time-out between the two and
    // leaves some slack on both sides.
    advance(11'000);
    EXPECT_FALSE(error->has_value());
    advance(1'500);
    ASSERT_TRUE(until([&] { return error->has_value(); }));
    EXPECT_FALSE((*error)->isEmpty());
}

} // namespace
} // namespace learningtest
