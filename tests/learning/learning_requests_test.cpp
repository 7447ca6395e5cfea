// The learning endpoints' bodies and queries as the service receives them: keys in
// order, a channel only when one is chosen, an empty section code never sent; and the
// new routes of the fake library answering, holding and failing.

#include "learning_fixture.h"

#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_requests.h"

#include "pages/account/login_dialog.h"

#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"

namespace learningtest {
namespace {

// Drives the real request path against the fake service and compares what the service recorded
// with what the request builders should produce. A test takes an API and a body or query, passes
// them through send(), then reads the fixture's recorded lists or the returned response. Switches
// on the fake library make it answer malformed data, fail, or hold a reply until the test releases
// it. The last test leaves the network aside and checks that an action needing a login runs only
// once the user is signed in.
class LearningRequestsTest : public LearningFixture {
protected:
    // Captures the session anew on each call, so a request carries the login state of that moment.
    // It returns only a finished response, which is why a reply that is being held needs another
    // route.
    ResponseEntity send(API api, core::Json body, core::Json query = nullptr)
    {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        request.queryParameters = std::move(query);
        return finish(Http::instance().request(std::move(api), std::move(request)));
    }
};

TEST_F(LearningRequestsTest, BodiesArriveWithTheirKeysInOrder)
{
    using namespace learning_requests;
    // The pointer refers to the fake library's live list, so its size can be read before and after
    // a request.
    struct Case {
        API api;
        core::Json body;
        const char *wire;
        const QList<nlohmann::ordered_json> *seen;
    };
    // With no channel the builders leave channelId out altogether instead of sending null; with
    // one, it follows pageSize as the last key. Page sizes come from the builders: 20 for the
    // articles of a book, 10 for the other lists.
    const QList<Case> cases{
        {API::getLearningArticleList(), articleListBody(QStringLiteral("writing"), 2, std::nullopt),
         R"({"sectionCode":"writing","looseOnly":true,"page":2,"pageSize":10})", &learning->sectionArticleBodies},
        {API::getLearningArticleList(), articleListBody(QStringLiteral("writing"), 1, 7),
         R"({"sectionCode":"writing","looseOnly":true,"page":1,"pageSize":10,"channelId":7})",
         &learning->sectionArticleBodies},
        {API::getLearningBookList(), bookListBody(QStringLiteral("writing"), 3, std::nullopt),
         R"({"sectionCode":"writing","page":3,"pageSize":10})", &learning->bookListBodies},
        {API::getLearningBookList(), bookListBody(QStringLiteral("writing"), 1, 2),
         R"({"sectionCode":"writing","page":1,"pageSize":10,"channelId":2})", &learning->bookListBodies},
        {API::getLearningBookArticles(5), bookArticlesBody(4), R"({"page":4,"pageSize":20})", &learning->bookArticleBodies},
        {API::searchLearning(), searchBody(QStringLiteral("人物"), 1), R"({"keyword":"人物","page":1,"pageSize":10})",
         &learning->searchBodies},
        {API::getLearningFavoriteList(), favoritesBody(QStringLiteral("book"), 2),
         R"({"targetType":"book","page":2,"pageSize":10})", &learning->favoriteRequests},
    };
    for (const Case &c : cases) {
        // Several cases share one list, so growth is measured from here and not from zero: the
        // second article case starts with one body already recorded.
        const qsizetype before = c.seen->size();
        const ResponseEntity reply = send(c.api, c.body);
        EXPECT_EQ(reply.status, 200) << c.wire;
        // Must be an ASSERT, because last() on an empty list is invalid.
        ASSERT_EQ(c.seen->size(), before + 1) << c.wire;
        // The recorded body keeps the order in which its keys arrived, so this text comparison
        // fails on a reordering too.
        EXPECT_EQ(c.seen->last().dump(), c.wire);
        // Looks at the raw body, before any parsing, so a keyword such as 人物 must travel as plain
        // UTF-8 and not as escape sequences.
        EXPECT_EQ(QString::fromUtf8(service->lastRequest().body), QString::fromUtf8(c.wire)) << "the bytes on the wire";
    }
}

TEST_F(LearningRequestsTest, ThePreviewSendsAChannelOnlyWhenOneIsChosenAndNeverAnEmptySection)
{
    // The question mark in the code is deliberate: unescaped in the address it would start the
    // query and cut the section name short.
    learning->sectionBooks.insert(QStringLiteral("写作?技巧"), {{5, QStringLiteral("人物塑造十讲"), {}, {}, 12}});
    ResponseEntity all = send(API::getLearningSectionBookPreview(QStringLiteral("写作?技巧")), nullptr,
                              learning_requests::bookPreviewQuery(std::nullopt));
    ASSERT_EQ(all.status, 200);
    ASSERT_EQ(learning->previewQueries.size(), 1);
    EXPECT_TRUE(learning->previewQueries.last().isEmpty()) << "全部栏目 sends no channelId";
    EXPECT_EQ(learning->previewSections.last(), QStringLiteral("写作?技巧")) << "the code stays inside its segment";
    // With no channel there is no query, and the mark in the code is encoded, so the target holds
    // no question mark at all.
    EXPECT_FALSE(service->lastRequest().target.contains('?'));
    ASSERT_TRUE(all.data.is_array());
    EXPECT_EQ(LearningBookSummaryEntity::fromJson(all.data.at(0)).articleCount, 12);

    send(API::getLearningSectionBookPreview(QStringLiteral("写作?技巧")), nullptr, learning_requests::bookPreviewQuery(2));
    // The channel goes in as the number 2 and arrives as text, since a query carries only text.
    EXPECT_EQ(learning->previewQueries.last(), (QList<QPair<QString, QString>>{{QStringLiteral("channelId"), QStringLiteral("2")}}));

    // Counted before the refused codes are tried, so the comparison after the loop shows that none
    // of them reached the service.
    const int requests = int(service->requests().size());
    // An empty code leaves no segment, "a/b" would make two of one, and ".." would step up a level
    // in the path.
    for (const QString &code : {QString(), QStringLiteral("a/b"), QStringLiteral("..")}) {
        const API refused = API::getLearningSectionBookPreview(code);
        EXPECT_TRUE(refused.isRefused()) << code.toStdString();
        // A refused API still goes through send() and yields an ordinary response with another
        // status, so callers need no separate path for it.
        const ResponseEntity none = send(refused, nullptr);
        EXPECT_NE(none.status, 200);
    }
    EXPECT_EQ(service->requests().size(), requests) << "a code that would leave its segment is never sent";
}

TEST_F(LearningRequestsTest, TheNewRoutesHoldFailAndAnswerMalformed)
{
    // The home reads as a record; a malformed one fails it as a whole.
    ResponseEntity home = send(API::getLearningHome(), nullptr);
    ASSERT_EQ(home.status, 200);
    const LearningHomeEntity record = LearningHomeEntity::fromJson(home.data);
    ASSERT_TRUE(record.sections);
    EXPECT_EQ(record.sections->first().channels->first().channelName, QStringLiteral("人物"));
    learning->malformedHome = true;
    home = send(API::getLearningHome(), nullptr);
    // The request itself completes; the failure appears only when the data is read into a record.
    EXPECT_THROW(LearningHomeEntity::fromJson(home.data), core::JsonListError);

    // A page that is not one.
    learning->malformedPages = true;
    const ResponseEntity search = send(API::searchLearning(), learning_requests::searchBody(QStringLiteral("x"), 1));
    EXPECT_THROW(PageEntity::fromJson(search.data), PageEntityTypeError);
    // Switched back so that the requests further down are answered with proper pages again.
    learning->malformedPages = false;

    learning->failStatus = 500;
    // The response of a failed request carries a message text, which is what this compares, not
    // the status.
    EXPECT_EQ(send(API::getLearningBookList(), learning_requests::bookListBody(QStringLiteral("w"), 1, {})).message,
              QStringLiteral("服务繁忙"));
    learning->failStatus.reset();

    learning->holdSectionArticles = true;
    // The request is started by hand here, because send() would wait for a reply that the service
    // is holding back.
    HttpRequest request{WriterSession::capture()};
    request.data = learning_requests::articleListBody(QStringLiteral("writing"), 1, std::nullopt);
    learning->addArticle({31, 0, QStringLiteral("写好开头"), {}, QStringLiteral("人物"), {}});
    // Shared between the test and the detached coroutine: if an ASSERT ends the test early, the
    // late answer is still written to living memory.
    auto result = std::make_shared<std::optional<ResponseEntity>>();
    // The lambda captures nothing and takes its arguments by value, so they live in the coroutine
    // frame. Captures would belong to the lambda object and could be gone when the coroutine
    // resumes.
    auto runner = [](QCoro::Task<ResponseEntity> t, std::shared_ptr<std::optional<ResponseEntity>> into) -> QCoro::Task<> {
        *into = co_await std::move(t);
    };
    core::spawnDetached(runner(Http::instance().request(API::getLearningArticleList(), std::move(request)), result),
                        QStringLiteral("held"));
    // Waits until the request has really reached the service; otherwise the check for an empty
    // result could pass merely because nothing had been sent yet.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    EXPECT_FALSE(result->has_value()) << "held";
    const auto held = service->heldReplies().last();
    // The reply is built at release time from the held request, so it lists the article added
    // above.
    held->release(learning->sectionArticlesReply(held->request()));
    ASSERT_TRUE(until([&] { return result->has_value(); }));
    const PageEntity articles = PageEntity::fromJson((*result)->data);
    EXPECT_EQ(articles.totalCount, 1);
    EXPECT_EQ(LearningArticleSummaryEntity::fromJson(articles.list.at(0)).title, QStringLiteral("写好开头"));
}

TEST_F(LearningRequestsTest, AGuestGetsTheLoginDialogInsteadOfTheAction)
{
    // Counts the runs of the action, so running it twice would show as well as not running it.
    int ran = 0;
    requireLearningLogin([&] { ++ran; });
    advance(400);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(LoginDialog::kAccountTag)));
    // The guest's dialog is closed before signing in, so the last check of this test cannot be
    // confused by a leftover one.
    testenv::await(DialogLayer::dismissAll(false));
    advance(400);

    signIn();
    advance(0);
    EXPECT_TRUE(ensureLearningLogin());
    requireLearningLogin([&] { ++ran; });
    // Checked without advancing time: for a signed-in user the action runs inside the call itself.
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(LoginDialog::kAccountTag)));
}

} // namespace
} // namespace learningtest
