// A community manager's work on a post from its detail, on the fake service: who sees
// "社区管理", which tiles a post's status offers, the mark rules (refusals, questions,
// the local update before the reload), which actions ask why a promotion ends and the
// exact bodies they send, refusals that change nothing, and muting the author.

#include "circle_discussion_fixture.h"

#include "fake_service/fake_circle_moderation.h"

#include "pages/circle/moderation/circle_post_manage_dialog.h"
#include "pages/circle/promotion/circle_promotion_reason_dialog.h"

#include <QTest>
#include <QTextEdit>

namespace circletest {
namespace {

// Each test starts as a community manager, because the setup assigns that role before a post is
// opened. A test about other roles has to change it first.
class CircleModerationTest : public CircleDiscussionFixture {
protected:
    void SetUp() override
    {
        CircleDiscussionFixture::SetUp();
        // Built after the base setup, which creates the service, the accounts and the post world
        // it refers to.
        moderation = std::make_unique<fake::CircleModerationWorld>(*service, *accounts, *world);
        setRole(QStringLiteral("1"));
    }
    void TearDown() override
    {
        // As in the base fixture, the detail's side is shut down first while this world still
        // exists.
        CircleDiscussionFixture::TearDown();
        moderation.reset();
    }

    CirclePostDetailDialogContent *openManaged(qint64 id, const std::function<void(Json &)> &edit = {})
    {
        addDiscussedPost(id, 0, edit);
        CirclePostDetailDialogContent *detail = open(id);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns the detail. A load that fails to settle is recorded and the test continues.
        EXPECT_TRUE(commentsSettled(detail));
        return detail;
    }
    CirclePostManagePanel *managePanel(CirclePostDetailDialogContent *detail)
    {
        // Looked up by tag on each call, so the result follows the dialog as it is now. It is null
        // when the dialog is closed, which tests use to check that it did not open.
        return dynamic_cast<CirclePostManagePanel *>(DialogLayer::find(detail->logic().manageDialogTag()).content());
    }
    CirclePostManagePanel *showManage(CirclePostDetailDialogContent *detail)
    {
        QTest::mouseClick(detail->manageButton(), Qt::LeftButton);
        advance(0);
        return managePanel(detail);
    }
    static QStringList titles(CirclePostManagePanel *panel)
    {
        QStringList out;
        // A missing panel gives an empty list, so a comparison of titles fails cleanly and nothing
        // is read through a null pointer.
        if (panel)
            for (CircleManageActionTile *t : panel->tiles()) out << t->params().title;
        return out;
    }
    // The message of the detail's open question.
    QString questionText(CirclePostDetailDialogContent *detail)
    {
        QWidget *card = DialogLayer::find(detail->logic().confirmDialogTag()).content();
        // The question is taken from the first text in the card, which makes the order of texts in
        // the dialog matter here. A card without text gives an empty string.
        const auto texts = all<CircleDetailText>(card);
        return texts.isEmpty() ? QString() : texts.first()->plainText();
    }
    bool reasonAsked() const
    {
        return DialogLayer::find(QString::fromLatin1(CirclePromotionReasonDialog::kTag)).isOpen();
    }
    void chooseReason(const QString &label)
    {
        // The rows are found by their label, and the dialog's cancel button can be pressed in the
        // same way. An unknown label stops the helper and prints it.
        QWidget *dialog = DialogLayer::find(QString::fromLatin1(CirclePromotionReasonDialog::kTag)).content();
        ASSERT_TRUE(dialog);
        QAbstractButton *row = nullptr;
        for (auto *b : all<QAbstractButton>(dialog))
            if (b->text() == label) row = b;
        ASSERT_TRUE(row) << label.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        advance(0);
    }
    // Counts the manager requests only. The comment switch goes through the interaction world's
    // own list and does not appear in this number.
    qsizetype sent() const { return moderation->bodies.size(); }

    std::unique_ptr<fake::CircleModerationWorld> moderation;
};

TEST_F(CircleModerationTest, OnlyRoleOneSeesTheManageEntry)
{
    struct Case {
        std::optional<QString> role;
        bool manager;
    };
    qint64 id = 100;
    // "01" shows that the role is compared as text: read as a number it would equal 1 and wrongly
    // count as a manager. The last case has no role at all.
    for (const Case &c : std::vector<Case>{{QStringLiteral("1"), true},
                                           {QStringLiteral("01"), false},
                                           {QStringLiteral("0"), false},
                                           {std::nullopt, false}}) {
        SCOPED_TRACE(c.role.value_or(QStringLiteral("<none>")).toStdString());
        setRole(c.role);
        ++id;
        addDiscussedPost(id, 0, [](Json &p) { p["status"] = "4"; });
        CirclePostDetailOptions options;
        options.postId = id;
        // Manage mode is requested in each case, also for those who are no managers, to show that
        // the option alone does not grant access.
        options.openInManageMode = true;
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_TRUE(commentsSettled(detail));
        EXPECT_EQ(detail->manageButton()->isVisibleTo(detail), c.manager);
        // Called directly, since the button is hidden for other roles and a click would prove
        // little. The function itself has to refuse to open the dialog.
        circle_detail::showManageDialog(detail->logic());
        advance(0);
        EXPECT_EQ(managePanel(detail) != nullptr, c.manager);
        EXPECT_EQ(detailWorld->detailRequests.contains(QStringLiteral("manage:%1").arg(id)), c.manager)
            << "only a manager reads through the manager endpoint";
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleModerationTest, TheTilesFollowTheStatusTheMarksAndTheAuthor)
{
    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
        QStringList want;
        QStringList active;
    };
    // The ten tiles of an ordinary published post. The lists are compared as a whole, so the order
    // counts as well as the content.
    const QStringList published{QStringLiteral("关闭评论"), QStringLiteral("设为社区置顶"), QStringLiteral("设为沉底"),
                                QStringLiteral("限制曝光"), QStringLiteral("设为精华"), QStringLiteral("设为公告"),
                                QStringLiteral("设为活动"), QStringLiteral("隐藏帖子"), QStringLiteral("禁言作者"),
                                QStringLiteral("删除帖子")};
    // The signed-in user is number 7, and nobody can mute themselves: when 7 is also the author,
    // the mute tile is left out and the other nine stay in order.
    QStringList ownPublished = published;
    ownPublished.removeAll(QStringLiteral("禁言作者"));
    const std::vector<Case> cases = {
        {"another's published", {}, published, {}},
        {"own published: no mute", [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); }, ownPublished, {}},
        {"marked",
         [](Json &p) {
             // Four flags are set, so four tiles change to their undo label and count as active.
             // The sink, essence and announcement tiles keep the label that sets them, because
             // those flags are not set.
             p["commentClosed"] = true;
             p["top"] = true;
             p["feedSelfOnly"] = true;
             p["activity"] = true;
         },
         {QStringLiteral("开启评论"), QStringLiteral("取消社区置顶"), QStringLiteral("设为沉底"), QStringLiteral("恢复社区列表曝光"),
          QStringLiteral("设为精华"), QStringLiteral("设为公告"), QStringLiteral("取消活动"), QStringLiteral("隐藏帖子"),
          QStringLiteral("禁言作者"), QStringLiteral("删除帖子")},
         {QStringLiteral("开启评论"), QStringLiteral("取消社区置顶"), QStringLiteral("恢复社区列表曝光"), QStringLiteral("取消活动")}},
        {"hidden", [](Json &p) { p["status"] = "4"; }, {QStringLiteral("恢复展示"), QStringLiteral("删除帖子")}, {}},
        {"under review", [](Json &p) { p["status"] = "1"; }, {QStringLiteral("删除帖子")}, {}},
        {"rejected", [](Json &p) { p["status"] = "3"; }, {QStringLiteral("删除帖子")}, {}},
    };
    qint64 id = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CirclePostDetailDialogContent *detail = openManaged(++id, c.edit);
        CirclePostManagePanel *panel = showManage(detail);
        ASSERT_TRUE(panel);
        EXPECT_EQ(titles(panel), c.want);
        // Active titles are collected in tile order, so this list too has to name them in the
        // order of the dialog.
        QStringList active;
        for (CircleManageActionTile *t : panel->tiles())
            if (t->params().active) active << t->params().title;
        EXPECT_EQ(active, c.active);
        // Tiles that the status does not offer are passed over, so a rejected post has only its
        // delete tile checked here. Whether a tile should be present is settled by the title
        // comparison above.
        for (const QString &danger : {QStringLiteral("隐藏帖子"), QStringLiteral("禁言作者"), QStringLiteral("删除帖子")})
            if (CircleManageActionTile *t = panel->tile(danger)) EXPECT_TRUE(t->params().danger) << danger.toStdString();
        EXPECT_FALSE(panel->busyShown());
        // The dialog may take at most 78 percent of the window's height, so in a window 800 high
        // the limit is 624.
        EXPECT_LE(panel->height(), int(window->height() * 0.78));
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleModerationTest, MarkRulesRefuseInOrderAndAskWithTheirNotes)
{
    // A case either has a refusal or a question. When a refusal is expected the question stays
    // empty and is not compared.
    struct Case {
        const char *name;
        std::function<void(CirclePostEntity &)> edit;
        QString markType;
        bool active;
        std::optional<QString> refusal;
        QString question;
    };
    const QString topLimit = QStringLiteral("最多允许5个社区置顶帖。如果已经达到上限，需要先取消其他置顶帖。");
    const std::vector<Case> cases = {
        {"essence on an announcement", [](CirclePostEntity &p) { p.announcement = true; }, QStringLiteral("essence"), true,
         QStringLiteral("公告/活动帖子不支持设置精华，请先取消公告或活动标记"), {}},
        {"top on an activity", [](CirclePostEntity &p) { p.activity = true; }, QStringLiteral("top"), true,
         QStringLiteral("公告/活动帖子不支持设置社区置顶，请先取消公告或活动标记"), {}},
        {"announcement on an activity", [](CirclePostEntity &p) { p.activity = true; }, QStringLiteral("announcement"), true,
         QStringLiteral("该帖子已设为活动，请先取消活动后再设为公告"), {}},
        {"activity on an announcement", [](CirclePostEntity &p) { p.announcement = true; }, QStringLiteral("activity"), true,
         QStringLiteral("该帖子已设为公告，请先取消公告后再设为活动"), {}},
        {"announcement on top and essence",
         [](CirclePostEntity &p) {
             // With two marks in the way, both are named in a single refusal, joined by "、", so
             // the manager learns at once what has to be cleared.
             p.top = true;
             p.essence = true;
         },
         QStringLiteral("announcement"), true, QStringLiteral("该帖子已设置社区置顶、精华，请先取消这些标记后再设为公告"), {}},
        {"activity on a sunk post", [](CirclePostEntity &p) { p.bottom = true; }, QStringLiteral("activity"), true,
         QStringLiteral("该帖子已设置沉底，请先取消这些标记后再设为活动"), {}},
        {"clearing an announcement", [](CirclePostEntity &p) { p.announcement = true; }, QStringLiteral("announcement"), false,
         std::nullopt, QStringLiteral("确认取消公告吗？")},
        {"clearing essence on an announcement",
         [](CirclePostEntity &p) {
             // Clearing is allowed where setting is not. The first case refuses essence on an
             // announcement, but a post that already has both can still lose its essence mark.
             p.announcement = true;
             p.essence = true;
         },
         QStringLiteral("essence"), false, std::nullopt, QStringLiteral("确认取消精华吗？")},
        {"top on a sunk post", [](CirclePostEntity &p) { p.bottom = true; }, QStringLiteral("top"), true, std::nullopt,
         QStringLiteral("确认设置社区置顶吗？\n设置社区置顶会自动取消沉底。\n") + topLimit},
        {"top", {}, QStringLiteral("top"), true, std::nullopt, QStringLiteral("确认设置社区置顶吗？\n") + topLimit},
        {"sink on top", [](CirclePostEntity &p) { p.top = true; }, QStringLiteral("bottom"), true, std::nullopt,
         QStringLiteral("确认设置沉底吗？\n设置沉底会自动取消社区置顶。")},
        {"announcement", {}, QStringLiteral("announcement"), true, std::nullopt,
         QStringLiteral("确认设置公告吗？\n最多允许3个公告帖。如果已经达到上限，需要先取消其他公告帖。")},
        {"essence", {}, QStringLiteral("essence"), true, std::nullopt, QStringLiteral("确认设置精华吗？")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with a fresh record, so marks do not carry over. An empty edit has to
        // be skipped because calling an empty std::function throws.
        CirclePostEntity post = CirclePostEntity::fromJson(fake::CircleWorld::post(1));
        if (c.edit) c.edit(post);
        const QString label = CirclePostDetailLogic::markLabel(c.markType);
        // The rules are static functions on a record, so they can be tested without a dialog or a
        // request. The label is passed in because both messages are built around it.
        EXPECT_EQ(CirclePostDetailLogic::markRefusal(post, c.markType, c.active, label), c.refusal);
        if (!c.refusal) EXPECT_EQ(CirclePostDetailLogic::markConfirmMessage(post, c.markType, c.active, label), c.question);
    }

    // The held record: top and sink exclude each other only when one is set.
    struct Local {
        QString markType;
        bool active;
        bool top, bottom;
    };
    // Both flags start out true to show which one is touched. Setting top clears the sink,
    // clearing top leaves the sink alone, setting the sink clears top, and an unknown mark changes
    // neither.
    for (const Local &l : std::vector<Local>{{QStringLiteral("top"), true, true, false},
                                             {QStringLiteral("top"), false, false, true},
                                             {QStringLiteral("bottom"), true, false, true},
                                             {QStringLiteral("unknown"), true, true, true}}) {
        CirclePostEntity post = CirclePostEntity::fromJson(fake::CircleWorld::post(1));
        post.top = true;
        post.bottom = true;
        CirclePostDetailLogic::applyLocalMark(post, l.markType, l.active);
        EXPECT_EQ(post.top, l.top) << l.markType.toStdString() << l.active;
        EXPECT_EQ(post.bottom, l.bottom) << l.markType.toStdString() << l.active;
    }
}

TEST_F(CircleModerationTest, ARefusedMarkOpensNoQuestionAndSendsNothing)
{
    CirclePostDetailDialogContent *detail = openManaged(300, [](Json &p) { p["announcement"] = true; });
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel && panel->tile(QStringLiteral("设为精华")));
    // The tile is offered even though the rule forbids the mark. The refusal comes on the press,
    // as a toast in place of the question.
    QTest::mouseClick(panel->tile(QStringLiteral("设为精华")), Qt::LeftButton);
    advance(0);
    EXPECT_FALSE(questionOpen(detail));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("公告/活动帖子不支持设置精华，请先取消公告或活动标记")));
    EXPECT_EQ(sent(), 0);
}

TEST_F(CircleModerationTest, TopOnASunkPostClearsTheSinkBeforeTheReloadArrives)
{
    int changes = 0;
    addDiscussedPost(310, 0, [](Json &p) { p["bottom"] = true; });
    CirclePostDetailOptions options;
    options.postId = 310;
    // Counts how often the opener is told about a change. The exact number is left open below,
    // where at least one call is required.
    options.onPostChanged = [&](const CirclePostEntity &) { ++changes; };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(commentsSettled(detail));
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->tile(QStringLiteral("设为社区置顶")), Qt::LeftButton);
    advance(0);
    // Three lines: the question itself, the note that the sink is cleared automatically, and the
    // note about the limit of 5. Without the sink there would be only two.
    EXPECT_EQ(questionText(detail).split(QLatin1Char('\n')).size(), 3);
    // Set before the confirmation, because the reload follows the accepted mark. While it is held,
    // the changed flags can only come from the local update.
    detailWorld->holdDetail = true;
    confirmDetailQuestion(detail);
    EXPECT_FALSE(reasonAsked()) << "community top asks no end reason";
    ASSERT_TRUE(until([&] { return sent() == 1 && pendingHeld() >= 1; }));
    settle();
    // promotionEndReason has to be in the body as an explicit null. Leaving the key out would make
    // the comparison fail.
    EXPECT_EQ(moderation->bodies.first(),
              (QPair<QString, Json>{QStringLiteral("mark"),
                                    Json{{"postId", 310}, {"promotionEndReason", nullptr}, {"markType", "top"}, {"active", true}}}));
    const CirclePostEntity &held = *detail->logic().state().post;
    EXPECT_EQ(held.top, true) << "set before the reload arrives";
    EXPECT_EQ(held.bottom, false);
    EXPECT_TRUE(panel->tile(QStringLiteral("取消社区置顶"))) << "the open dialog follows the held record";
    EXPECT_TRUE(panel->busyShown());
    // The panel stays busy until the reload has been answered, not just until the mark was
    // accepted. Releasing the held detail is what ends the action.
    detailWorld->holdDetail = false;
    releaseHeld([&](const fake::Request &r) { return detailWorld->answerNow(r); });
    ASSERT_TRUE(until([&] { return !detail->logic().state().actionBusy; }));
    settle();
    EXPECT_FALSE(panel->busyShown());
    EXPECT_GE(changes, 1) << "the opener hears of the change";
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已设置社区置顶")));
    EXPECT_TRUE(managePanel(detail)) << "the manage dialog stays open";
}

TEST_F(CircleModerationTest, HidingSinkingAndLimitingAskTheEndReasonUndoingDoesNot)
{
    // Each pair of cases does something and then undoes it on another post. Only the first half
    // expects a reason, and check looks at the one field of the record that the action changes.
    struct Case {
        const char *name;
        std::function<void(Json &)> edit;
        QString tile;
        std::optional<QString> reason; // the row chosen in the reason dialog; none: not asked
        QString kind;
        Json body; // without postId and promotionEndReason
        QString toast;
        std::function<void(const CirclePostEntity &)> check;
    };
    const std::vector<Case> cases = {
        {"hide", {}, QStringLiteral("隐藏帖子"), QStringLiteral("平台原因，退回剩余积分"), QStringLiteral("status"),
         Json{{"status", 4}, {"reason", "社区管理处理"}}, QStringLiteral("已隐藏帖子"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.status, QStringLiteral("4")); }},
        {"restore", [](Json &p) { p["status"] = "4"; }, QStringLiteral("恢复展示"), std::nullopt, QStringLiteral("status"),
         Json{{"status", 2}, {"reason", ""}}, QStringLiteral("已恢复展示"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.status, QStringLiteral("2")); }},
        {"sink", {}, QStringLiteral("设为沉底"), QStringLiteral("违规处理，不退积分"), QStringLiteral("mark"),
         Json{{"markType", "bottom"}, {"active", true}}, QStringLiteral("已设置沉底"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.bottom, true); }},
        {"clear the sink", [](Json &p) { p["bottom"] = true; }, QStringLiteral("取消沉底"), std::nullopt, QStringLiteral("mark"),
         Json{{"markType", "bottom"}, {"active", false}}, QStringLiteral("已取消沉底"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.bottom, false); }},
        {"limit", {}, QStringLiteral("限制曝光"), QStringLiteral("违规处理，不退积分"), QStringLiteral("feedVisibility"),
         Json{{"selfOnly", true}}, QStringLiteral("已限制社区列表曝光"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.feedSelfOnly, true); }},
        {"lift the limit", [](Json &p) { p["feedSelfOnly"] = true; }, QStringLiteral("恢复社区列表曝光"), std::nullopt,
         QStringLiteral("feedVisibility"), Json{{"selfOnly", false}}, QStringLiteral("已恢复社区列表曝光"),
         [](const CirclePostEntity &p) { EXPECT_EQ(p.feedSelfOnly, false); }},
    };
    qint64 id = 400;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        int refreshes = 0;
        addDiscussedPost(id, 0, c.edit);
        // The post gets a promotion, so the case can show whether the action ends it. Without one,
        // the check on endedPromotions would have nothing to act on.
        world->promotions.append(fake::CircleWorld::promotionItem(id, 1767600000000, world->postById(id)));
        CirclePostDetailOptions options;
        options.postId = id;
        options.onRefresh = [&] { ++refreshes; };
        CirclePostDetailDialogContent *detail = open(options);
        ASSERT_TRUE(commentsSettled(detail));
        CirclePostManagePanel *panel = showManage(detail);
        ASSERT_TRUE(panel && panel->tile(c.tile));
        // The number of requests keeps growing over the cases, so each case compares with its own
        // starting value.
        const qsizetype before = sent();
        QTest::mouseClick(panel->tile(c.tile), Qt::LeftButton);
        advance(0);
        confirmDetailQuestion(detail);
        // The reason is asked after the question has been confirmed, and it has to be chosen
        // before the request goes out.
        EXPECT_EQ(reasonAsked(), c.reason.has_value());
        if (c.reason) chooseReason(*c.reason);
        ASSERT_TRUE(until([&] { return sent() == before + 1 && !detail->logic().state().actionBusy; }));
        settle();
        const auto &[kind, body] = moderation->bodies.last();
        EXPECT_EQ(kind, c.kind);
        // The expected body starts with the two shared fields and then takes those of the case.
        // For hiding post 401 that gives postId 401, the end reason "platform", status 4 and the
        // fixed reason text.
        Json want{{"postId", id}, {"promotionEndReason", nullptr}};
        if (c.reason) want["promotionEndReason"] = c.reason->startsWith(QStringLiteral("平台")) ? "platform" : "violation";
        for (auto it = c.body.begin(); it != c.body.end(); ++it) want[it.key()] = it.value();
        EXPECT_EQ(body, want);
        // The promotion ends exactly in those cases where a reason was given. Restoring, clearing
        // the sink and lifting the limit leave it alone.
        EXPECT_EQ(moderation->endedPromotions.contains(id), c.reason.has_value());
        c.check(*detail->logic().state().post);
        EXPECT_EQ(refreshes, c.kind == QLatin1String("feedVisibility") ? 1 : 0) << "only exposure reloads the opener's page";
        EXPECT_TRUE(shownToasts().contains(c.toast));
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleModerationTest, CancellingTheReasonOrARefusalChangesNothing)
{
    CirclePostDetailDialogContent *detail = openManaged(500);
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->tile(QStringLiteral("隐藏帖子")), Qt::LeftButton);
    advance(0);
    confirmDetailQuestion(detail);
    ASSERT_TRUE(reasonAsked());
    toasts.clear();
    // Cancels in the second dialog, after the first question has already been confirmed. Nothing
    // may have been sent by then, so the request has to wait for the reason.
    chooseReason(QStringLiteral("取消"));
    settle();
    EXPECT_EQ(sent(), 0) << "cancelled: nothing sent";
    EXPECT_FALSE(detail->logic().state().actionBusy);
    EXPECT_TRUE(shownToasts().isEmpty()) << "and nothing said";

    // From here on the service refuses. The panel is still the one opened at the start, since the
    // cancelled action left it open.
    moderation->failStatus = 500;
    const qsizetype loads = detailWorld->detailRequests.size();
    QTest::mouseClick(panel->tile(QStringLiteral("设为精华")), Qt::LeftButton);
    advance(0);
    confirmDetailQuestion(detail);
    // The refused request still counts, because the service records the body before it answers
    // with the failure. The wait therefore ends in this case too.
    ASSERT_TRUE(until([&] { return sent() == 1 && !detail->logic().state().actionBusy; }));
    settle();
    // A missing flag and a false one both mean not essence. The local update must therefore come
    // only after the service has accepted the mark.
    EXPECT_EQ(detail->logic().state().post->essence.value_or(false), false);
    EXPECT_EQ(detailWorld->detailRequests.size(), loads) << "a refusal reloads nothing";
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("操作失败")));
    EXPECT_TRUE(panel->tile(QStringLiteral("设为精华")));
}

TEST_F(CircleModerationTest, TheCommentTileUsesTheAuthorsSwitchWithoutAReasonAndFlipsOnlyAfterTheService)
{
    CirclePostDetailDialogContent *detail = openManaged(700);
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel && panel->tile(QStringLiteral("关闭评论")));
    // The interaction world records different actions in one list, so the comment switches are
    // picked out by name. The result is a copy and has to be fetched again after each press.
    const auto commentSwitches = [&] {
        QList<Json> found;
        for (const auto &entry : interactions->actionBodies)
            if (entry.first == QLatin1String("commentStatus")) found.append(entry.second);
        return found;
    };
    // Runs one whole switch from tile to finished request. An ASSERT in here leaves only the
    // lambda, so the checks after each call run even when the press failed.
    const auto press = [&](const QString &tile, const QString &question) {
        ASSERT_TRUE(managePanel(detail) && managePanel(detail)->tile(tile)) << tile.toStdString();
        const qsizetype before = commentSwitches().size();
        toasts.clear();
        QTest::mouseClick(managePanel(detail)->tile(tile), Qt::LeftButton);
        advance(0);
        EXPECT_EQ(questionText(detail), question);
        confirmDetailQuestion(detail);
        EXPECT_FALSE(reasonAsked()) << "comments never ask why a promotion ends";
        // Waits for one more request and for the action to end. This also works when the service
        // refuses, since the refused request is recorded too.
        ASSERT_TRUE(until([&] { return commentSwitches().size() == before + 1 && !detail->logic().state().actionBusy; }));
        settle();
    };

    press(QStringLiteral("关闭评论"), QStringLiteral("关闭后任何人都不能继续新增评论，现有评论不受影响。"));
    EXPECT_EQ(commentSwitches().last(), (Json{{"postId", 700}, {"commentClosed", true}}));
    EXPECT_EQ(detail->logic().state().post->commentClosed, true);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已关闭评论")));
    EXPECT_TRUE(managePanel(detail)->tile(QStringLiteral("开启评论"))->params().active) << "the open dialog follows";
    EXPECT_TRUE(moderation->bodies.isEmpty()) << "not a manager endpoint";

    // A refusal keeps the comments closed and the tile as it was.
    interactions->actionFailStatus = 500;
    press(QStringLiteral("开启评论"), QStringLiteral("开启后用户可以继续发布评论和回复。"));
    EXPECT_EQ(detail->logic().state().post->commentClosed, true);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("操作失败")));
    EXPECT_TRUE(managePanel(detail)->tile(QStringLiteral("开启评论")));

    // With the failure removed, the same press on the same tile goes through, so the refusal has
    // not left the dialog or the action stuck.
    interactions->actionFailStatus.reset();
    press(QStringLiteral("开启评论"), QStringLiteral("开启后用户可以继续发布评论和回复。"));
    EXPECT_EQ(commentSwitches().last(), (Json{{"postId", 700}, {"commentClosed", false}}));
    EXPECT_EQ(detail->logic().state().post->commentClosed, false);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已开启评论")));
    EXPECT_TRUE(managePanel(detail)->tile(QStringLiteral("关闭评论")));
}

TEST_F(CircleModerationTest, MutingTheAuthorSendsTheReasonAndABlankReasonIsRefusedAfterTheDialogCloses)
{
    CirclePostDetailDialogContent *detail = openManaged(600);
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel);
    // The tag contains the post id, so dialogs for different posts do not share one. It is kept
    // because the panel is looked up again after each opening.
    const QString muteTag = detail->logic().muteDialogTag();
    EXPECT_EQ(muteTag, QStringLiteral("circle_post_mute_dialog_600"));
    QTest::mouseClick(panel->tile(QStringLiteral("禁言作者")), Qt::LeftButton);
    advance(0);
    auto *mute = dynamic_cast<CirclePostMutePanel *>(DialogLayer::find(muteTag).content());
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->width(), 390);
    EXPECT_EQ(mute->field()->toPlainText(), QStringLiteral("社区发言违规"));
    EXPECT_EQ(mute->field()->height(), 88);
    // The field already holds the default reason. The cursor goes to its end so that the new text
    // is added after it.
    mute->field()->moveCursor(QTextCursor::End);
    // The two spaces at the end are deliberate. The body expected below ends right after "刷屏",
    // which shows that the reason is trimmed before it is sent.
    mute->field()->textCursor().insertText(QStringLiteral("，多次刷屏  "));
    QTest::keyClick(mute->field(), Qt::Key_Return);
    advance(400);
    EXPECT_FALSE(DialogLayer::find(muteTag).content()) << "Enter mutes and closes";
    // The number of detail requests is noted once the dialog has closed. Muting concerns the
    // author and not the post, so it has to be the same after the action.
    const qsizetype loads = detailWorld->detailRequests.size();
    ASSERT_TRUE(until([&] { return sent() == 1 && !detail->logic().state().actionBusy; }));
    settle();
    EXPECT_EQ(moderation->bodies.first().first, QStringLiteral("mute"));
    // User 1 is the author of the stored posts. 1440 minutes are 24 hours, which the toast below
    // gives as one day.
    EXPECT_EQ(moderation->bodies.first().second, (Json{{"userId", 1},
                                                       {"postId", 600},
                                                       {"durationMinutes", 1440},
                                                       {"reasonType", "other"},
                                                       {"reason", "社区发言违规，多次刷屏"}}));
    EXPECT_TRUE(moderation->mutes.contains(1));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已禁言作者（1天）")));
    EXPECT_EQ(detailWorld->detailRequests.size(), loads) << "muting reloads nothing";

    // Spaces only: the dialog closes, then the refusal shows; nothing is sent.
    QTest::mouseClick(panel->tile(QStringLiteral("禁言作者")), Qt::LeftButton);
    advance(0);
    // Each press opens a new dialog, so the panel is looked up again and the pointer to the closed
    // one is not used any more.
    mute = dynamic_cast<CirclePostMutePanel *>(DialogLayer::find(muteTag).content());
    ASSERT_TRUE(mute);
    // The default text is removed first, otherwise the spaces would only be added to a valid
    // reason. Trimmed, three spaces leave nothing, which counts as no reason.
    mute->field()->clear();
    mute->field()->textCursor().insertText(QStringLiteral("   "));
    toasts.clear();
    QTest::mouseClick(mute->confirmButton(), Qt::LeftButton);
    advance(400);
    EXPECT_FALSE(DialogLayer::find(muteTag).content());
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("请填写禁言原因")));
    // The 1 is the mute sent in the first part, so neither the blank reason here nor the Escape
    // further down may add another.
    EXPECT_EQ(sent(), 1);

    // Escape closes without muting.
    QTest::mouseClick(panel->tile(QStringLiteral("禁言作者")), Qt::LeftButton);
    advance(0);
    mute = dynamic_cast<CirclePostMutePanel *>(DialogLayer::find(muteTag).content());
    ASSERT_TRUE(mute);
    QTest::keyClick(mute->field(), Qt::Key_Escape);
    advance(400);
    EXPECT_FALSE(DialogLayer::find(muteTag).content());
    settle();
    EXPECT_EQ(sent(), 1);
}

TEST_F(CircleModerationTest, SigningOutClosesTheManageDialog)
{
    CirclePostDetailDialogContent *detail = openManaged(710);
    ASSERT_TRUE(showManage(detail));
    finishVoid(account->clear());
    advance(400);
    settle();
    // The tag is written out because the detail may be gone after signing out, and asking its
    // logic for the tag would then use a dead pointer.
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("circle_post_manage_dialog_710")).content());
    EXPECT_EQ(sent(), 0);
}

TEST_F(CircleModerationTest, DeletingFromTheManageDialogClosesItAndTheDetail)
{
    CirclePostDetailDialogContent *detail = openManaged(700);
    CirclePostManagePanel *panel = showManage(detail);
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->tile(QStringLiteral("删除帖子")), Qt::LeftButton);
    advance(0);
    confirmDetailQuestion(detail);
    // Deleting also asks why a promotion ends, so the question has to be confirmed and a reason
    // chosen before the request is sent.
    chooseReason(QStringLiteral("违规处理，不退积分"));
    // The detail closes by itself after the deletion. From here on neither detail nor panel may be
    // used, so the manage dialog is looked up by its written-out tag.
    ASSERT_TRUE(until([&] { return content(700) == nullptr; }));
    advance(1000);
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("circle_post_manage_dialog_700")).content());
    // The service keeps the deleted post and gives it status "5", which is why it can still be
    // looked up by id.
    EXPECT_EQ(world->postById(700)["status"], "5");
}

} // namespace
} // namespace circletest
