// Opening an article, its dialog following the account, and the favourite toggle, against
// the fake service's learning library.

#include "learning/learning_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/account/login_dialog.h"
#include "pages/learning/article/learning_article_detail_dialog.h"
#include "pages/learning/article/learning_article_action_util.h"
#include "pages/learning/article/learning_article_favorite_util.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/article/learning_article_detail_view.h"
#include "pages/learning/article/learning_article_rich_text.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/empty_data_placeholder.h"

#include <QLabel>

namespace learningtest {
namespace {

// Puts one known article, id 7, into the fake library and gives the tests short ways to reach the
// dialog, the current toast and the toggle route.
class LearningArticleDetailTest : public LearningFixture {
protected:
    void SetUp() override
    {
        // The base has to run first, since the fake library is used on the next line.
        LearningFixture::SetUp();
        learning->addArticle({7, 0, QStringLiteral("冲突的三种写法"), QStringLiteral("讲义"), QStringLiteral("人物"),
                              QStringLiteral("<p>正文第一段</p>")});
    }

    QString tag() const { return QString::fromLatin1(LearningArticleDetailDialog::kTag); }

    // Null while the dialog is closed or holds other content, which lets until() wait for it to
    // open. The pointer belongs to the dialog and must be fetched again after a close.
    LearningArticleDetailDialogContent *dialogContent()
    {
        return qobject_cast<LearningArticleDetailDialogContent *>(DialogLayer::find(tag()).content());
    }

    QString currentToast()
    {
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        // No toast and a toast of another kind both read as an empty text.
        return toast ? toast->message() : QString();
    }

    // Answers the favourite toggle with `data`.
    void toggleAnswers(const core::Json &data)
    {
        // Replaces the library's own toggle route. The answer is captured by value because the
        // handler outlives this call, and each request is counted in the fixture.
        service->route("POST", QStringLiteral("/app/learning/favorite/toggle"), [this, data](const fake::Request &) {
            ++toggles;
            return fake::Reply::envelope(200, QStringLiteral("ok"), data);
        });
    }
    // Counts only requests answered by the handler above. Tests that leave the library's route in
    // place read learning->toggleRequests instead.
    int toggles = 0;

    // Carries just an id and a title, the way a list entry would; the body has to be fetched by
    // the tap.
    static LearningArticleSummaryEntity summary(std::optional<qint64> id)
    {
        LearningArticleSummaryEntity s;
        s.id = id;
        s.title = QStringLiteral("冲突的三种写法");
        return s;
    }
};

// Runs the toggle on a bare record, without the dialog, once for each kind of answer the service
// may give.
TEST_F(LearningArticleDetailTest, TheFavouriteFollowsTheServicesAnswer)
{
    // Without a session the toggle asks for a login and sends nothing.
    signIn();
    struct Case {
        const char *name;
        core::Json data;
        std::optional<qint64> count;
        bool favorited;
        std::optional<qint64> after;
    };
    // Only a plain JSON true means favourite; false, null and even an object holding "favorited":
    // true mean it is not. An absent count starts from 0, so true gives 0 + 1 = 1, and lowering
    // stops at 0 instead of reaching -1.
    const QList<Case> cases = {
        {"true raises", true, 4, true, 5},
        {"false lowers", false, 5, false, 4},
        {"null lowers", nullptr, 5, false, 4},
        {"an object lowers", core::Json::object({{"favorited", true}}), 5, false, 4},
        {"never below zero", false, 0, false, 0},
        {"absent and true", true, std::nullopt, true, 1},
        {"absent and false", false, std::nullopt, false, 0},
    };
    for (const Case &c : cases) {
        toggleAnswers(c.data);
        // A fresh record for each case keeps the earlier case's state and count out of this one.
        auto article = std::make_shared<LearningArticleDetailEntity>();
        article->id = 7;
        article->favoriteCount = c.count;
        QStringList order;
        const auto result = finish(toggleLearningArticleDetailFavorite(article, [&] {
            order << QStringLiteral("changed:") + currentToast();
        }));
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(*result, c.favorited) << c.name;
        EXPECT_EQ(article->favorited, c.favorited) << c.name;
        EXPECT_EQ(article->favoriteCount, c.after) << c.name;
        // Called once, after the toast was put up.
        ASSERT_EQ(order.size(), 1) << c.name;
        advance(50);
        EXPECT_EQ(currentToast(), c.favorited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏")) << c.name;
        // Lets this toast run out. Neighbouring cases expect the same text, so a leftover one
        // could pass for the next.
        advance(3000);
    }
}

// Three ways for a toggle to come to nothing: no session, a refusal by the service, and an article
// without an id. Each returns no value, which is different from a returned false, the sign that
// the favourite was removed.
TEST_F(LearningArticleDetailTest, AFavouriteNeedsALoginAndARefusalChangesNothing)
{
    // The route is set although no request is expected, so that a stray one would be counted.
    toggleAnswers(true);
    auto article = std::make_shared<LearningArticleDetailEntity>();
    article->id = 7;
    article->favoriteCount = 3;
    int changed = 0;
    EXPECT_FALSE(finish(toggleLearningArticleDetailFavorite(article, [&] { ++changed; })).has_value());
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(LoginDialog::kAccountTag)));
    EXPECT_EQ(toggles, 0);

    signIn();
    // A fixed reply now takes the place of the counting handler.
    service->route("POST", QStringLiteral("/app/learning/favorite/toggle"),
                   fake::Reply::envelope(500, QStringLiteral("收藏失败，请稍后再试")));
    EXPECT_FALSE(finish(toggleLearningArticleDetailFavorite(article, [&] { ++changed; })).has_value());
    // The count and the flag are as before, so the record is changed only after the service has
    // agreed, not in advance.
    EXPECT_EQ(article->favoriteCount, 3);
    EXPECT_FALSE(article->favorited.has_value());
    EXPECT_EQ(changed, 0);
    advance(50);
    EXPECT_EQ(currentToast(), QStringLiteral("收藏失败，请稍后再试"));

    // An article without id sends nothing.
    auto idless = std::make_shared<LearningArticleDetailEntity>();
    EXPECT_FALSE(finish(toggleLearningArticleDetailFavorite(idless, {})).has_value());
    EXPECT_EQ(toggles, 0);

    // Comparing the dumped text pins the order of the keys as well as their values.
    const core::Json payload = learningFavoriteTogglePayload(9, QStringLiteral("book"));
    EXPECT_EQ(payload.dump(), R"({"targetType":"book","targetId":9})");
}

// One tap function has three outcomes: nothing without an id, the caller's callback when onOpen is
// given, and otherwise the dialog. A refusal ends in a toast.
TEST_F(LearningArticleDetailTest, ATapLoadsTheArticleIntoTheDialogOrTheCallersView)
{
    // No id: nothing sent, nothing shown.
    handleLearningArticleTap(summary(std::nullopt));
    // Gives a wrongly sent request time to arrive before the count is read.
    advance(200);
    EXPECT_EQ(learning->articleRequests, 0);

    // With onOpen the caller gets the full record and no dialog opens.
    std::optional<LearningArticleDetailEntity> received;
    handleLearningArticleTap(summary(7), {.onOpen = [&](const LearningArticleDetailEntity &a) { received = a; }});
    ASSERT_TRUE(until([&] { return received.has_value(); }));
    // The summary passed in had no body, so this text can only come from the loaded record.
    EXPECT_EQ(received->contentHtml, QStringLiteral("<p>正文第一段</p>"));
    EXPECT_FALSE(DialogLayer::isShowing(tag()));

    handleLearningArticleTap(summary(7));
    ASSERT_TRUE(until([&] { return dialogContent() != nullptr; }));
    LearningArticleDetailDialogContent *content = dialogContent();
    EXPECT_EQ(content->topBar()->titleLabel()->text(), QStringLiteral("文章详情"));
    EXPECT_EQ(content->detailView()->titleLabel()->text(), QStringLiteral("冲突的三种写法"));
    EXPECT_EQ(content->favoriteButton()->params().label, QStringLiteral("收藏文章"));
    // The button exists only after a failed load, so null is the normal state here.
    EXPECT_EQ(content->retryButton(), nullptr);
    // Each side is 88% of the window up to a limit: the width is min(1056, 920) = 920, and the
    // height is min(721, 780) = 721, since int() cuts 721.6.
    EXPECT_EQ(content->sizeHint(), QSize(std::min(int(1200 * 0.88), 920), std::min(int(820 * 0.88), 780)));

    // A refusal shows its message and no dialog.
    DialogLayer::find(tag()).close();
    // Lets the closing finish. Otherwise the last check could still see the old dialog and blame
    // the refusal for it.
    advance(400);
    learning->failStatus = 404;
    learning->failMessage = QStringLiteral("文章不存在");
    handleLearningArticleTap(summary(7));
    // The toast shows that the answer has arrived. Checking for a dialog any earlier would prove
    // nothing, as none could have opened yet.
    ASSERT_TRUE(until([&] { return currentToast() == QStringLiteral("文章不存在"); }));
    EXPECT_FALSE(DialogLayer::isShowing(tag()));
}

// Follows one dialog through an account change, a reload, a failed reload and a retry. The order
// counts: each step starts from the state the step before it left.
TEST_F(LearningArticleDetailTest, TheDialogFollowsTheAccountAndRetriesAFailedReload)
{
    signIn();
    LearningArticleDetailEntity article;
    article.id = 7;
    article.title = QStringLiteral("冲突的三种写法");
    article.favoriteCount = 2;
    // Differs from the body in the fake library, so the text shown later tells whether the reload
    // took effect.
    article.contentHtml = QStringLiteral("<p>旧正文</p>");
    // The record is handed over complete, which is why opening needs no request.
    LearningArticleDetailDialog{.article = article}.show();
    advance(300);
    LearningArticleDetailDialogContent *content = dialogContent();
    ASSERT_TRUE(content);
    const int before = learning->articleRequests;
    advance(100);
    EXPECT_EQ(learning->articleRequests, before); // nothing loaded on opening

    // An account change drops the article at once, then reloads it for the new session.
    learning->holdArticle = true;
    // The first of two events only empties the dialog; the request waits for the second one. With
    // the article reply held back, the state in between stays visible long enough to be checked.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    advance(0);
    EXPECT_FALSE(content->article());
    ASSERT_TRUE(content->placeholder());
    EXPECT_TRUE(content->placeholder()->isVisible());
    EXPECT_EQ(content->placeholder()->text(), QStringLiteral("正在更新阅读状态"));
    // With no article there is nothing to mark, so the button must not respond.
    EXPECT_FALSE(content->favoriteButton()->isActive());
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Ends the holding for later requests. The reply already held still waits for its release on
    // the next line.
    learning->holdArticle = false;
    service->heldReplies().first()->release(learning->articleReply(7));
    ASSERT_TRUE(until([&] { return content->article() != nullptr; }));
    EXPECT_TRUE(content->detailView()->isVisible());
    EXPECT_EQ(content->detailView()->body()->html(), QStringLiteral("<p>正文第一段</p>"));

    // A failed reload: the message in a toast, the article kept, "重试" shown.
    learning->failStatus = 503;
    learning->failMessage = QStringLiteral("服务繁忙");
    content->loadAccountArticle();
    ASSERT_TRUE(until([&] { return content->message().has_value(); }));
    EXPECT_EQ(*content->message(), QStringLiteral("服务繁忙"));
    // Unlike an account change, a failed reload leaves the article readable, as it still belongs
    // to the same session.
    EXPECT_TRUE(content->article());
    ASSERT_TRUE(content->retryButton());
    EXPECT_EQ(content->retryButton()->params().label, QStringLiteral("重试"));
    advance(50);
    EXPECT_EQ(currentToast(), QStringLiteral("服务繁忙"));

    // "重试" after the service is back clears the message.
    learning->failStatus.reset();
    content->retryButton()->params().onTap();
    ASSERT_TRUE(until([&] { return !content->message().has_value(); }));
    // The button is asked for anew and not kept in a variable, since it goes away together with
    // the message.
    EXPECT_EQ(content->retryButton(), nullptr);
}

// A reply can succeed by its status and still hold no article. That has to count as a failure, or
// the dialog would stay empty without a word.
TEST_F(LearningArticleDetailTest, AReloadWithoutAnArticleFailsWithAMessage)
{
    signIn();
    // The reply's own message is empty, so the text expected below is the dialog's fallback.
    service->route("GET", QStringLiteral("/app/learning/articles/7"), fake::Reply::envelope(200, QString(), "not an article"));
    LearningArticleDetailEntity article;
    article.id = 7;
    LearningArticleDetailDialog{.article = article}.show();
    advance(300);
    LearningArticleDetailDialogContent *content = dialogContent();
    ASSERT_TRUE(content);
    // Both events are fired in a row: the first drops the article, the second starts the load that
    // fails. With no article left to show, the placeholder carries the message.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    eventBus.fire(AccountSessionReadyEvent(account->sessionGeneration()));
    ASSERT_TRUE(until([&] { return content->message().has_value(); }));
    EXPECT_EQ(*content->message(), QStringLiteral("文章加载失败"));
    ASSERT_TRUE(content->placeholder());
    EXPECT_EQ(content->placeholder()->text(), QStringLiteral("文章加载失败"));
}

// Holding the answer back keeps the dialog busy, so that the second click falls into the waiting
// time.
TEST_F(LearningArticleDetailTest, TheDialogsStarTogglesOnceAtATime)
{
    signIn();
    learning->holdToggle = true;
    LearningArticleDetailEntity article;
    article.id = 7;
    article.favoriteCount = 4;
    int changed = 0;
    LearningArticleDetailDialog{.article = article, .onChanged = [&] { ++changed; }}.show();
    advance(300);
    LearningArticleDetailDialogContent *content = dialogContent();
    ASSERT_TRUE(content);
    content->toggleFavorite();
    // Checked without moving the clock: the busy flag has to be set within the click itself, or a
    // quick second click would slip through.
    EXPECT_TRUE(content->favoriteBusy());
    EXPECT_TRUE(content->favoriteButton()->params().loading);
    content->toggleFavorite(); // ignored while busy
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Allows a second request to arrive, if one had been sent, before the count is read.
    advance(100);
    EXPECT_EQ(learning->toggleRequests, 1);
    learning->holdToggle = false;
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), true));
    ASSERT_TRUE(until([&] { return !content->favoriteBusy(); }));
    // The count goes from 4 to 5, and the button, the meta line and the caller's callback all
    // follow from the one answer.
    EXPECT_EQ(content->article()->favoriteCount, 5);
    EXPECT_EQ(content->favoriteButton()->params().label, QStringLiteral("取消收藏"));
    EXPECT_TRUE(content->detailView()->metaLabel()->text().contains(QStringLiteral("收藏 5")));
    EXPECT_EQ(changed, 1);
}

// Shows which parts make up the meta line and when the heading hides, using views that are built
// but never put on screen.
TEST_F(LearningArticleDetailTest, TheMetaLineAndTitleFallBack)
{
    LearningArticleDetailEntity a;
    EXPECT_EQ(LearningArticleDetailView::metaText(a), QString());
    EXPECT_EQ(LearningArticleDetailView::titleText(a), QStringLiteral("无标题文章"));
    // A channel of blanks counts as missing, so the section takes its place. Once a channel is
    // set, it is used and the section is left out.
    a.channelName = QStringLiteral("  ");
    a.sectionName = QStringLiteral("写作技巧");
    a.bookTitle = QStringLiteral(" 人物十讲 ");
    // Zero is a known count and is shown; only an absent count is skipped.
    a.viewCount = 0;
    a.favoriteCount = 12;
    a.publishedAt = QStringLiteral("2026-11-02");
    EXPECT_EQ(LearningArticleDetailView::metaText(a), QStringLiteral("写作技巧 · 人物十讲 · 浏览 0 · 收藏 12 · 2026-11-02"));
    a.channelName = QStringLiteral("人物");
    EXPECT_TRUE(LearningArticleDetailView::metaText(a).startsWith(QStringLiteral("人物 · 人物十讲")));

    // Compact without title: only the meta line heads the body.
    LearningArticleDetailView view(a, true, false);
    // isHidden() is asked because the view itself is never shown: isVisible() would be false for
    // every label, while isHidden() tells which were hidden on purpose.
    EXPECT_TRUE(view.titleLabel()->isHidden());
    EXPECT_FALSE(view.metaLabel()->isHidden());
    LearningArticleDetailEntity bare;
    LearningArticleDetailView headless(bare, true, false);
    // With no title wanted and an empty meta line, the whole header goes, leaving no gap above the
    // body.
    EXPECT_TRUE(headless.header()->isHidden());
}

// A slow article: the busy indicator shows at once, and the taps that follow while it
// loads send nothing; one request, one dialog.
TEST_F(LearningArticleDetailTest, RepeatedTapsOnASlowArticleSendOneRequestAndOpenOneDialog)
{
    learning->holdArticle = true;
    const int before = learning->articleRequests;
    handleLearningArticleTap(summary(7));
    // The first request must have reached the service before the further taps, so that they fall
    // within its loading time.
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    advance(0);
    EXPECT_TRUE(DialogLayer::loading().isOpen()) << "busy at once";
    handleLearningArticleTap(summary(7));
    handleLearningArticleTap(summary(7));
    // Half a second for extra requests to show up; the held reply keeps the load open all the
    // while.
    advance(500);
    EXPECT_EQ(learning->articleRequests, before + 1);
    EXPECT_EQ(service->heldReplies().size(), 1);
    learning->holdArticle = false;
    service->heldReplies().first()->release(learning->articleReply(7));
    ASSERT_TRUE(until([&] { return dialogContent() != nullptr; }));
    advance(600);
    int dialogs = 0;
    // find() returns a single dialog, so duplicates can only be noticed by going through the whole
    // list.
    for (const DialogHandle &handle : DialogLayer::dialogs()) dialogs += handle.tag() == tag() ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    EXPECT_EQ(learning->articleRequests, before + 1);

    // Once it has opened, a tap loads again.
    DialogLayer::find(tag()).close();
    advance(400);
    handleLearningArticleTap(summary(7));
    // The count of + 2 shows that the block on repeated taps ends with the load and does not stick
    // to the article.
    ASSERT_TRUE(until([&] { return learning->articleRequests == before + 2; }));
}

// The service applies the toggle and the connection closes before its answer: the
// outcome is unclear, said as such, and the star stays off until the article is read
// again; the click sent one request, and the star then shows what the service holds.
TEST_F(LearningArticleDetailTest, AToggleWhoseAnswerIsLostIsReadAgainBeforeItCanBeSentAgain)
{
    signIn();
    learning->holdToggle = true;
    handleLearningArticleTap(summary(7));
    ASSERT_TRUE(until([&] { return dialogContent() != nullptr; }));
    advance(300);
    LearningArticleDetailDialogContent *content = dialogContent();
    // The star starts off, so the favourite seen at the end must have come from the service.
    ASSERT_FALSE(content->article()->favorited.value_or(false));
    // Taken after opening, so the load that opened the dialog is not counted as the later reading.
    const int articleLoads = learning->articleRequests;
    content->toggleFavorite();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    learning->holdToggle = false;
    learning->holdArticle = true;
    // Applied on the service, then the connection closes without an answer.
    const fake::Reply applied = learning->toggleReply(service->heldReplies().first()->request());
    // toggleReply() is called for its effect on the fake library's stored state; the reply itself
    // is dropped, as the client never gets to see it.
    Q_UNUSED(applied);
    // The article reply was set to be held before this point, so the reading that follows the lost
    // answer stops halfway and the unclear state can be examined.
    service->heldReplies().first()->release(fake::Reply::resetConnection());
    ASSERT_TRUE(until([&] { return currentToast() == QStringLiteral("收藏结果未确认，正在刷新收藏状态"); }));
    // The dialog starts this reading by itself, with no tap or retry.
    ASSERT_TRUE(until([&] { return learning->articleRequests == articleLoads + 1; }));
    EXPECT_TRUE(content->favoriteUnclear());
    EXPECT_FALSE(content->favoriteButton()->isActive()) << "not sent again before the state is known";
    // Calls the function directly, past the inactive button, to show that the toggle itself
    // refuses while the outcome is unclear.
    content->toggleFavorite();
    advance(200);
    EXPECT_EQ(learning->toggleRequests, 1) << "one request for the click";

    learning->holdArticle = false;
    // last() picks the article's reply, the newest one held. It is built only now, after the
    // toggle was applied, so it reports the article as a favourite.
    service->heldReplies().last()->release(learning->articleReply(7));
    ASSERT_TRUE(until([&] { return !content->favoriteUnclear(); }));
    EXPECT_TRUE(content->article()->favorited.value_or(false));
    EXPECT_EQ(content->favoriteButton()->params().label, QStringLiteral("取消收藏"));
    EXPECT_TRUE(content->favoriteButton()->isActive());
    // The final state was reached by reading, not by sending the toggle a second time, which would
    // have turned the favourite off again.
    EXPECT_EQ(learning->toggleRequests, 1);
}

} // namespace
} // namespace learningtest
