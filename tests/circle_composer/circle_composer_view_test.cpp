// The comment composer view offscreen on the fake service: the tools once the
// configuration has loaded, the panels opening and closing with the focus, the mention
// limit, the image panel's count, limit and retry, the friends search debounced on
// virtual time, the emoji grid's geometry, and the screens in both appearances:
// build/shots/circle_composer_{empty,typing,emoji,images,friends,unconfirmed,nine}_{light,dark}.png.

#include "composer_view_fixture.h"

#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/composer/circle_comment_attachments_panel.h"
#include "pages/circle/composer/circle_comment_composer_widget.h"
#include "pages/circle/emoji/circle_comment_emoji_panel.h"
#include "pages/circle/composer/circle_comment_friends_panel.h"

#include "event/app_events.h"

#include <QLineEdit>
#include <QTest>

namespace composertest {
namespace {

// Drives the composer widget offscreen with mouse clicks and compares what the view shows with
// what the composer behind it holds. The fixture builds composer and view as a pair, clicks tools
// by position and waits for replies, so a test first waits for the configuration and only then
// uses the panels. The tests steer the fake service through switches such as a failing status or a
// held reply, which must be set before the action that is to meet them. The grid cases call a
// static function and need no fixture, and the last test saves the screens in light and dark.
QStringList composerLabels(const QList<CircleCommentAction *> &actions)
{
    QStringList out;
    for (auto *a : actions) out << a->params().label;
    return out;
}

class ComposerViewTest : public ComposerViewFixture {
protected:
    void SetUp() override
    {
        // The 25 friends are more than one page of 20, so the friends panel has something left to
        // load.
        ComposerViewFixture::SetUp();
        for (int i = 1; i <= 25; ++i)
            topics->friends << fake::CircleWorld::author(100 + i, QStringLiteral("好友%1").arg(i));
    }
    // The view in the window, 560 wide, on a composer whose configuration loads as the
    // view starts.
    CircleCommentComposerWidget *makeView(std::optional<QString> reply = std::nullopt)
    {
        // The composer goes into the fixture's member because the shared teardown disposes it
        // there. A second call replaces both pointers, so the earlier pair has to be taken down
        // first, as the screens test does.
        composer = CircleCommentComposer::create();
        // The callbacks only count: a click on send submits nothing by itself here. Without a
        // reply name the view is for a plain comment, with one it shows the reply line and another
        // placeholder.
        view = new CircleCommentComposerWidget(composer, 1, std::move(reply), [this] { ++submits; }, [this] { ++clears; }, page);
        view->setGeometry(40, 40, 560, 600);
        view->show();
        page->setAutoFillBackground(true);
        return view;
    }
    void clickTool(int index)
    {
        // An index out of range yields null, not a crash. The assertion ends only this helper, so
        // the calling test runs on after the failure. Once loaded, 0 is the emoji tool, 1 the
        // images and 2 the friends; before that, 0 is the load button.
        auto *tool = view->toolActions().value(index);
        ASSERT_TRUE(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
    }
    bool loaded()
    {
        // Both conditions are needed: the composer may know its configuration before the view has
        // rebuilt its toolbar, and tests click by position right afterwards.
        return until([&] { return composer->richEnabled() && view->toolActions().size() == 3; });
    }
    int friendRequests() const
    {
        // Counts over the whole request log, so the load made when the panel opens is included and
        // tests compare totals.
        int n = 0;
        for (const auto &r : service->requests())
            if (r.path == QLatin1String("/app/circle/friends")) ++n;
        return n;
    }

    CircleCommentComposerWidget *view = nullptr;
    int submits = 0;
    int clears = 0;
};

TEST_F(ComposerViewTest, ToolsAppearOnceTheConfigurationHasLoaded)
{
    // Set before the view exists, because the view starts the load itself.
    comments->configStatus = 500;
    makeView();
    // Not loading is also true before the load begins, so the request count is checked as well.
    ASSERT_TRUE(until([&] { return comments->configRequests == 1 && !composer->loadingConfig(); }));
    EXPECT_EQ(composerLabels(view->toolActions()), QStringList{QStringLiteral("加载评论工具")});
    EXPECT_TRUE(view->toolActions()[0]->isEnabled());

    comments->configStatus.reset();
    // Clearing the failure lets the second attempt succeed, and holding its reply keeps the view
    // in the loading state long enough to be checked.
    comments->holdConfig = true;
    clickTool(0);
    EXPECT_EQ(composerLabels(view->toolActions()), QStringList{QStringLiteral("加载工具中")});
    EXPECT_FALSE(view->toolActions()[0]->isEnabled());
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    // The answer is worked out here, at release, from the held request, by which time the failing
    // status is gone.
    service->heldReplies().last()->release(comments->answerNow(service->heldReplies().last()->request()));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(composerLabels(view->toolActions()),
              (QStringList{QStringLiteral("表情"), QStringLiteral("图片"), QStringLiteral("@好友")}));
    EXPECT_EQ(view->counterText(), QStringLiteral("0/1000"));
    EXPECT_FALSE(view->sendAction()->isEnabled());
    EXPECT_EQ(view->field()->placeholderText(), QStringLiteral("写下你的评论"));
    EXPECT_FALSE(view->toolbarWrapped());
    view->resize(200, 400);
    EXPECT_TRUE(view->toolbarWrapped()) << "narrow: counter and send on a line of their own";
    // Widening again shows that the wrap is decided anew at each of these sizes and does not
    // stick.
    view->resize(560, 400);
    EXPECT_FALSE(view->toolbarWrapped());
}

TEST_F(ComposerViewTest, PanelsOpenCloseAndGiveTheFocusBack)
{
    makeView(QStringLiteral("青山"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(view->replyText(), QStringLiteral("回复 @青山"));
    EXPECT_EQ(view->field()->placeholderText(), QStringLiteral("写下你的回复"));
    QTest::mouseClick(view->clearReplyAction(), Qt::LeftButton);
    // Clearing the reply is left to the owner of the view: the click arrives through the callback,
    // which here adds one.
    EXPECT_EQ(clears, 1);

    // The tool is a toggle: the first click opens the panel and turns the label into the keyboard,
    // the second closes it.
    clickTool(0);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::emoji);
    EXPECT_EQ(view->toolActions()[0]->params().label, QStringLiteral("键盘"));
    EXPECT_TRUE(view->toolActions()[0]->params().active);
    // This type check is what permits the static cast below.
    ASSERT_TRUE(dynamic_cast<CircleCommentEmojiPanel *>(view->panelWidget()));
    // An emoji goes in and the panel stays.
    auto *panel = static_cast<CircleCommentEmojiPanel *>(view->panelWidget());
    ASSERT_FALSE(panel->cells().isEmpty());
    QTest::mouseClick(panel->cells().first(), Qt::LeftButton);
    // An emoji counts as one towards the limit of 1000.
    EXPECT_EQ(composer->textController().contentLength(), 1);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::emoji);
    EXPECT_EQ(view->counterText(), QStringLiteral("1/1000"));

    clickTool(0);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::none);
    EXPECT_EQ(view->toolActions()[0]->params().label, QStringLiteral("表情"));
    EXPECT_TRUE(view->field()->hasFocus()) << "the caret goes back into the field";

    clickTool(2);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::friends);
    EXPECT_FALSE(view->field()->hasFocus());
    // The field is a scroll area, so the click has to go to its viewport, which receives the mouse
    // events.
    QTest::mouseClick(view->field()->viewport(), Qt::LeftButton);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::none) << "clicking into the field closes the panel";

    // A reset (the reply target switched) closes the panel and drops the focus.
    clickTool(1);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::images);
    composer->reset();
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::none);
    EXPECT_FALSE(view->field()->hasFocus());
}

TEST_F(ComposerViewTest, ANewAccountSessionResetsTheDraftOtherAccountEventsKeepIt)
{
    makeView();
    ASSERT_TRUE(loaded());
    // A draft and an open panel are both in place, so either being lost to the wrong event would
    // show.
    composer->textController().insertText(QStringLiteral("上一个账号的草稿"));
    clickTool(0);
    // The same session: the view only redraws.
    eventBus.fire(UserInfoUpdatedEvent{});
    advance(0);
    EXPECT_EQ(composer->textController().text(), QStringLiteral("上一个账号的草稿"));
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::emoji);
    // Read after the first event, so the rise checked below can come only from the new login.
    const int revision = composer->revision();
    loginAgain();
    settle();
    EXPECT_GT(composer->revision(), revision);
    EXPECT_TRUE(composer->textController().text().isEmpty());
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::none);
    EXPECT_EQ(view->counterText(), QStringLiteral("0/1000"));
}

TEST_F(ComposerViewTest, TheTwentyFirstMentionIsRefusedAndThePanelStays)
{
    makeView();
    ASSERT_TRUE(loaded());
    for (int i = 1; i <= 20; ++i) {
        CircleAuthorEntity user;
        // The ids run from 501 to 520, apart from the seeded friends, so the friend clicked next
        // is a twenty-first person and not a repeat.
        user.id = 500 + i;
        user.nick = QStringLiteral("已提及%1").arg(i);
        ASSERT_TRUE(composer->mention(user));
    }
    clickTool(2);
    auto *panel = dynamic_cast<CircleCommentFriendsPanel *>(view->panelWidget());
    ASSERT_TRUE(panel);
    // The rows come with the service's reply, and first() must not be called on an empty list.
    ASSERT_TRUE(until([&] { return !panel->rows().isEmpty(); }));
    QTest::mouseClick(panel->rows().first(), Qt::LeftButton);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::friends);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("最多提及20位好友，请检查好友信息")));

    // Below the limit a friend goes in and the panel closes.
    composer->reset();
    clickTool(2);
    // The reset closed the old panel, so the pointer is fetched again from the reopened one.
    panel = dynamic_cast<CircleCommentFriendsPanel *>(view->panelWidget());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(until([&] { return !panel->rows().isEmpty(); }));
    QTest::mouseClick(panel->rows().first(), Qt::LeftButton);
    EXPECT_EQ(view->openPanel(), CircleCommentComposerWidget::Panel::none);
    EXPECT_EQ(composer->textController().mentionRanges().size(), 1);
    EXPECT_TRUE(view->field()->hasFocus());
}

TEST_F(ComposerViewTest, TheImagePanelCountsRetriesAndStopsAtNine)
{
    makeView();
    ASSERT_TRUE(loaded());
    clickTool(1);
    auto *panel = dynamic_cast<CircleCommentAttachmentsPanel *>(view->panelWidget());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->addButton());
    EXPECT_TRUE(panel->addButton()->wide());
    EXPECT_EQ(panel->addButton()->label(), QStringLiteral("点击选择图片"));

    // A failed image shows its error; its retry waits while another image uploads.
    qny->options.confirmFailure = QStringLiteral("资源确认失败");
    pick({writePicture(QStringLiteral("v0.png"), "png")});
    // pick() returns only when the upload has ended, so the failure hits this image alone and the
    // later retry can succeed.
    qny->options.confirmFailure.reset();
    ASSERT_EQ(panel->tiles().size(), 1);
    EXPECT_EQ(panel->tiles()[0]->errorText(), QStringLiteral("资源确认失败"));
    ASSERT_TRUE(panel->tiles()[0]->retryAction());
    EXPECT_TRUE(panel->tiles()[0]->retryAction()->isEnabled());
    EXPECT_TRUE(panel->tiles()[0]->removeAction()->isEnabled());
    // The draft has no text and its only image failed, so there is nothing to send.
    EXPECT_FALSE(view->sendAction()->isEnabled());

    // Holds the second upload halfway, so that the state during an upload can be checked.
    core::Completer<void> gate;
    composer->setUploadStep([gate](QString file, QString token, std::optional<QString> key,
                                   std::shared_ptr<ObjectStoragePutController> controller) -> QCoro::Task<std::optional<QString>> {
        // The waiting coroutine takes the gate and the arguments as parameters, which are copied
        // or moved into its own frame. Captures would live in the lambda object instead and be
        // lost if that were destroyed while the coroutine is suspended.
        return [](core::Completer<void> g, QString f, QString t, std::optional<QString> k,
                  std::shared_ptr<ObjectStoragePutController> c) -> QCoro::Task<std::optional<QString>> {
            co_await g;
            QCoro::Task<std::optional<QString>> putting = QnyUtil::upload(f, t, k, c);
            std::optional<QString> stored = co_await std::move(putting);
            co_return stored;
        }(gate, std::move(file), std::move(token), std::move(key), std::move(controller));
    });
    dialogs->nextFiles = {writePicture(QStringLiteral("v1.png"), "png")};
    // Started without waiting: pick() would wait for an upload that cannot end before the gate
    // opens.
    auto picking = startVoid(composer->pickImages(1));
    // The failed image made the first token query, so the second one shows that the new upload is
    // under way.
    ASSERT_TRUE(until([&] { return panel->tiles().size() == 2 && qny->tokenQueries().size() == 2; }));
    EXPECT_TRUE(panel->tiles()[1]->veiled());
    EXPECT_FALSE(panel->tiles()[0]->retryAction()->isEnabled()) << "another image uploads";
    EXPECT_FALSE(panel->tiles()[1]->removeAction()->isEnabled());
    EXPECT_EQ(panel->addButton()->label(), QStringLiteral("上传中"));
    EXPECT_FALSE(panel->addButton()->isEnabled());
    gate.complete();
    ASSERT_TRUE(until([&] { return picking.done(); }));
    // Takes the gated step out again, so the retry and the later picks run without it.
    composer->setUploadStep({});
    EXPECT_TRUE(panel->tiles()[0]->retryAction()->isEnabled());
    QTest::mouseClick(panel->tiles()[0]->retryAction(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return composer->attachments()[0]->ready(); }));
    EXPECT_EQ(panel->headerText(), QStringLiteral("已选择 2/9 张"));

    QStringList seven;
    // Two images are there already, and 2 + 7 = 9 reaches the limit exactly.
    for (int i = 0; i < 7; ++i) seven << writePicture(QStringLiteral("w%1.png").arg(i), "png");
    pick(seven);
    EXPECT_EQ(panel->headerText(), QStringLiteral("已选择 9/9 张，已达上限"));
    EXPECT_EQ(panel->addButton(), nullptr);
    EXPECT_TRUE(view->toolActions()[1]->isEnabled()) << "the image tool still opens and closes the panel";
    // With no text in the draft, the 9 comes from the images, one each.
    EXPECT_EQ(view->counterText(), QStringLiteral("9/1000"));
    EXPECT_TRUE(view->sendAction()->isEnabled());
}

TEST_F(ComposerViewTest, TheFriendsSearchAsksOnce300msAfterTheLastKey)
{
    makeView();
    ASSERT_TRUE(loaded());
    clickTool(2);
    auto *panel = dynamic_cast<CircleCommentFriendsPanel *>(view->panelWidget());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->closingRow(), QStringLiteral("loading"));
    // Opening the panel makes the first request, which returns 20 of the 25 friends.
    ASSERT_TRUE(until([&] { return friendRequests() == 1 && panel->closingRow() != QLatin1String("loading"); }));
    EXPECT_EQ(panel->rows().size(), 20);
    EXPECT_EQ(panel->closingRow(), QStringLiteral("加载更多"));

    panel->searchField()->insert(QStringLiteral("好"));
    // In virtual time the keys fall at 0 and 200 ms, so the search is due at 500. At 499 there is
    // still one request, and the last millisecond brings the second. Had the second key not
    // restarted the wait, a search would have gone out at 300.
    advance(200);
    panel->searchField()->insert(QStringLiteral("友"));
    advance(299);
    settle();
    EXPECT_EQ(friendRequests(), 1);
    advance(1);
    ASSERT_TRUE(until([&] { return friendRequests() == 2; }));
    const auto &last = service->requests().last();
    EXPECT_EQ(last.queryValue(QStringLiteral("keyword")), QStringLiteral("好友"));
    EXPECT_EQ(last.queryValue(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_EQ(last.queryValue(QStringLiteral("pageSize")), QStringLiteral("20"));
    settle();
    // A long further wait shows that no second search was left pending.
    advance(1000);
    settle();
    EXPECT_EQ(friendRequests(), 2);

    topics->friendsFailStatus = 500;
    // Loads directly, without typing, so no debounce has to pass. The error appears in the same
    // closing row that shows loading and load more.
    panel->_load(false);
    ASSERT_TRUE(until([&] { return panel->closingRow() == QStringLiteral("好友列表加载失败"); }))
        << panel->closingRow().toStdString() << " requests " << friendRequests();
}

TEST(CircleCommentEmojiGrid, ColumnsSidesAndHeight)
{
    // Width, kind and item count go in; the other fields are the expected grid.
    struct Case {
        double width;
        bool stickers;
        int count;
        int columns;
        double side;
        double rowHeight;
        double height;
    };
    // Height is rows times row height plus 8, as in 32 emojis in 8 columns: 4 * 40 + 8 = 168. Five
    // in 2 columns take 3 rows, so 128. A sticker row is 80 + 12 + 28.6 = 120.6 high; 24 stickers
    // in 4 columns would need 6 * 120.6 + 8 = 731.6, but the height stops at 220.
    const QList<Case> cases{
        {400, false, 32, 8, 30, 40, 168},
        {100, false, 5, 2, 30, 40, 128},
        {30, false, 3, 1, 22, 40, 128},
        {400, true, 24, 4, 80, 80 + 12 + 2 * 1.3 * 11, 220},
        {150, true, 1, 1, 80, 80 + 12 + 2 * 1.3 * 11, 80 + 12 + 2 * 1.3 * 11 + 8},
    };
    for (const Case &c : cases) {
        const auto g = CircleCommentEmojiPanel::gridFor(c.width, c.stickers, c.count);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(g.side, c.side) << c.width;
        // The sticker heights are sums of fractions, so they are compared with a tolerance for
        // rounding.
        EXPECT_DOUBLE_EQ(g.rowHeight, c.rowHeight) << c.width;
        EXPECT_DOUBLE_EQ(g.height, c.height) << c.width;
    }
}

TEST_F(ComposerViewTest, TheEmojiPanelLaysOutTheBasicPackInFourRows)
{
    auto *panel = new CircleCommentEmojiPanel({CircleCommentEmojiCatalog::basicPack()}, {}, page);
    // The size is set before the grid is read, since the columns follow from the width.
    panel->resize(400, 260);
    panel->show();
    EXPECT_EQ(panel->grid().columns, 8);
    EXPECT_EQ(panel->grid().rows, 4);
    EXPECT_DOUBLE_EQ(panel->grid().height, 168);
    auto *none = new CircleCommentEmojiPanel({}, {}, page);
    none->show();
    // With no packs at all the panel still shows, and reports null as its pack.
    EXPECT_EQ(none->shownPack(), nullptr);
}

TEST_F(ComposerViewTest, Screens)
{
    for (const bool dark : {false, true}) {
        // The appearance is set before the view is built. The dark round is also a reply, so the
        // pictures cover both forms.
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        makeView(dark ? std::optional<QString>(QStringLiteral("青山")) : std::nullopt);
        ASSERT_TRUE(loaded());
        shoot(QStringLiteral("circle_composer_empty") + suffix);

        composer->textController().insertText(QStringLiteral("写得真好，"));
        CircleAuthorEntity friendUser;
        friendUser.id = 101;
        friendUser.nick = QStringLiteral("好友1");
        composer->mention(friendUser);
        composer->insertEmoji(CircleCommentEmojiCatalog::basicPack().emojis().first());
        shoot(QStringLiteral("circle_composer_typing") + suffix);

        clickTool(0);
        shoot(QStringLiteral("circle_composer_emoji") + suffix);
        clickTool(2);
        auto *friends = dynamic_cast<CircleCommentFriendsPanel *>(view->panelWidget());
        ASSERT_TRUE(friends);
        ASSERT_TRUE(until([&] { return !friends->rows().isEmpty(); }));
        shoot(QStringLiteral("circle_composer_friends") + suffix);

        clickTool(1);
        // One image fails and the next succeeds, so a single picture shows both kinds of tile.
        qny->options.confirmFailure = QStringLiteral("资源确认失败");
        pick({writePicture(QStringLiteral("s0.png"), "png", 120, 90)});
        qny->options.confirmFailure.reset();
        pick({writePicture(QStringLiteral("s1.png"), "png", 80, 160)});
        shoot(QStringLiteral("circle_composer_images") + suffix);
        QStringList more;
        // Seven more, s2 to s8, fill the panel to nine; the widths run from 100 to 160 to vary the
        // shapes.
        for (int i = 0; i < 7; ++i) more << writePicture(QStringLiteral("s%1.png").arg(i + 2), "png", 100 + i * 10, 90);
        pick(more);
        shoot(QStringLiteral("circle_composer_nine") + suffix);

        // Drops the images and the mention, so the next draft is text alone.
        composer->reset();
        composer->textController().insertText(QStringLiteral("这条评论的结果还不清楚"));
        // A 503 on the create request does not tell whether the comment was stored, so the
        // composer keeps the draft, locks the field and offers to send again.
        comments->nextCreateReplies << fake::Reply::json(503, {{"status", 503}, {"message", "维护中"}});
        // Submitted on the composer itself, as the view's send callback only counts.
        finish(composer->submit(1, 0));
        ASSERT_TRUE(composer->resultUnconfirmed());
        EXPECT_FALSE(view->noteText().isEmpty());
        EXPECT_EQ(view->sendAction()->params().label, QStringLiteral("重试发送"));
        EXPECT_TRUE(view->field()->isReadOnly());
        shoot(QStringLiteral("circle_composer_unconfirmed") + suffix);

        // The view goes before the composer it was built on, and settling lets leftover work
        // finish before the next round builds a new pair.
        delete view;
        view = nullptr;
        composer->dispose();
        composer.reset();
        settle();
    }
    // Leaves the light appearance behind for whatever runs next.
    setDark(false);
}

} // namespace
} // namespace composertest
