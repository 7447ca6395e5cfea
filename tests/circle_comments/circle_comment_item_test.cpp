// A comment row offscreen: who may do what, the reply panel's toggle and its arrow, the
// floor and time on the author line, the red packet,
// the actions' callbacks and busy states; then the rows and contents in both
// appearances (build/shots/circle_comments_{light,dark}.png and
// circle_comment_replies_{light,dark}.png).

#include "../circle/circle_ui_fixture.h"

#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "pages/circle/comments/circle_comment_item.h"
#include "widget/user/user_nickname.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace circletest {
namespace {

CircleAuthorEntity itemAuthor(qint64 id, const QString &nick)
{
    CircleAuthorEntity author;
    author.id = id;
    author.nick = nick;
    return author;
}

// The text goes into both the plain content and a single rich part, so either source gives the
// same words. The floor number repeats the id, which is why comment 3 reads as floor 3, and a
// parent and root of 0 mark a root comment.
CircleCommentEntity itemComment(qint64 id, qint64 authorId, const QString &text, qint64 parentId = 0, qint64 rootId = 0)
{
    CircleCommentEntity comment;
    comment.id = id;
    comment.parentId = parentId;
    comment.rootId = rootId;
    comment.floorNo = id;
    comment.content = text;
    CircleCommentPartEntity part;
    part.type = QStringLiteral("text");
    part.text = text;
    CircleCommentRichContentEntity rich;
    rich.version = 1;
    rich.parts = {part};
    comment.richContent = rich;
    comment.author = itemAuthor(authorId, QStringLiteral("读者%1").arg(authorId));
    comment.supportCount = 3;
    comment.opposeCount = 1;
    comment.createdAt = QStringLiteral("2026-01-05 08:55:00");
    return comment;
}

// Works on its own copy of the root, whose id must be set. Reply i gets id 100 + i and author 20 +
// i, so the first is comment 101 by user 21 and the second is 102 by user 22; the tests address
// replies by these numbers.
CircleCommentEntity withReplies(CircleCommentEntity root, int count)
{
    for (int i = 1; i <= count; ++i)
        root.replies.append(itemComment(100 + i, 20 + i, QStringLiteral("第%1条回复").arg(i), *root.id, *root.id));
    return root;
}

// Keeps the order of the actions, so comparing the result with a list checks their sequence as
// well as their presence.
QStringList labelsOf(const QList<CircleCommentAction *> &actions)
{
    QStringList labels;
    for (auto *a : actions) labels << a->text();
    return labels;
}

class CircleCommentItemTest : public CircleUiFixture {
protected:
    CircleCommentItem *show(CircleCommentItemParams params, int width = 520)
    {
        auto *item = new CircleCommentItem(std::move(params), page);
        // The first geometry gives the row its width and some positive height, 400 when it reports
        // none. The final height is the size hint, read only after the row has that width and is
        // shown.
        item->setGeometry(10, 10, width, item->heightForWidth(width) > 0 ? item->heightForWidth(width) : 400);
        item->show();
        item->resize(width, item->sizeHint().height());
        advance(0);
        return item;
    }
};

TEST_F(CircleCommentItemTest, TheRightsDecideWhichActionsShow)
{
    // One viewer's situation with the labels expected on the root and on its reply. The busy id
    // names the comment whose pin is running, which may be one outside this row.
    struct Case {
        const char *name;
        std::optional<qint64> viewer;
        bool manager;
        bool canInteract;
        bool top;
        std::optional<qint64> busy;
        QStringList root;
        QStringList reply;
    };
    // The root is by user 5 and the reply by user 21, so viewer 5 may delete the root but only
    // report the reply. Closing interaction takes away reporting and new pins, while a manager
    // keeps deletion and can still unpin. With busy id 77 the root keeps its normal pin label;
    // with busy id 1 the label turns into the running one.
    const QList<Case> cases{
        {"logged out", std::nullopt, false, true, false, std::nullopt, {"回复", "举报"}, {"回复", "举报"}},
        {"own comment", 5, false, true, false, std::nullopt, {"回复", "删除"}, {"回复", "举报"}},
        {"manager, closed, pinned", 9, true, false, true, std::nullopt, {"回复", "取消置顶", "删除"}, {"回复", "删除"}},
        {"manager, closed, not pinned", 9, true, false, false, std::nullopt, {"回复", "删除"}, {"回复", "删除"}},
        {"manager, open", 9, true, true, false, std::nullopt, {"回复", "置顶", "删除", "举报"}, {"回复", "删除", "举报"}},
        {"pin busy elsewhere", 9, true, true, false, 77, {"回复", "置顶", "删除", "举报"}, {"回复", "删除", "举报"}},
        {"pin busy here", 9, true, true, false, 1, {"回复", "处理中", "删除", "举报"}, {"回复", "删除", "举报"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CircleCommentItemParams params;
        params.comment = withReplies(itemComment(1, 5, QStringLiteral("根评论")), 1);
        params.comment.top = c.top;
        params.currentUserId = c.viewer;
        params.isCommunityManager = c.manager;
        params.canInteract = c.canInteract;
        params.canCreateComment = true;
        params.topBusyCommentId = c.busy;
        auto *item = show(params);
        EXPECT_EQ(labelsOf(item->actionsOf()), c.root);
        EXPECT_EQ(labelsOf(item->actionsOf(101)), c.reply) << "never a pin on a reply";
        // With interaction closed the two reaction buttons are absent, not merely disabled.
        EXPECT_EQ(item->reactionsOf().size(), c.canInteract ? 2 : 0);
        for (auto *action : item->actionsOf()) {
            // The pin button is recognised by its text, which has three forms: pin, unpin and
            // running. All three are needed for the enabled check to reach it in each case of the
            // table.
            const bool isPin = action->text() == QLatin1String("置顶") || action->text() == QLatin1String("取消置顶")
                               || action->text() == QLatin1String("处理中");
            // The optional is tested for presence, not for its value, so ids 1 and 77 both expect
            // a disabled button.
            if (isPin) EXPECT_EQ(action->isEnabled(), !c.busy) << "any pin running disables every pin";
        }
        delete item;
    }
}

TEST_F(CircleCommentItemTest, ActionsReachTheirCallbacksAndBusyStatesShow)
{
    // Every callback appends here, so a single comparison shows which ones ran, with which id and
    // in which order. The author callback must leave no entry, as no click lands on an author.
    QStringList calls;
    CircleCommentItemParams params;
    params.comment = withReplies(itemComment(1, 5, QStringLiteral("根评论")), 2);
    params.comment.myReaction = 1;
    params.currentUserId = 5;
    params.canInteract = true;
    params.canCreateComment = true;
    params.onReply = [&](const CircleCommentEntity &c) { calls << QStringLiteral("reply:%1").arg(*c.id); };
    params.onDelete = [&](const CircleCommentEntity &c) { calls << QStringLiteral("delete:%1").arg(*c.id); };
    params.onReport = [&](const CircleCommentEntity &c) { calls << QStringLiteral("report:%1").arg(*c.id); };
    params.onReact = [&](const CircleCommentEntity &c, int r) { calls << QStringLiteral("react:%1:%2").arg(*c.id).arg(r); };
    params.onAuthorTap = [&](const CircleAuthorEntity &a) { calls << QStringLiteral("author:%1").arg(*a.id); };
    auto *item = show(params);
    const auto actions = item->actionsOf();
    // Viewer 5 wrote the root, so its actions are reply and then delete, and the indexes 0 and 1
    // rely on that order.
    QTest::mouseClick(actions[0], Qt::LeftButton);
    QTest::mouseClick(actions[1], Qt::LeftButton);
    // Reply 102 is by user 22, not by the viewer, so its last action is report and not delete.
    const auto replyActions = item->actionsOf(102);
    QTest::mouseClick(replyActions.last(), Qt::LeftButton);
    const auto reactions = item->reactionsOf();
    ASSERT_EQ(reactions.size(), 2);
    EXPECT_EQ(reactions[0]->reaction(), -1) << "oppose first";
    EXPECT_EQ(reactions[1]->reaction(), 1);
    EXPECT_TRUE(reactions[1]->active());
    EXPECT_EQ(reactions[1]->countText(), QStringLiteral("3"));
    // The viewer already supports the comment, yet clicking oppose passes plain -1: the callback
    // gets the value of the clicked button, not the difference from the current reaction.
    QTest::mouseClick(reactions[0], Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"reply:1", "delete:1", "report:102", "react:1:-1"}));

    params.reactingCommentIds = {1};
    params.deletingCommentIds = {1};
    // The same row is updated in place. Its buttons are then fetched again, because the pointers
    // taken earlier need not survive a change of params.
    item->setParams(params);
    advance(0);
    EXPECT_TRUE(item->reactionsOf()[0]->busy());
    EXPECT_EQ(item->reactionsOf()[0]->cursor().shape(), Qt::ArrowCursor);
    // The clicks of the first half are dropped, so an empty list proves that the busy button
    // swallowed this one.
    calls.clear();
    QTest::mouseClick(item->reactionsOf()[0], Qt::LeftButton);
    EXPECT_TRUE(calls.isEmpty()) << "no reaction while one runs";
    EXPECT_TRUE(labelsOf(item->actionsOf()).contains(QStringLiteral("删除中")));
}

TEST_F(CircleCommentItemTest, RepliesCollapseToThreeBehindTheirToggleAndDeletedCommentsKeepTheirReplies)
{
    struct Case {
        int replies;
        bool expanded;
        int shown;
        QString toggle;
    };
    // Three replies are the boundary: all fit and no toggle appears. With five, three are shown
    // while collapsed, and the label counts all 5, not the 2 that are hidden.
    for (const Case &c : {Case{3, false, 3, {}}, Case{5, false, 3, QStringLiteral("查看全部 5 条回复")},
                          Case{5, true, 5, QStringLiteral("收起回复")}}) {
        SCOPED_TRACE(testing::Message() << c.replies << (c.expanded ? " expanded" : ""));
        int toggles = 0;
        CircleCommentItemParams params;
        params.comment = withReplies(itemComment(1, 5, QStringLiteral("根评论")), c.replies);
        params.repliesExpanded = c.expanded;
        // The row only reports the click. Whether the replies are expanded comes in through the
        // params, so whoever owns them has to flip the flag and bind the row again.
        params.onToggleReplies = [&] { ++toggles; };
        auto *item = show(params);
        EXPECT_EQ(item->replyContents().size(), c.shown);
        if (c.toggle.isEmpty()) {
            EXPECT_FALSE(item->replyToggle());
        } else {
            ASSERT_TRUE(item->replyToggle());
            EXPECT_EQ(item->replyToggle()->accessibleName(), c.toggle);
            QTest::mouseClick(item->replyToggle(), Qt::LeftButton);
            EXPECT_EQ(toggles, 1);
        }
        delete item;
    }
    CircleCommentItemParams params;
    params.comment = withReplies(itemComment(1, 5, QStringLiteral("根评论")), 2);
    // Commenting and interaction are both allowed here, so the empty action list can only come
    // from the deletion. The replies are not deleted and keep their own actions; with no viewer
    // set they offer report, not delete.
    params.comment.deleted = true;
    params.canCreateComment = true;
    params.canInteract = true;
    auto *item = show(params);
    EXPECT_TRUE(item->actionsOf().isEmpty()) << "no action bar under a deleted comment";
    EXPECT_EQ(labelsOf(item->actionsOf(101)), (QStringList{"回复", "举报"}));
    ASSERT_TRUE(item->content()->deletedLabel());
    const auto replies = item->replyContents();
    ASSERT_EQ(replies.size(), 2);
    // The object name carries the reply's id, which ties each content to its comment and shows
    // that reply 101 comes first.
    EXPECT_EQ(replies.first()->objectName(), QStringLiteral("circle_reply_content_101"));
}

TEST_F(CircleCommentItemTest, TheFloorAndTimeSitOnTheAuthorLineAndThePinUnderThem)
{
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        CircleCommentItemParams params;
        params.comment = withReplies(itemComment(3, 5, QStringLiteral("根评论")), 1);
        params.comment.top = pinned;
        params.isCommunityManager = true;
        auto *item = show(params);
        // The search goes through the whole row and so finds the reply's line too. The checks
        // below take metas[0] as the comment's own line, so the comment's label has to be found
        // before the reply's.
        const QList<QLabel *> metas = item->findChildren<QLabel *>(QStringLiteral("circle_comment_meta"));
        ASSERT_EQ(metas.size(), 2) << "the comment's and the reply's";
        for (QLabel *meta : metas) {
            SCOPED_TRACE(meta->text().toStdString());
            // Only direct children of the line's parent are searched. A recursive search could
            // pick up a name from another line and compare boxes that do not belong together.
            auto *name = meta->parentWidget()->findChild<UserNickname *>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_TRUE(name);
            // The labels may sit in different parents, so both boxes are mapped into the row's
            // coordinates before they are compared.
            const QRect metaBox(meta->mapTo(item, QPoint(0, 0)), meta->size());
            const QRect nameBox(name->mapTo(item, QPoint(0, 0)), name->size());
            // Centres are whole pixels, so two boxes centred on one line may differ by 1 when one
            // height is odd and the other even.
            EXPECT_LE(std::abs(metaBox.center().y() - nameBox.center().y()), 1) << "centred on the name's line";
            EXPECT_GT(metaBox.left(), nameBox.right());
        }
        EXPECT_EQ(metas[0]->text(), CircleCommentItem::_commentMetaText(params.comment));
        QLabel *pin = nullptr;
        // The badge is written 置頂 while the pin action reads 置顶, so matching the text finds the
        // badge and never the manager's button.
        for (auto *label : item->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("置頂")) pin = label;
        EXPECT_EQ(pin != nullptr, pinned);
        if (pin) {
            const QRect pinBox(pin->mapTo(item, QPoint(0, 0)), pin->size());
            const QRect metaBox(metas[0]->mapTo(item, QPoint(0, 0)), metas[0]->size());
            // The bottom of a QRect is its last row inside: a box at top 10 with height 20 ends at
            // 29. The badge may therefore begin on that row at the earliest.
            EXPECT_GE(pinBox.top(), metaBox.bottom()) << "under the floor and time";
            EXPECT_EQ(pinBox.right(), metaBox.right()) << "at the right";
            // The content is nested in the row, so its top is mapped as well; the badge has to end
            // before it.
            EXPECT_LT(pinBox.bottom(), item->content()->mapTo(item, QPoint(0, 0)).y()) << "above the content";
        }
        delete item;
    }
}

TEST_F(CircleCommentItemTest, TheReplyToggleDrawsAnArrowThatPointsWhereTheListGoes)
{
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        // The ink is found as dark pixels on white, so the toggle must be drawn in the light
        // appearance.
        setDark(false);
        CircleCommentItemParams params;
        params.comment = withReplies(itemComment(1, 5, QStringLiteral("根评论")), 5);
        params.repliesExpanded = expanded;
        params.onToggleReplies = [] {};
        auto *item = show(params);
        CircleCommentAction *toggle = item->replyToggle();
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->params().chevron,
                  expanded ? CircleCommentAction::Chevron::up : CircleCommentAction::Chevron::down);
        // The arrow is drawn after the label: find its ink in the last 20 px of the button.
        QImage picture(toggle->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. White makes whatever the button does not paint
        // count as empty.
        picture.fill(Qt::white);
        toggle->render(&picture);
        // The mean height of the ink in each column of the last 16 px (none: no ink).
        const int right = toggle->width() - 1;
        // Columns without ink are skipped, so the first entry is the arrow's left end only as long
        // as the label's own ink stops before this strip.
        QList<double> inkY;
        for (int x = right - 16; x <= right; ++x) {
            double sum = 0;
            int count = 0;
            for (int y = 0; y < picture.height(); ++y)
                if (qGray(picture.pixel(x, y)) < 160) sum += y, ++count;
            if (count) inkY << sum / count;
        }
        // This also guards the reads below: taking the first entry of an empty list is undefined,
        // and with only a few columns the middle would say little about the direction.
        ASSERT_GE(inkY.size(), 6) << "an arrow is drawn after the label";
        // Its middle against its left end: lower for a down arrow, higher for an up one.
        const double middle = inkY[inkY.size() / 2];
        if (expanded) EXPECT_LT(middle, inkY.first() - 1) << "up";
        else EXPECT_GT(middle, inkY.first() + 1) << "down";
        delete item;
    }
}

TEST_F(CircleCommentItemTest, TagsMetaAndTheRedPacket)
{
    CircleCommentItemParams params;
    params.comment = itemComment(3, 5, QStringLiteral("根评论"));
    // The comment is by user 5 too, which is what earns it the author tag. The tags are expected
    // in a fixed order: author, gold, pin.
    params.postAuthorId = 5;
    params.comment.top = true;
    params.comment.redPacketClaimed = true;
    params.comment.redPacketGold = 20;
    auto *item = show(params);
    EXPECT_EQ(item->tagsOf(), (QStringList{"作者", "+20", "置頂"}));
    const QString when = CircleTimeUtil::format(params.comment.createdAt);
    // The time is formatted by the same helper the row is compared against, so an empty result
    // would let the check pass on the floor alone.
    ASSERT_FALSE(when.isEmpty());
    EXPECT_EQ(CircleCommentItem::_commentMetaText(params.comment), QStringLiteral("3楼 · ") + when);
    delete item;

    // A gold of zero and no gold at all must look alike: the packet shows without an amount.
    for (const std::optional<qint64> gold : {std::optional<qint64>(0), std::optional<qint64>()}) {
        params.comment.redPacketGold = gold;
        params.comment.top = false;
        // The post author no longer matches user 5 and the pin is off, so the only tag that could
        // still appear is the gold one.
        params.postAuthorId = 6;
        auto *claimed = show(params);
        EXPECT_TRUE(claimed->tagsOf().isEmpty()) << "the icon alone, no amount";
        EXPECT_TRUE(claimed->findChild<QWidget *>(QStringLiteral("circle_comment_red_packet")));
        delete claimed;
    }
    // With no time set, the floor stands alone without the separating dot; once the floor is gone
    // too, the text is empty.
    CircleCommentEntity bare;
    bare.floorNo = 2;
    EXPECT_EQ(CircleCommentItem::_commentMetaText(bare), QStringLiteral("2楼"));
    bare.floorNo.reset();
    EXPECT_EQ(CircleCommentItem::_commentMetaText(bare), QString());
}

// ---- screens ---------------------------------------------------------------------------

class CircleCommentScreensTest : public CircleUiFixture {
protected:
    // Builds the fullest comment of the screens: text, emoji, mention and sticker parts, four
    // images, a pin, a red packet and the viewer's own support. The parts replace the single empty
    // one that itemComment made, so the rich content is already set when it is dereferenced.
    CircleCommentEntity richComment()
    {
        CircleCommentEntity c = itemComment(1, 5, QString());
        // The code is given for emoji parts and the user id for mentions; a plain text part leaves
        // both unset.
        const auto part = [](const QString &type, std::optional<QString> text, std::optional<QString> code = {},
                             std::optional<qint64> user = {}) {
            CircleCommentPartEntity p;
            p.type = type;
            p.text = std::move(text);
            p.code = std::move(code);
            p.userId = user;
            return p;
        };
        c.richContent->parts = {part(QStringLiteral("text"), QStringLiteral("这一章写得真好")),
                                part(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"), QStringLiteral("basic/smile")),
                                part(QStringLiteral("text"), QStringLiteral("，请 ")),
                                part(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9),
                                part(QStringLiteral("text"), QStringLiteral(" 也来看看，催更！")),
                                part(QStringLiteral("emoji"), QStringLiteral("[贴纸]"), QStringLiteral("editor_cat/dear_authors"))};
        // The plain content repeats the parts except the sticker, which has no place in it.
        c.content = QStringLiteral("这一章写得真好[基础表情·微笑]，请 @远山 也来看看，催更！");
        for (int i = 1; i <= 4; ++i) {
            CircleCommentImageEntity image;
            image.id = i;
            image.width = 800;
            image.height = 600;
            // The third image is withheld, so one picture shows both kinds of tile. No image has a
            // key, so these screens need no storage.
            image.imageAvailable = i != 3;
            c.images.append(image);
        }
        c.top = true;
        c.redPacketClaimed = true;
        c.redPacketGold = 20;
        c.supportCount = 12;
        c.myReaction = 1;
        return c;
    }
    // Takes one picture per appearance. The builder runs again after each switch, so the widgets
    // are created under the colours they are shot in, and the light appearance is restored at the
    // end for whatever runs next.
    void shootAll(const QString &name, const std::function<QWidget *()> &build)
    {
        for (const bool dark : {false, true}) {
            setDark(dark);
            QWidget *root = build();
            root->setParent(page);
            root->setGeometry(0, 0, page->width(), page->height());
            root->show();
            advance(100);
            shoot(name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            // The finished tree is removed before the next one is built, so the dark picture has
            // nothing of the light one on the page.
            delete root;
        }
        setDark(false);
    }
    // The returned scroll area owns everything: the layout hands the rows to the body, and the
    // scroll area takes the body. Deleting the root in shootAll therefore frees the whole column.
    static QWidget *column(const QList<QWidget *> &children)
    {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(24, 16, 24, 16);
        for (QWidget *child : children) layout->addWidget(child);
        // The stretch takes the spare height, so the rows stay at the top instead of being spread
        // over the page.
        layout->addStretch(1);
        scroll->setWidget(body);
        // A resizable scroll area would widen the body with the window; the cap keeps the column
        // at 620 at most, even in a window 1150 wide.
        body->setMaximumWidth(620);
        return scroll;
    }
};

TEST_F(CircleCommentScreensTest, CommentsInBothAppearances)
{
    window->resize(1150, 1150);
    shootAll(QStringLiteral("circle_comments"), [&] {
        CircleCommentItemParams rich;
        rich.comment = richComment();
        // The author is user 5, so the author tag shows, while viewer 7 is somebody else who
        // manages the community and thus gets the pin action.
        rich.postAuthorId = 5;
        rich.currentUserId = 7;
        rich.isCommunityManager = true;
        rich.canInteract = rich.canCreateComment = true;
        rich.reactingCommentIds = {};
        CircleCommentItemParams longImage;
        longImage.comment = itemComment(2, 8, QStringLiteral("一张长图"));
        CircleCommentImageEntity tall;
        tall.id = 9;
        tall.width = 100;
        tall.height = 1000;
        longImage.comment.images = {tall};
        longImage.canInteract = true;
        CircleCommentItemParams deleted;
        deleted.comment = itemComment(3, 8, QStringLiteral("已删"));
        deleted.comment.deleted = true;
        return column({new CircleCommentItem(rich), new CircleCommentItem(longImage), new CircleCommentItem(deleted)});
    });
}

TEST_F(CircleCommentScreensTest, RepliesCollapsedAndExpandedInBothAppearances)
{
    window->resize(1150, 1250);
    shootAll(QStringLiteral("circle_comment_replies"), [&] {
        CircleCommentItemParams collapsed;
        collapsed.comment = withReplies(itemComment(1, 5, QStringLiteral("大家觉得这个设定怎么样？")), 5);
        // The second reply, comment 102, answers comment 101 by user 21 instead of the root, so
        // this picture includes a reply addressed to another reader.
        collapsed.comment.replies[1].replyToUser = itemAuthor(21, QStringLiteral("读者21"));
        collapsed.comment.replies[1].parentId = 101;
        collapsed.canInteract = collapsed.canCreateComment = true;
        // User 22 wrote comment 102, which makes it the viewer's own reply; the next line also
        // marks its reaction as running, so both states show on the same reply.
        collapsed.currentUserId = 22;
        collapsed.reactingCommentIds = {102};
        collapsed.onToggleReplies = [] {};
        // Copied after all else is set, so the two rows differ only in being expanded: three of
        // the five replies above, all five below.
        CircleCommentItemParams expanded = collapsed;
        expanded.repliesExpanded = true;
        return column({new CircleCommentItem(collapsed), new CircleCommentItem(expanded)});
    });
}

} // namespace
} // namespace circletest
