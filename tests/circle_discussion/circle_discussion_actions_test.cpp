// A post's more menus on the fake service: the entries of the list and the detail menu
// for guests, authors and others, follow and block, the comment switch applied only
// after the service agreed, deletes (a manager's on another's post with the promotion
// end reason), copying the body and the report dialog.

#include "circle_discussion_fixture.h"

#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/post_detail/circle_post_copy_util.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/promotion/circle_promotion_reason_dialog.h"
#include "pages/circle/moderation/circle_report_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QTextEdit>

namespace circletest {
namespace {

using A = CirclePostMoreAction;
using D = CirclePostDetailMoreAction;

// Runs the post menus' actions against the fake service and judges them by the requests it
// recorded, the toasts shown and the dialogs found by tag. List actions go straight through
// CirclePostActionUtil, while detail actions go through the logic of an opened detail. A confirmed
// action follows one path: start it, let the dialog appear, confirm, wait for the request, then
// settle so that the reply has been handled. Posts by author 7 count as the signed-in user's own.
// Recorded requests add up within a test, so a repeated action is measured against an earlier
// count or by the last entry.
class CircleDiscussionActionsTest : public CircleDiscussionFixture {
protected:
    // Goes through fromJson rather than setting fields, so the menu rules see an entity parsed
    // from service data. The post isn't added to the world, which is enough for checks that send
    // no request.
    static CirclePostEntity postOf(const QString &status, qint64 authorId, bool announcement = false)
    {
        Json json = fake::CircleWorld::post(900, QStringLiteral("帖子"), authorId);
        json["status"] = status.toStdString();
        json["announcement"] = announcement;
        return CirclePostEntity::fromJson(json);
    }
    // Returns null both when nothing is open under the tag and when the content is of another
    // type, so a null result also serves as the check that the dialog has closed.
    CircleReportDialogContent *reportOpen(const QString &tag)
    {
        return dynamic_cast<CircleReportDialogContent *>(DialogLayer::find(tag).content());
    }
    // Keeps the order of recording, so first() is the earliest request of this kind and last() the
    // newest.
    QList<QPair<QString, Json>> bodiesOf(const QString &kind) const
    {
        QList<QPair<QString, Json>> found;
        for (const auto &entry : interactions->actionBodies)
            if (entry.first == kind) found.append(entry);
        return found;
    }
};

// The lists are compared with their order, so moving an entry in the menu fails this test as
// surely as adding or dropping one.
TEST_F(CircleDiscussionActionsTest, TheListMenuOffersByOwnershipAndStatus)
{
    struct Case {
        const char *name;
        QString status;
        qint64 author;
        bool announcement;
        // Without a value the menu is not on a profile and has no pin entry. With false or true it
        // is, but an announcement or a deleted post still gets no pin entry.
        std::optional<bool> pinned;
        QList<A> want;
    };
    const std::vector<Case> cases = {
        {"own published", QStringLiteral("2"), 7, false, std::nullopt, {A::share, A::promote, A::toggleComment, A::deletePost}},
        {"own published on the profile", QStringLiteral("2"), 7, false, false,
         {A::share, A::toggleProfilePin, A::promote, A::toggleComment, A::deletePost}},
        {"own announcement on the profile", QStringLiteral("2"), 7, true, true, {A::share, A::toggleComment, A::deletePost}},
        {"own deleted", QStringLiteral("5"), 7, false, false, {}},
        {"own under review", QStringLiteral("1"), 7, false, std::nullopt, {A::deletePost}},
        {"another's published", QStringLiteral("2"), 1, false, std::nullopt,
         {A::share, A::toggleFollow, A::reportPost, A::reportAuthor, A::blockAuthor}},
        {"another's hidden", QStringLiteral("4"), 1, false, std::nullopt,
         {A::toggleFollow, A::reportPost, A::reportAuthor, A::blockAuthor}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CirclePostActionUtil::postMoreActions(postOf(c.status, c.author, c.announcement), c.pinned), c.want);
    }
    // The busy text wins over the pinned state: with both flags set the label is "更新中…", and only
    // when busy is cleared does profilePinned decide it.
    CirclePostMoreMenuOptions busy;
    busy.profilePinned = true;
    busy.profilePinBusy = true;
    EXPECT_EQ(CirclePostActionUtil::label(A::toggleProfilePin, postOf(QStringLiteral("2"), 7), busy), QStringLiteral("更新中…"));
    busy.profilePinBusy = false;
    EXPECT_EQ(CirclePostActionUtil::label(A::toggleProfilePin, postOf(QStringLiteral("2"), 7), busy), QStringLiteral("取消置顶"));

    // A guest: share on a published post, nothing else.
    finishVoid(account->clear());
    advance(0);
    // The viewer isn't an argument. The same kind of post that gave five entries above gives only
    // share here, because the account has been cleared.
    EXPECT_EQ(CirclePostActionUtil::postMoreActions(postOf(QStringLiteral("2"), 1), false), (QList<A>{A::share}));
    EXPECT_TRUE(CirclePostActionUtil::postMoreActions(postOf(QStringLiteral("4"), 1), false).isEmpty());
}

// The detail's rules differ from the list's: a deleted post of one's own has no entries in the
// list but keeps copy and delete here, and another's hidden post can't be reported from here
// though its author can.
TEST_F(CircleDiscussionActionsTest, TheDetailMenuOffersByAuthorAndStatus)
{
    struct Case {
        const char *name;
        QString status;
        qint64 author;
        // An edit in review replaces editPublished with pendingEditTip in the same place; the
        // other entries stay as they are.
        bool pendingEdit;
        QList<D> want;
    };
    const std::vector<Case> cases = {
        {"own published", QStringLiteral("2"), 7, false,
         {D::copyBody, D::share, D::editPublished, D::promote, D::toggleComment, D::deletePost}},
        {"own with an edit in review", QStringLiteral("2"), 7, true,
         {D::copyBody, D::share, D::pendingEditTip, D::promote, D::toggleComment, D::deletePost}},
        {"own rejected", QStringLiteral("3"), 7, false, {D::copyBody, D::resubmitRejected, D::deletePost}},
        {"own deleted", QStringLiteral("5"), 7, false, {D::copyBody, D::deletePost}},
        {"another's published", QStringLiteral("2"), 1, false,
         {D::copyBody, D::share, D::toggleFollow, D::reportPost, D::reportAuthor, D::blockAuthor}},
        {"another's hidden", QStringLiteral("4"), 1, false, {D::copyBody, D::toggleFollow, D::reportAuthor, D::blockAuthor}},
    };
    // Raised before use, so the six cases get posts 701 to 706. A fresh id for each keeps one
    // case's post from being changed by the next.
    qint64 id = 700;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        addDiscussedPost(id, 0, [&](Json &p) {
            p["status"] = c.status.toStdString();
            p["author"] = fake::CircleWorld::author(c.author, QStringLiteral("作者"));
            p["pendingEdit"] = c.pendingEdit;
        });
        CirclePostDetailDialogContent *detail = open(id);
        // The post in the state is dereferenced below, so the detail must have its data first.
        ASSERT_TRUE(commentsSettled(detail));
        EXPECT_EQ(detail->logic().detailMoreActions(*detail->logic().state().post), c.want);
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDiscussionActionsTest, FollowingSetsFriendOnlyWhenTheAuthorFollowsBack)
{
    struct Case {
        bool following;
        bool followsMe;
        bool friendAfter;
    };
    // The last row is an unfollow: the author still follows, yet friendship ends because it needs
    // both directions.
    for (const Case &c : std::vector<Case>{{true, true, true}, {true, false, false}, {false, true, false}}) {
        CirclePostEntity post = postOf(QStringLiteral("2"), 1);
        post.author->followsMe = c.followsMe;
        CirclePostActionUtil::applyFollow(post, c.following);
        EXPECT_EQ(post.author->followedByMe, c.following);
        // An unset friend_ counts as not being friends, so the rule may either clear the field or
        // set it to false.
        EXPECT_EQ(post.author->friend_.value_or(false), c.friendAfter);
    }

    // In the detail: the service's answer decides, the opener hears of it.
    addDiscussedPost(710, 0, [](Json &p) { p["author"]["followsMe"] = true; });
    interactions->serveUser(1);
    int changes = 0;
    CirclePostDetailOptions options;
    options.postId = 710;
    options.onPostChanged = [&](const CirclePostEntity &) { ++changes; };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(commentsSettled(detail));
    detail->logic().handleDetailMoreAction(D::toggleFollow);
    // Not being busy isn't proof by itself, as it also holds before the action starts. The
    // recorded request shows that it did start.
    ASSERT_TRUE(until([&] { return !detail->logic().state().actionBusy && !bodiesOf(QStringLiteral("follow")).isEmpty(); }));
    settle();
    EXPECT_EQ(detail->logic().state().post->author->followedByMe, true);
    EXPECT_EQ(detail->logic().state().post->author->friend_, true);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已关注")));
    // Only a lower bound: the opener must hear of the change, and how many times it is told is
    // left open.
    EXPECT_GE(changes, 1);
}

// Runs the same action twice on one shared entity, first refused and then accepted, so the only
// difference between the rounds is the service's answer.
TEST_F(CircleDiscussionActionsTest, ClosingCommentsFromTheListFlipsOnlyAfterTheServiceAgreed)
{
    addDiscussedPost(720, 0, [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); });
    // The action gets this very object, so what it changes can be read back through the same
    // pointer.
    const auto post = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(720)));
    int updated = 0;
    interactions->actionFailStatus = 500;
    CirclePostActionUtil::handlePostMoreAction(A::toggleComment, post, [&] { ++updated; }, {}, {});
    advance(0);
    QWidget *card = DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content();
    ASSERT_TRUE(card);
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return bodiesOf(QStringLiteral("commentStatus")).size() == 1; }));
    // The request is recorded before its reply has been handled. Without this step the checks for
    // "nothing changed" could pass too early and prove nothing.
    settle();
    EXPECT_FALSE(post->commentClosed.value_or(false)) << "a refusal changes nothing";
    EXPECT_EQ(updated, 0);

    interactions->actionFailStatus.reset();
    CirclePostActionUtil::handlePostMoreAction(A::toggleComment, post, [&] { ++updated; }, {}, {});
    advance(0);
    card = DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content();
    ASSERT_TRUE(card);
    QTest::keyClick(card, Qt::Key_Return);
    // The callback marks the end of the successful round. The refused round left the counter at 0,
    // so 1 can only come from this one.
    ASSERT_TRUE(until([&] { return updated == 1; }));
    EXPECT_TRUE(post->commentClosed.value_or(false));
    // The refused request was recorded too, so the accepted one is the last. It carries the wanted
    // state, true, rather than a bare toggle.
    EXPECT_EQ(bodiesOf(QStringLiteral("commentStatus")).last().second, (Json{{"postId", 720}, {"commentClosed", true}}));
    EXPECT_EQ(CirclePostActionUtil::label(A::toggleComment, *post, {}), QStringLiteral("开启评论"));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已关闭评论")));
}

TEST_F(CircleDiscussionActionsTest, AConfirmationRunsItsActionOnceAndARunningActionIsNotSentAgain)
{
    addDiscussedPost(730, 0, [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); });
    addDiscussedPost(731, 0);
    const qint64 otherAuthor = world->postById(731)["author"]["id"].get<qint64>();
    interactions->serveUser(otherAuthor);
    // Takes the first button whose text isn't "取消", which works for confirmations with differently
    // worded buttons. The return type is spelled out because the two returns, a button pointer and
    // nullptr, would otherwise be deduced as different types.
    const auto confirmButton = [&](QWidget *card) -> QAbstractButton * {
        for (auto *b : all<QAbstractButton>(card))
            if (b->text() != QStringLiteral("取消")) return b;
        return nullptr;
    };
    struct Case {
        const char *name;
        A action;
        qint64 postId;
        QString kind;
    };
    // Delete goes last: it takes the post away.
    const std::vector<Case> cases = {{"block", A::blockAuthor, 731, QStringLiteral("block")},
                                     {"comments", A::toggleComment, 730, QStringLiteral("commentStatus")},
                                     {"delete", A::deletePost, 730, QStringLiteral("delete")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto post = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(c.postId)));
        // The count is taken before the action because earlier steps may have left requests of the
        // same kind behind.
        const qsizetype before = bodiesOf(c.kind).size();
        // Two clicks and Enter on the dialog while it fades out.
        CirclePostActionUtil::handlePostMoreAction(c.action, post, {}, {}, {});
        advance(0);
        QWidget *card = DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content();
        ASSERT_TRUE(card);
        QAbstractButton *confirm = confirmButton(card);
        ASSERT_TRUE(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::keyClick(card, Qt::Key_Return);
        ASSERT_TRUE(until([&] { return bodiesOf(c.kind).size() > before; }));
        // The wait above ends at the first request. Settling, letting the fade run out and
        // settling again gives a second one time to turn up before the count is checked.
        settle();
        advance(400);
        settle();
        EXPECT_EQ(bodiesOf(c.kind).size(), before + 1) << "one request for one confirmation";
    }

    // While a block is on its way, confirming it again sends nothing more.
    interactions->holdActions = true;
    const auto post = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(731)));
    const qsizetype before = bodiesOf(QStringLiteral("block")).size();
    for (int round = 0; round < 2; ++round) {
        CirclePostActionUtil::handlePostMoreAction(A::blockAuthor, post, {}, {}, {});
        advance(400);
        QWidget *card = DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content();
        ASSERT_TRUE(card);
        QTest::mouseClick(confirmButton(card), Qt::LeftButton);
        // In the second round this is true at once, since the first round's request already
        // counts. The steps after it give a wrongly repeated request the chance to be recorded.
        ASSERT_TRUE(until([&] { return bodiesOf(QStringLiteral("block")).size() > before; }));
        settle();
        advance(400);
    }
    EXPECT_EQ(bodiesOf(QStringLiteral("block")).size(), before + 1) << "the running block is not sent again";
    interactions->holdActions = false;
    // Ending the hold affects later requests only; the reply already held has to be released by
    // hand so that the block can finish within the test.
    for (const auto &held : service->heldReplies())
        if (held->isPending()) held->release(fake::Reply::envelope(200, QStringLiteral("ok"), true));
    settle();
}

// Sends one action that needs no confirmation and one that does, so both ways to a refusal have to
// end in the same general text.
TEST_F(CircleDiscussionActionsTest, ARefusalWithoutAMessageSaysTheActionFailed)
{
    addDiscussedPost(735, 0, [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); });
    addDiscussedPost(736, 0);
    const qint64 otherAuthor = world->postById(736)["author"]["id"].get<qint64>();
    // Every list action is refused with an empty message.
    service->route("POST", QStringLiteral("/app/circle/user/%1/follow").arg(otherAuthor),
                   fake::Reply::envelope(429, QString()));
    // A single space instead of an empty string: a message of blanks has to count as no message,
    // or the toast would look empty.
    service->route("POST", QStringLiteral("/app/circle/post/comment-status"), fake::Reply::envelope(500, QStringLiteral(" ")));
    toasts.clear();
    const auto other = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(736)));
    CirclePostActionUtil::handlePostMoreAction(A::toggleFollow, other, {}, {}, {});
    const auto own = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(735)));
    CirclePostActionUtil::handlePostMoreAction(A::toggleComment, own, {}, {}, {});
    advance(0);
    QWidget *card = DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content();
    ASSERT_TRUE(card);
    QTest::keyClick(card, Qt::Key_Return);
    const QStringList shown = shownToasts();
    // Exactly two, one for the follow and one for the comment switch. A missing toast and a
    // doubled one both fail.
    EXPECT_EQ(shown.count(QString::fromUtf8(kCircleActionFailed)), 2) << shown.join(QLatin1Char('|')).toStdString();
    for (const QString &toast : shown) EXPECT_FALSE(toast.trimmed().isEmpty()) << "no empty toast";
}

// Two dialogs come one after the other: the confirmation of the delete, then the choice of an end
// reason. The request goes out only after the second.
TEST_F(CircleDiscussionActionsTest, AManagerDeletesAnothersPostWithAReasonAndTheDetailCloses)
{
    addDiscussedPost(730, 0);
    finishVoid(account->refreshUserInfo());
    setRole(QStringLiteral("1"));
    CirclePostDetailDialogContent *detail = open(730);
    ASSERT_TRUE(commentsSettled(detail));
    detail->logic().confirmDeletePost();
    advance(0);
    confirmDetailQuestion(detail);
    advance(0);
    ASSERT_TRUE(DialogLayer::find(QString::fromLatin1(CirclePromotionReasonDialog::kTag)).content()) << "the end reason is asked";
    QAbstractButton *platform = nullptr;
    // The words are looked for in the accessible name as well as the text, so a button that draws
    // its own label is still found.
    for (auto *b : all<QAbstractButton>(DialogLayer::find(QString::fromLatin1(CirclePromotionReasonDialog::kTag)).content()))
        if (b->accessibleName().contains(QStringLiteral("平台原因")) || b->text().contains(QStringLiteral("平台原因"))) platform = b;
    ASSERT_TRUE(platform);
    QTest::mouseClick(platform, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !bodiesOf(QStringLiteral("manageDelete")).isEmpty(); }));
    // The chosen button arrives as the code "platform" in promotionEndReason, while reason holds a
    // fixed text that nobody typed.
    EXPECT_EQ(bodiesOf(QStringLiteral("manageDelete")).first().second,
              (Json{{"postId", 730}, {"promotionEndReason", "platform"}, {"reason", "社区管理删除"}}));
    advance(1000);
    ASSERT_TRUE(until([&] { return content(730) == nullptr; })) << "the detail closes itself";
    // The manager's delete must take the place of the ordinary one, not be sent along with it.
    EXPECT_TRUE(bodiesOf(QStringLiteral("delete")).isEmpty());
}

TEST_F(CircleDiscussionActionsTest, AnAuthorDeletesThroughTheOrdinaryEndpointWithoutAReason)
{
    addDiscussedPost(740, 0, [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); });
    CirclePostDetailDialogContent *detail = open(740);
    ASSERT_TRUE(commentsSettled(detail));
    detail->logic().confirmDeletePost();
    advance(0);
    confirmDetailQuestion(detail);
    ASSERT_TRUE(until([&] { return !bodiesOf(QStringLiteral("delete")).isEmpty(); }));
    // No reason dialog may be open once the request is out: an author's delete needs just the one
    // confirmation.
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(CirclePromotionReasonDialog::kTag)).content());
    // The key promotionEndReason has to be there with a null value. Leaving it out would make the
    // objects unequal, as would null in place of the empty reason.
    EXPECT_EQ(bodiesOf(QStringLiteral("delete")).first().second,
              (Json{{"postId", 740}, {"promotionEndReason", nullptr}, {"reason", ""}}));
    advance(1000);
    ASSERT_TRUE(until([&] { return content(740) == nullptr; }));
}

TEST_F(CircleDiscussionActionsTest, CopyingABlankBodyKeepsTheClipboard)
{
    addDiscussedPost(750, 0, [](Json &p) { p["content"] = "   "; });
    // A known text is put in first; otherwise an unchanged clipboard couldn't be told from one
    // that was cleared or overwritten with blanks.
    QGuiApplication::clipboard()->setText(QStringLiteral("原来的内容"));
    CirclePostDetailDialogContent *detail = open(750);
    ASSERT_TRUE(commentsSettled(detail));
    detail->logic().handleDetailMoreAction(D::copyBody);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("暂无可复制正文")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("原来的内容"));
    // The title is blank and the summary empty, so the name falls through to the content, which is
    // trimmed: "  正文  " gives "正文".
    CirclePostEntity titled = postOf(QStringLiteral("2"), 1);
    titled.title = QStringLiteral("  ");
    titled.summary = QString();
    titled.content = QStringLiteral("  正文  ");
    EXPECT_EQ(CirclePostCopyUtil::displayTitle(titled), QStringLiteral("正文"));
}

// Each case opens a new dialog, may type under "other", then picks the final reason and submits.
// Text typed before a switch to another reason must not reach the request: "attack" is sent with
// its own label, not with "写了点字". Under "other" the text is trimmed first, so one of blanks only
// counts as missing.
TEST_F(CircleDiscussionActionsTest, AReportSendsTheReasonsLabelOrTheTypedTextAndOtherNeedsText)
{
    struct Case {
        const char *name;
        QString reason;
        QString typedOther; // typed while "其他" was chosen
        std::optional<Json> body; // none: nothing sent, "请填写投诉原因"
    };
    const std::vector<Case> cases = {
        {"ad", QStringLiteral("ad"), QString(),
         Json{{"targetType", "post"}, {"targetId", 42}, {"reasonType", "ad"}, {"reason", "发布相关广告"}}},
        {"attack after typing", QStringLiteral("attack"), QStringLiteral("写了点字"),
         Json{{"targetType", "post"}, {"targetId", 42}, {"reasonType", "attack"}, {"reason", "发布具有人身攻击的内容"}}},
        {"other with text", QStringLiteral("other"), QStringLiteral("  抄袭他人作品  "),
         Json{{"targetType", "post"}, {"targetId", 42}, {"reasonType", "other"}, {"reason", "抄袭他人作品"}}},
        {"other blank", QStringLiteral("other"), QStringLiteral("   "), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CirclePostActionUtil::showReportDialog(42, QStringLiteral("post"), QStringLiteral("投诉帖子"));
        advance(0);
        CircleReportDialogContent *report = reportOpen(QString::fromLatin1(CircleReportDialog::kListTag));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->selectedReason(), QStringLiteral("ad"));
        // Asks whether the field would show if the dialog does, so the answer depends on the
        // chosen reason and not on the state of the window.
        EXPECT_FALSE(report->descriptionField()->isVisibleTo(report));
        if (!c.typedOther.isEmpty()) {
            report->selectReason(QStringLiteral("other"));
            EXPECT_TRUE(report->descriptionField()->isVisibleTo(report));
            report->descriptionField()->textCursor().insertText(c.typedOther);
        }
        report->selectReason(c.reason);
        // Toasts of an earlier case would otherwise satisfy this one: "投诉已提交" is expected in three
        // of the four.
        toasts.clear();
        const qsizetype sent = bodiesOf(QStringLiteral("report")).size();
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        if (c.body) {
            ASSERT_TRUE(until([&] { return bodiesOf(QStringLiteral("report")).size() == sent + 1; }));
            EXPECT_EQ(bodiesOf(QStringLiteral("report")).last().second, *c.body);
            // The reply comes back over the loopback on a later turn; then the dialog fades out.
            EXPECT_TRUE(until([&] {
                advance(50);
                return !reportOpen(QString::fromLatin1(CircleReportDialog::kListTag));
            })) << "closed after success";
            EXPECT_TRUE(shownToasts().contains(QStringLiteral("投诉已提交")));
        } else {
            // Gives a request sent by mistake time to be recorded before the count is compared.
            settle();
            EXPECT_EQ(bodiesOf(QStringLiteral("report")).size(), sent);
            EXPECT_TRUE(shownToasts().contains(QStringLiteral("请填写投诉原因")));
        }
        // The blank case leaves its dialog open, and the next dialog is looked up by the same tag.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDiscussionActionsTest, TheReportTextStopsAt120AndWhileSendingOnlyCloseActs)
{
    CirclePostActionUtil::showReportDialog(42, QStringLiteral("user"), QStringLiteral("投诉用户"));
    advance(0);
    CircleReportDialogContent *report = reportOpen(QString::fromLatin1(CircleReportDialog::kListTag));
    ASSERT_TRUE(report);
    report->selectReason(QStringLiteral("other"));
    QTextEdit *field = report->descriptionField();
    field->setFocus();
    field->textCursor().insertText(QString(120, QChar(0x5B57)));
    // Inserted through a cursor rather than by key, so the limit has to hold for changes to the
    // text itself and not just for typing.
    field->textCursor().insertText(QStringLiteral("多"));
    EXPECT_EQ(field->toPlainText().size(), 120) << "the 121st character is refused";
    // Leaving "other" hides the field and coming back shows it again; the 120 characters must
    // still be there.
    report->selectReason(QStringLiteral("ad"));
    report->selectReason(QStringLiteral("other"));
    EXPECT_EQ(field->toPlainText().size(), 120) << "kept across switches";

    // Set before the click so that the reply can't arrive and close the dialog while its sending
    // state is being checked.
    interactions->holdActions = true;
    QTest::mouseClick(report->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    EXPECT_TRUE(report->submitting());
    EXPECT_EQ(report->submitButton()->text(), QStringLiteral("提交中"));
    QTest::mouseClick(report->cancelButton(), Qt::LeftButton);
    // Tried while sending: the choice has to stay "other", so the dialog keeps showing the reason
    // that was submitted.
    report->selectReason(QStringLiteral("ad"));
    advance(500);
    EXPECT_TRUE(reportOpen(QString::fromLatin1(CircleReportDialog::kListTag))) << "取消 does nothing while sending";
    EXPECT_EQ(report->selectedReason(), QStringLiteral("other"));
    QTest::mouseClick(report->closeButton(), Qt::LeftButton);
    advance(500);
    EXPECT_FALSE(reportOpen(QString::fromLatin1(CircleReportDialog::kListTag))) << "the close button still closes";
    interactions->holdActions = false;
    // Cleared before the release, so the success toast checked below can only come from the reply
    // that arrives after the dialog has closed.
    toasts.clear();
    releaseHeld([&](const fake::Request &r) { return interactions->answerNow(r); });
    settle();
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("投诉已提交"))) << "the work finishes after the close";
}

TEST_F(CircleDiscussionActionsTest, TheReportTextLeavesACompositionWholeAndRefusesACommitPastTheLimit)
{
    CirclePostActionUtil::showReportDialog(42, QStringLiteral("post"), QStringLiteral("投诉帖子"));
    advance(0);
    CircleReportDialogContent *report = reportOpen(QString::fromLatin1(CircleReportDialog::kListTag));
    ASSERT_TRUE(report);
    report->selectReason(QStringLiteral("other"));
    QTextEdit *field = report->descriptionField();
    field->setFocus();
    // 116 of the 120 places are filled, which leaves room for exactly the four characters
    // committed below.
    const QString typed(116, QChar(0x5B57));
    field->textCursor().insertText(typed);
    // Text still being composed is not part of the document, so toPlainText doesn't show it. It
    // lives in the layout of the block that holds the cursor.
    const auto preedit = [&] { return field->textCursor().block().layout()->preeditAreaText(); };

    // Letters being composed may run past the four places left: they are shown whole.
    QInputMethodEvent composing(QStringLiteral("chaoxizuopin"), {});
    QApplication::sendEvent(field, &composing);
    // These 12 letters would make 128 with the text before them. They stay whole because the limit
    // counts committed text only; cutting them would disturb the input method halfway through a
    // word.
    EXPECT_EQ(preedit(), QStringLiteral("chaoxizuopin"));
    EXPECT_EQ(field->toPlainText(), typed);
    // A commit that fits is taken.
    QInputMethodEvent fits;
    // 116 + 4 = 120, so a commit that reaches the limit exactly is still accepted, and it ends the
    // composition.
    fits.setCommitString(QStringLiteral("抄袭作品"));
    QApplication::sendEvent(field, &fits);
    EXPECT_EQ(field->toPlainText(), typed + QStringLiteral("抄袭作品"));
    EXPECT_TRUE(preedit().isEmpty());
    // One past the limit goes back whole, the composition with it.
    QInputMethodEvent more(QStringLiteral("duo"), {});
    QApplication::sendEvent(field, &more);
    QInputMethodEvent overlong;
    // The field is full, so even one character is too many. The commit is dropped rather than
    // replacing the end of the text, and "duo" must not stay behind as a leftover composition.
    overlong.setCommitString(QStringLiteral("多"));
    QApplication::sendEvent(field, &overlong);
    EXPECT_EQ(field->toPlainText().size(), 120);
    EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("抄袭作品")));
    EXPECT_TRUE(preedit().isEmpty());
}

// Starts from the report action on a comment's row, where the dialog opens under a tag of the
// detail instead of the list's.
TEST_F(CircleDiscussionActionsTest, ACommentReportFromTheDetailUsesTheDetailsTag)
{
    addDiscussedPost(42, 2);
    CirclePostDetailDialogContent *detail = open(42);
    ASSERT_TRUE(commentsSettled(detail));
    CircleCommentItem *row = rowOf(detail, 42001);
    ASSERT_TRUE(row);
    CircleCommentAction *report = actionNamed(row, QStringLiteral("举报"));
    ASSERT_TRUE(report);
    QTest::mouseClick(report, Qt::LeftButton);
    advance(0);
    // The tag carries the post's id, 42, while the target is the comment, 42001. Mixing the two up
    // would report the wrong thing.
    CircleReportDialogContent *dialog = reportOpen(QStringLiteral("circle_post_report_dialog_42"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->options().targetType, QStringLiteral("comment"));
    EXPECT_EQ(dialog->options().targetId, 42001);
    EXPECT_EQ(dialog->options().title, QStringLiteral("投诉评论"));
}

} // namespace
} // namespace circletest
