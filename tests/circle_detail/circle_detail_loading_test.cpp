// The post detail's loading on the fake service: a jump link's ring, failure and
// placeholder; an initial post kept through a failed or unreadable load; overlapping
// refreshes; the one scroll to the comments; an account switch and a role change; the
// manager endpoint; a confirmation outliving its account; an editor result.

#include "circle_detail_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/app_jump_util.h"

#include <QScrollBar>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using Json = CircleWorld::Json;

// Tests set holdDetail to keep the detail replies back, look at the state in between, then let the
// replies go in an order of their choosing. The helpers filter on isPending because replies that
// were already released can still be in the service's list.
class CircleDetailLoadingTest : public CircleDetailFixture {
protected:
    // Releases the held replies still pending, newest first when `reverse`.
    void releaseHeld(bool reverse = false)
    {
        // The pending replies are collected first and released afterwards, so the service's list
        // is not being walked while a release runs. answerNow builds the answer at that moment,
        // which means changes made to the stored post after the request was sent are part of the
        // reply.
        QList<std::shared_ptr<fake::HeldReply>> pending;
        for (const auto &held : service->heldReplies())
            if (held->isPending()) pending.append(held);
        if (reverse) std::reverse(pending.begin(), pending.end());
        for (const auto &held : pending) held->release(detailWorld->answerNow(held->request()));
    }
    int pendingHeld() const
    {
        int n = 0;
        for (const auto &held : service->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }
    // Reads the logic's state rather than a painted label. No post and a post without a title both
    // give an empty string, so tests that must tell them apart also look at the post or the
    // placeholder.
    static QString shownTitle(const CirclePostDetailDialogContent *detail)
    {
        const auto &post = detail->logic().state().post;
        return post ? post->title.value_or(QString()) : QString();
    }
    // Makes the body tall enough for the page to scroll; the number of paragraphs controls the
    // height.
    static QString longText(int paragraphs)
    {
        QStringList lines;
        for (int i = 0; i < paragraphs; ++i) lines << QStringLiteral("第%1段：夜色渐深，灯下的人还在写。").arg(i + 1);
        return lines.join(QLatin1Char('\n'));
    }
};

TEST_F(CircleDetailLoadingTest, AJumpLinkShowsTheRingThenThePostOrAPlaceholderAfterAToast)
{
    addPost(12, [](Json &p) { p["title"] = "从跳转打开"; });
    addPost(13);
    // Has to come before the first jump, since this ties the jump to the detail dialog and to the
    // fake openers used here.
    CirclePostDetailDialog::registerJumpTarget(dialogs);
    // With the reply held, the loading state lasts as long as the test needs to inspect it.
    detailWorld->holdDetail = true;
    // The jump runs detached and nothing awaits it, so the test polls until both the dialog and
    // its request have appeared.
    core::spawnDetached(AppJumpUtil::jump(QStringLiteral(R"({"postId": 12})"), QStringLiteral("circlePost"),
                                          QStringLiteral("internal"), QString()),
                        QStringLiteral("detail test"));
    ASSERT_TRUE(until([&] { return content(12) && pendingHeld() == 1; })) << "the jump opens the detail of post 12";
    CirclePostDetailDialogContent *detail = content(12);
    EXPECT_TRUE(detail->spinnerShown());
    // The ring and the placeholder exclude each other: the placeholder waits until the load has
    // ended without a post.
    EXPECT_EQ(detail->placeholderText(), QString());
    EXPECT_FALSE(detail->manageButton()->isVisibleTo(detail));
    EXPECT_FALSE(detail->moreButton()->isVisibleTo(detail)) << "only refresh and close while nothing is held";
    EXPECT_TRUE(detail->refreshButton()->isVisibleTo(detail));
    EXPECT_TRUE(detail->closeButton()->isVisibleTo(detail));
    // With no post held, the bar shows the text that bottomNoticeText gives for std::nullopt;
    // favorite and like are off, but the comment button stays on.
    EXPECT_EQ(detail->bottomNoticeText(), QStringLiteral("帖子暂不可互动"));
    EXPECT_FALSE(detail->favoriteButton()->isEnabled());
    EXPECT_FALSE(detail->likeButton()->isEnabled());
    EXPECT_TRUE(detail->commentButton()->isEnabled());
    // Comparing the whole list also proves that opening sends a single request, and that it goes
    // to the ordinary endpoint.
    EXPECT_EQ(detailWorld->detailRequests, QStringList{QStringLiteral("post:12")});

    releaseHeld();
    ASSERT_TRUE(loaded(detail));
    EXPECT_EQ(shownTitle(detail), QStringLiteral("从跳转打开"));
    EXPECT_FALSE(detail->spinnerShown());
    ASSERT_NE(detail->header(), nullptr);
    EXPECT_TRUE(detail->moreButton()->isVisibleTo(detail));

    // A post the service refuses: its message, then the placeholder.
    detailWorld->holdDetail = false;
    detailWorld->detailFailStatus = 404;
    // This link names the post as "id" with a string value, the first one as "postId" with a
    // number; both forms must open the detail.
    core::spawnDetached(AppJumpUtil::jump(QStringLiteral(R"({"id": "13"})"), QStringLiteral("circlePost"),
                                          QStringLiteral("internal"), QString()),
                        QStringLiteral("detail test"));
    ASSERT_TRUE(until([&] { return content(13) != nullptr; }));
    CirclePostDetailDialogContent *missing = content(13);
    // loaded() also holds after a failed load: it waits for the loading to end, not for a post to
    // be there.
    ASSERT_TRUE(loaded(missing));
    EXPECT_EQ(missing->placeholderText(), QStringLiteral("帖子不存在或暂不可查看"));
    EXPECT_FALSE(missing->spinnerShown());
    EXPECT_EQ(missing->header(), nullptr);
    // The toast carries the service's own message, which differs from the placeholder's longer
    // text, so the two checks cannot stand in for each other.
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("帖子不存在")));
}

TEST_F(CircleDetailLoadingTest, AFailedOrUnreadableLoadKeepsThePostOnScreen)
{
    struct Case {
        const char *name;
        bool initial;
        bool unreadable;
        QString toast;
        QString title;       // shown afterwards ("" = none)
        QString placeholder; // shown afterwards
    };
    // The fourth combination, refused with nothing held, is the second half of the jump test
    // above.
    const std::vector<Case> cases = {
        {"refused, initial post", true, false, QStringLiteral("帖子不存在"), QStringLiteral("卡片上的标题"), {}},
        {"unreadable, initial post", true, true, QStringLiteral("帖子内容无法读取，请稍后重试"), QStringLiteral("卡片上的标题"), {}},
        {"unreadable, nothing held", false, true, QStringLiteral("帖子内容无法读取，请稍后重试"), {},
         QStringLiteral("帖子不存在或暂不可查看")},
    };
    qint64 id = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases expect the same toast, so a message left over from the previous round
        // would satisfy the check by itself.
        toasts.clear();
        const Json &stored = addPost(++id);
        // Exactly one kind of failure is active per round. The status is reset to std::nullopt for
        // the unreadable cases, because the 404 from the first round would otherwise still apply.
        detailWorld->detailFailStatus = c.unreadable ? std::nullopt : std::optional<int>(404);
        detailWorld->detailUnreadable = c.unreadable;
        CirclePostDetailOptions options;
        options.postId = id;
        if (c.initial) {
            CirclePostEntity initial = entity(stored);
            // Differs from the stored title, so the title shown afterwards reveals that the card's
            // post was kept and not replaced.
            initial.title = QStringLiteral("卡片上的标题");
            options.initialPost = initial;
        }
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_NE(detail, nullptr);
        // Checked before waiting for the load: an initial post must give a header right after
        // opening.
        if (c.initial) {
            EXPECT_NE(detail->header(), nullptr) << "the card's post shows at once";
        }
        ASSERT_TRUE(loaded(detail)) << "the load ends: no ring left spinning";
        EXPECT_FALSE(detail->spinnerShown());
        EXPECT_EQ(shownTitle(detail), c.title);
        EXPECT_EQ(detail->placeholderText(), c.placeholder);
        EXPECT_TRUE(shownToasts().contains(c.toast));
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDetailLoadingTest, ADetailAnsweredWithoutAPostKeepsTheCardsPost)
{
    const Json &stored = addPost(45);
    // The detail route answers 200 with an object that holds no post.
    service->route("GET", QStringLiteral("/app/circle/post/45"), fake::Reply::envelope(200, QStringLiteral("ok"), Json::object()));
    // The initial post has its own title, so replacing it with a post parsed from the empty object
    // would show up as a lost title and a lost id.
    CirclePostDetailOptions options;
    options.postId = 45;
    CirclePostEntity initial = entity(stored);
    initial.title = QStringLiteral("卡片上的标题");
    options.initialPost = initial;
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(loaded(detail));
    EXPECT_EQ(shownTitle(detail), QStringLiteral("卡片上的标题")) << "never an empty post";
    EXPECT_EQ(detail->logic().state().post->id, 45);
    // A successful status without a post is reported with the same message as a reply that cannot
    // be read.
    EXPECT_TRUE(shownToasts().contains(QString::fromUtf8(CirclePostDetailLogic::kUnreadable)));
}

TEST_F(CircleDetailLoadingTest, OfTwoRefreshesOnlyTheNewerReplyCounts)
{
    // A mutable reference to the stored post: the test retitles it between releases, so each reply
    // carries a recognisable version.
    Json &stored = addPost(40, [](Json &p) { p["title"] = "第一版"; });
    detailWorld->holdDetail = true;
    CirclePostDetailDialogContent *detail = open(40);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    // A refresh during a running load is not ignored; it sends a second request, which makes the
    // first one outdated.
    QTest::mouseClick(detail->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return pendingHeld() == 2; }));

    // The newer reply first: applied. The older one afterwards: dropped.
    const auto held = service->heldReplies();
    stored["title"] = "第二版";
    // The replies are listed in the order of their requests, so index 1 belongs to the click and
    // index 0 to the opening load.
    held[1]->release(detailWorld->answerNow(held[1]->request()));
    ASSERT_TRUE(until([&] { return !detail->logic().state().loadingDetail; }));
    EXPECT_EQ(shownTitle(detail), QStringLiteral("第二版"));
    // The late reply gets a title of its own; if it were applied, the title would change and the
    // check below would notice.
    stored["title"] = "过时的版本";
    held[0]->release(detailWorld->answerNow(held[0]->request()));
    // The reply must have been fully processed before the unchanged title proves anything.
    settle();
    EXPECT_EQ(shownTitle(detail), QStringLiteral("第二版"));

    // An older reply arriving while a newer load runs does not end the loading.
    QTest::mouseClick(detail->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(detail->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return pendingHeld() == 2; }));
    const auto more = service->heldReplies();
    // Counting from the end picks the older of the two latest requests, whatever earlier entries
    // the list still contains.
    more[more.size() - 2]->release(detailWorld->answerNow(more[more.size() - 2]->request()));
    settle();
    EXPECT_TRUE(detail->logic().state().loadingDetail);
    EXPECT_EQ(shownTitle(detail), QStringLiteral("第二版"));
    more.last()->release(detailWorld->answerNow(more.last()->request()));
    ASSERT_TRUE(loaded(detail));
    // The stored title has been "过时的版本" since the first half. It is accepted now because it
    // arrives with the newest request: the order of the requests decides, not the content.
    EXPECT_EQ(shownTitle(detail), QStringLiteral("过时的版本"));
}

TEST_F(CircleDetailLoadingTest, TheScrollToTheCommentsRunsOnceAfterTheFirstLoad)
{
    // Sixty paragraphs push the comments below the visible area; with a short post the scroll bar
    // could stay at 0 even though the scroll ran.
    addPost(50, [](Json &p) { p["content"] = longText(60).toStdString(); });
    detailWorld->holdDetail = true;
    CirclePostDetailOptions options;
    options.postId = 50;
    options.scrollToComments = true;
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    int scrolls = 0;
    // The hook is wrapped, not replaced, so the calls are counted while the real scroll still
    // happens. It is copied into the lambda because the member itself is overwritten, and this is
    // done while the first reply is held, before the scroll can run.
    const auto original = detail->logic().scrollToCommentsHeader;
    detail->logic().scrollToCommentsHeader = [&, original] {
        ++scrolls;
        original();
    };
    releaseHeld();
    ASSERT_TRUE(loaded(detail));
    advance(20);
    EXPECT_EQ(scrolls, 1);
    EXPECT_GT(detail->scrollView()->verticalScrollBar()->value(), 0);
    // The request to scroll is used up by the first load, which is why the refresh below does not
    // move the page again.
    EXPECT_FALSE(detail->logic().state().pendingScrollToComments);

    QTest::mouseClick(detail->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    releaseHeld();
    ASSERT_TRUE(loaded(detail));
    advance(20);
    EXPECT_EQ(scrolls, 1) << "later loads leave the reader where they are";
}

TEST_F(CircleDetailLoadingTest, AnAccountSwitchEmptiesTheDetailReloadsItAndRestoresAClampedOffset)
{
    // Kept as a mutable reference so the post can be shortened before the reload answers.
    Json &stored = addPost(60, [](Json &p) { p["content"] = longText(80).toStdString(); });
    QList<Json> comments;
    for (qint64 i = 1; i <= 8; ++i)
        comments.append(fake::CircleWorld::comment(600 + i, 60, QStringLiteral("第%1条评论：写得真好，期待后续。").arg(i)));
    world->setComments(60, comments);
    CirclePostDetailDialogContent *detail = open(60);
    ASSERT_TRUE(loaded(detail));
    QScrollBar *bar = detail->scrollView()->verticalScrollBar();
    // Guards the setup: the page must scroll far enough that the shortened version cannot hold the
    // old offset.
    ASSERT_GT(bar->maximum(), 900);
    // Stops 10 short of the end, so the offset saved is a real position and not just the maximum.
    bar->setValue(bar->maximum() - 10);
    const int before = bar->value();

    detail->logic().composer()->textController().insertText(QStringLiteral("未发送的评论"));
    // The post comes back shorter: the old offset no longer fits.
    stored["content"] = longText(30).toStdString();
    detailWorld->holdDetail = true;
    loginAgain();
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    EXPECT_FALSE(detail->logic().state().post.has_value()) << "the earlier account's post is gone";
    EXPECT_TRUE(detail->spinnerShown());
    EXPECT_TRUE(detail->logic().composer()->textController().text().isEmpty())
        << "the unsent comment of the old session is dropped";
    // The offset is kept in the state because the emptied page has no scroll range to hold it. It
    // must survive until both the post and its comments are back.
    EXPECT_EQ(detail->logic().state().retainedScrollOffset, std::optional<double>(before));

    // The post comes back first and its comments a few frames later: the reader goes back
    // to their place over the whole page, not over the post alone.
    world->holdPages = true;
    releaseHeld();
    ASSERT_TRUE(loaded(detail));
    // The comments are requested after the post has arrived, so the one pending reply is now the
    // comment page.
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    // Gives a premature restore the chance to happen. Had it run here, it would have been clamped
    // to the height of the post without its comments, and the final position would fall short of
    // the end.
    advance(20);
    settle();
    // The pending reply is a comment page, so it is answered with listReply instead of through
    // releaseHeld, which answers from the detail world.
    for (const auto &held : service->heldReplies())
        if (held->isPending()) held->release(world->listReply(held->request()));
    world->holdPages = false;
    ASSERT_TRUE(until([&] { return !detail->logic().state().loadingComments; }));
    settle();
    advance(20);
    ASSERT_TRUE(detail->logic().state().post.has_value());
    ASSERT_FALSE(detail->logic().state().comments.isEmpty());
    // Shows that clamping was really needed: the old offset lies beyond the new maximum, so the
    // bar must end exactly at that maximum.
    EXPECT_LT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum()) << "clamped to the new range";
    // Cleared once it has been used, so a later load does not pull the reader back to it.
    EXPECT_FALSE(detail->logic().state().retainedScrollOffset.has_value());
}

TEST_F(CircleDetailLoadingTest, ARoleChangeReloadsButKeepsTheDraft)
{
    addPost(70);
    // The start-up's own refresh of the user (the session's ready notice) comes first.
    finishVoid(account->refreshUserInfo());
    CirclePostDetailDialogContent *detail = open(70);
    ASSERT_TRUE(loaded(detail));
    detail->logic().composer()->textController().insertText(QStringLiteral("草稿"));
    // Counted after the first load, so the check below sees just the reload caused by the role,
    // and exactly one of it.
    const qsizetype requests = detailWorld->detailRequests.size();
    setRole(QStringLiteral("1"));
    ASSERT_TRUE(until([&] { return detailWorld->detailRequests.size() == requests + 1; })) << "the detail reloads";
    ASSERT_TRUE(loaded(detail));
    EXPECT_EQ(detail->logic().composer()->textController().text(), QStringLiteral("草稿"))
        << "the same session keeps the unsent comment";
    // The logic and the manage button both take up the new role in the open dialog, without
    // reopening it.
    EXPECT_TRUE(detail->logic().isCommunityManager());
    EXPECT_TRUE(detail->manageButton()->isVisibleTo(detail));
}

TEST_F(CircleDetailLoadingTest, TheManagerEndpointServesManagersOnUnpublishedPostsOrInManageMode)
{
    struct Case {
        std::optional<QString> role;
        bool manageMode;
        std::optional<QString> held; // the status of the initial post; none: no initial post
        QString expected;
    };
    const QString post = QStringLiteral("post");
    const QString manage = QStringLiteral("manage");
    std::vector<Case> cases;
    // Three roles, two modes and three held states make 18 cases. "01" is there because the role
    // is compared as text: it must not pass for "1".
    for (const std::optional<QString> &role : {std::optional<QString>(QStringLiteral("1")),
                                               std::optional<QString>(QStringLiteral("01")), std::optional<QString>()})
        for (const bool mode : {false, true})
            for (const std::optional<QString> &held : {std::optional<QString>(), std::optional<QString>(QStringLiteral("2")),
                                                       std::optional<QString>(QStringLiteral("4"))}) {
                const bool manager = role == QStringLiteral("1");
                // A manager goes through the manager endpoint in manage mode, or when the post
                // already held has a status other than "2". For role "1" outside manage mode, "4"
                // gives "manage", while "2" or no initial post gives "post", since the status is
                // not known before the load.
                const bool viaManage = manager && (mode || (held && *held != QLatin1String("2")));
                cases.push_back({role, mode, held, viaManage ? manage : post});
            }
    qint64 id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("role %1, manage mode %2, held %3")
                         .arg(c.role.value_or(QStringLiteral("none")))
                         .arg(c.manageMode)
                         .arg(c.held.value_or(QStringLiteral("none")))
                         .toStdString());
        setRole(c.role);
        // Without a held status the stored post is published, so such a case differs just in
        // having no initial post.
        const Json &stored = addPost(++id, [&](Json &p) { p["status"] = c.held.value_or(QStringLiteral("2")).toStdString(); });
        CirclePostDetailOptions options;
        options.postId = id;
        options.openInManageMode = c.manageMode;
        if (c.held) options.initialPost = entity(stored);
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_TRUE(loaded(detail));
        ASSERT_FALSE(detailWorld->detailRequests.isEmpty());
        // The list grows over all the rounds, so the last entry is the one made by this dialog.
        EXPECT_EQ(detailWorld->detailRequests.last(), QStringLiteral("%1:%2").arg(c.expected).arg(id));
        if (c.expected == manage) {
            EXPECT_TRUE(service->lastRequest().header("X-SIGNATURE").has_value()) << "signed";
        }
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDetailLoadingTest, AConfirmationRunsItsActionOnlyForTheAccountThatAsked)
{
    addPost(80);
    CirclePostDetailDialogContent *detail = open(80);
    ASSERT_TRUE(loaded(detail));
    const QString tag = detail->logic().confirmDialogTag();
    EXPECT_EQ(tag, QStringLiteral("circle_post_confirm_dialog_80"));
    int ran = 0;
    // Looks the button up anew on each call, because every question builds new content and a
    // pointer from an earlier one must not be reused. Returns null when there is no such button.
    const auto confirmButton = [&]() -> QAbstractButton * {
        for (auto *b : all<QAbstractButton>(DialogLayer::find(tag).content()))
            if (b->text() == QStringLiteral("删除")) return b;
        return nullptr;
    };

    detail->_showConfirmDialog(QStringLiteral("删除"), QStringLiteral("删除后不可恢复"), [&] { ++ran; },
                               QStringLiteral("删除帖子"), true);
    advance(300);
    ASSERT_NE(confirmButton(), nullptr);
    EXPECT_EQ(DialogLayer::find(tag).content()->width(), 360);
    // The question stays open across the login, so its button can still be clicked, but it belongs
    // to the session that asked.
    loginAgain();
    QTest::mouseClick(confirmButton(), Qt::LeftButton);
    advance(400);
    EXPECT_EQ(ran, 0) << "the account changed while the question was open";
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    // The login also reloads the detail; waiting for it means the next questions are asked and
    // answered within one settled session.
    ASSERT_TRUE(loaded(detail));

    // The same account: a click and Enter both confirm; "取消" only closes.
    detail->_showConfirmDialog(QStringLiteral("删除"), QStringLiteral("删除后不可恢复"), [&] { ++ran; },
                               QStringLiteral("删除帖子"), true);
    advance(300);
    QTest::mouseClick(confirmButton(), Qt::LeftButton);
    advance(400);
    EXPECT_EQ(ran, 1);
    detail->_showConfirmDialog(QStringLiteral("删除"), QStringLiteral("删除后不可恢复"), [&] { ++ran; },
                               QStringLiteral("删除帖子"), true);
    advance(300);
    // The key goes to the dialog's content and not to a button, so Enter has to work without the
    // confirm button being focused first.
    QTest::keyClick(DialogLayer::find(tag).content(), Qt::Key_Return);
    advance(400);
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
}

TEST_F(CircleDetailLoadingTest, AnEditorResultReloadsNotifiesAndRefreshesTheOpener)
{
    // The rejected status together with author 7 is what makes "重新编辑" appear in the header, which
    // the second half clicks.
    addPost(90, [](Json &p) {
        p["status"] = "3";
        p["author"] = CircleWorld::author(7, QStringLiteral("青山"));
    });
    int refreshes = 0;
    QStringList changed;
    CirclePostDetailOptions options;
    options.postId = 90;
    options.onRefresh = [&] { ++refreshes; };
    options.onPostChanged = [&](const CirclePostEntity &p) { changed << p.title.value_or(QString()); };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(loaded(detail));
    detail->logic().composer()->textController().insertText(QStringLiteral("草稿"));
    const qsizetype requests = detailWorld->detailRequests.size();

    // Without a post in the result.
    detail->logic().handlePostEditorSubmitted(CirclePostEditorSubmitResult{true, false, false, {}, std::nullopt});
    // The opener is told at once, within the submit call and before the reload has been answered.
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(until([&] { return detailWorld->detailRequests.size() == requests + 1; }));
    ASSERT_TRUE(loaded(detail));
    // The first load was not reported, or there would be two entries here.
    EXPECT_EQ(changed.size(), 1) << "the reload tells the opener";

    // Through "重新编辑": the editor's post shows at once.
    const auto buttons = all<QAbstractButton>(detail->header());
    // The list is kept in a variable because the iterators returned and compared must come from
    // the same container.
    const auto edit = std::find_if(buttons.begin(), buttons.end(), [](auto *b) { return b->text() == QStringLiteral("重新编辑"); });
    ASSERT_NE(edit, buttons.end());
    QTest::mouseClick(*edit, Qt::LeftButton);
    // The fake records the call and keeps the submit callback, which the test then invokes in
    // place of a real editor.
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("edit:90")});
    // With the reload held, the new title can only have come from the editor's result, not from
    // the service.
    detailWorld->holdDetail = true;
    CirclePostEntity edited = *detail->logic().state().post;
    edited.title = QStringLiteral("改过的标题");
    actions->submitted(CirclePostEditorSubmitResult{true, false, false, {}, edited});
    advance(0);
    EXPECT_EQ(detail->logic().state().post->title, QStringLiteral("改过的标题"));
    // One refresh per submitted result, with or without a post in it.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(CircleDetailLoadingTest, TheCommunityOpensTheDetailWithTheCardsPostAndCallbacks)
{
    addPost(95, [](Json &p) { p["title"] = "服务上的标题"; });
    // Same post as on the service but with another title, so it is visible which of the two is on
    // screen before and after the load.
    CirclePostEntity card = entity(world->postById(95));
    card.title = QStringLiteral("卡片上的标题");
    detailWorld->holdDetail = true;
    QList<std::optional<qint64>> changed;
    int refreshes = 0;
    // The test keeps no reference to the openers, so the dialog and both callbacks have to go on
    // working after this statement.
    std::make_shared<CircleCommunityDialogOpeners>()->openPostDetail(
        95, card, [&](const std::optional<CirclePostEntity> &p) { changed << (p ? p->id : std::nullopt); },
        [&] { ++refreshes; }, {}, false);
    advance(0);
    CirclePostDetailDialogContent *detail = content(95);
    ASSERT_NE(detail, nullptr) << "no longer the unavailable toast";
    EXPECT_EQ(shownTitle(detail), QStringLiteral("卡片上的标题")) << "the card's post shows while the detail loads";
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    releaseHeld();
    ASSERT_TRUE(loaded(detail));
    EXPECT_EQ(shownTitle(detail), QStringLiteral("服务上的标题"));
    detail->logic().notifyPostChanged();
    // A single entry: the first load did not report a change, just the explicit notification did.
    EXPECT_EQ(changed, (QList<std::optional<qint64>>{95}));
    // Even a default-constructed result, with no post in it, refreshes the opener once.
    detail->logic().handlePostEditorSubmitted(CirclePostEditorSubmitResult{});
    EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace circletest
